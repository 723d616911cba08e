/*
 * Declares the object that serves the generated transcript operations. Each override takes a typed
 * call and its argument struct, and works through the core context and meeting engine it was built
 * with.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"
#include "meetings/meeting_engine.h"

namespace cfcore {

// The stored transcripts of the open account (finals, stars, speakers,
// gaps, edits) and the live transcript's stream, fed by the engine.
class TranscriptArea final : public TranscriptHandlers {
public:
    // Only references are kept, so the context and the engine must outlive this area.
    TranscriptArea(CoreContext& context, MeetingEngine& engine) : m_context(context), m_engine(engine) {}

    // Every handler returns void. Its result, if any, goes back through call, whose template
    // argument gives the type.
    void getFinalSegments(Call<std::vector<cfcore::TranscriptSegment>> call, GetFinalSegmentsArgs args) override;
    void getKeySegments(Call<std::vector<cfcore::KeySegment>> call, GetKeySegmentsArgs args) override;
    void setSegmentKeyed(Call<void> call, SetSegmentKeyedArgs args) override;
    void getNetworkGaps(Call<std::vector<cfcore::NetworkGap>> call, GetNetworkGapsArgs args) override;
    void getSpeakers(Call<std::vector<cfcore::Speaker>> call, GetSpeakersArgs args) override;
    void speakerLabel(Call<void> call, SpeakerLabelArgs args) override;
    void observeTranscript(Call<void> call, ObserveTranscriptArgs args) override;
    void transcriptReplaceAll(Call<cfcore::ReplaceAllResult> call, TranscriptReplaceAllArgs args) override;
    void transcriptRestoreSegments(Call<std::uint32_t> call, TranscriptRestoreSegmentsArgs args) override;
    void transcriptUpdateSegment(Call<std::uint32_t> call, TranscriptUpdateSegmentArgs args) override;

private:
    CoreContext& m_context;
    MeetingEngine& m_engine;
};

} // namespace cfcore

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// The open account's recording files.
class RecordingsArea final : public RecordingsHandlers {
public:
    explicit RecordingsArea(CoreContext& context) : m_context(context) {}

    void listRecordings(Call<std::vector<cfcore::RecordingInfo>, ErrorReply::generic> call,
                        ListRecordingsArgs args) override;
    void exportRecording(Call<void> call, ExportRecordingArgs args) override;
    void deleteRecording(Call<void> call, DeleteRecordingArgs args) override;
    void deleteRecordingsBefore(Call<std::uint32_t, ErrorReply::generic> call,
                                DeleteRecordingsBeforeArgs args) override;

    // Writes a short WAV as the recording of `meetingId` in the open account
    // (for tests, until the live meeting records).
    bool createTestRecording(const std::string& meetingId, std::int64_t durationMs);

private:
    CoreContext& m_context;
};

} // namespace cfcore

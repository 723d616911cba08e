#pragma once

#include <string>
#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"
#include "meetings/meeting_engine.h"

namespace cfcore {

// The meetings of the open account: the live meeting's transitions through
// the engine, the stored list, drafts, renames and deletion.
class MeetingsArea final : public MeetingsHandlers {
public:
    MeetingsArea(CoreContext& context, MeetingEngine& engine);

    void generateMeetingId(Call<std::string, ErrorReply::generic> call, GenerateMeetingIdArgs args) override;
    void meetingStart(Call<std::string> call, MeetingStartArgs args) override;
    void meetingPause(Call<void> call, MeetingPauseArgs args) override;
    void meetingResume(Call<void> call, MeetingResumeArgs args) override;
    void meetingEndFast(Call<void> call, MeetingEndFastArgs args) override;
    void markMeetingAborted(Call<void> call, MarkMeetingAbortedArgs args) override;
    void reconnectNow(Call<void> call, ReconnectNowArgs args) override;
    void setMicMuted(Call<bool> call, SetMicMutedArgs args) override;
    void isDriverAlive(Call<bool> call, IsDriverAliveArgs args) override;
    void meetingPosition(Call<std::int64_t> call, MeetingPositionArgs args) override;
    void cleanupOtherOrphans(Call<void> call, CleanupOtherOrphansArgs args) override;
    void deleteMeeting(Call<void> call, DeleteMeetingArgs args) override;
    void listMeetings(Call<std::vector<cfcore::Meeting>> call, ListMeetingsArgs args) override;
    void meetingRename(Call<void> call, MeetingRenameArgs args) override;
    void meetingSaveDraft(Call<std::string> call, MeetingSaveDraftArgs args) override;
    void observeMeetingState(Call<void> call, ObserveMeetingStateArgs args) override;

private:
    // Tells the user, on the meeting-state stream, of changes the open
    // could not read from the WAL and where their copy is kept.
    void tellUnreadChanges();

    CoreContext& m_context;
    MeetingEngine& m_engine;
};

} // namespace cfcore

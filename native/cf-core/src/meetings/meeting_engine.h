#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"
#include "runtime/call.h"

namespace cfcore {

namespace recognition {
struct RecognitionEvent;
}

// The live meeting of this process (at most one) and the two streams it
// feeds. A transition answers its call before it broadcasts what it
// caused; every state carries the meeting's id. The meeting clock runs on
// the scheduler's clock and leaves paused time out. Worker thread only.
// Operations throw CoreError or DatabaseError before they answer.
class MeetingEngine final {
public:
    explicit MeetingEngine(CoreContext& context);
    ~MeetingEngine();
    MeetingEngine(const MeetingEngine&) = delete;
    MeetingEngine& operator=(const MeetingEngine&) = delete;

    // A new listener first hears the states kept while nobody listened.
    void subscribeState(StreamSink<MeetingState> sink);
    void subscribeTranscript(StreamSink<TranscriptUpdate> sink) { m_transcriptSinks.push_back(std::move(sink)); }

    // Run when a meeting has ended (not aborted), after its call was
    // answered; true when the hook took the meeting over and sends its
    // ended event itself (the note generation).
    using EndedHook = std::function<bool(const std::string& meetingId, const std::optional<std::string>& message)>;
    void setEndedHook(EndedHook hook) { m_endedHook = std::move(hook); }
    // A state of a meeting that is not live (generating, ended).
    void broadcastState(const std::string& meetingId, MeetingStateStatus status,
                        std::optional<std::string> message = std::nullopt)
    {
        broadcast(meetingId, status, false, std::move(message));
    }

    // As broadcastState, but kept for the next listener while nobody
    // listens: what the core finds as it opens an account comes before the
    // application has subscribed.
    void broadcastStateOrKeep(const std::string& meetingId, MeetingStateStatus status,
                              std::optional<std::string> message = std::nullopt);

    // A meeting that ended away from the live engine (an import): the ended
    // hook takes it over, else its ended state is broadcast.
    void announceEnded(const std::string& meetingId);

    bool isAlive() const { return m_live != nullptr; }
    // A switch of account aborts the live meeting in the account it belongs to.
    void abortForAccountSwitch();
    // Empty when no meeting is live.
    std::string liveMeetingId() const;
    // How far the meeting's clock has run, in ms of meeting time: the live
    // meeting's now, another meeting's where it stopped.
    std::int64_t positionOf(const std::string& meetingId);

    void start(Call<std::string>& call, const MeetingStartArgs& args);
    void pause(Call<void>& call, const std::string& meetingId);
    void resume(Call<void>& call, const std::string& meetingId);
    void end(Call<void>& call, const std::string& meetingId);
    void abort(Call<void>& call, const std::string& meetingId);
    void reconnect(Call<void>& call, const std::string& meetingId);
    // false when no meeting is live.
    bool setMuted(bool muted);
    // Marks every meeting left recording or paused aborted, except `keepMeetingId`
    // and the live one.
    void cleanupOtherOrphans(const std::string& keepMeetingId);

    // Faults for tests: at a meeting-clock time the speech link drops or
    // the persistence reports a failure (negative: never).
    void disconnectAt(std::optional<std::int64_t> positionMs) { m_disconnectAtMs = positionMs; }
    void persistFailedAt(std::optional<std::int64_t> positionMs) { m_persistFailedAtMs = positionMs; }
    void setDurationLimitMs(std::int64_t limitMs);
    // Runs the live, recording meeting `meetingMs` of meeting time ahead at
    // once; the number of finals that gave, -1 when no meeting records.
    std::int64_t burst(std::int64_t meetingMs);

private:
    struct Live;

    void beginLive(const Meeting& meeting, std::int64_t positionMs, std::int32_t finalsSoFar);
    void stopLive();
    void scheduleTick();
    void onTick(std::uint64_t generation);
    void catchUp();
    void advanceBy(std::int64_t ms);
    void step(std::int64_t ms);
    // Stores and returns the updates to send of recognition events.
    std::vector<TranscriptUpdate> take(const std::vector<recognition::RecognitionEvent>& events);
    std::vector<TranscriptUpdate> flushLive();
    TranscriptSegment segmentOf(const recognition::RecognitionEvent& event) const;
    // The finals an end would give of the segments it cuts short, not yet
    // taken from the recogniser; none while the meeting is paused.
    std::vector<TranscriptSegment> finalsAnEndCuts() const;
    void reviseSpeakers(std::vector<TranscriptUpdate>& updates);
    void emit(const std::vector<TranscriptUpdate>& updates);
    void pauseLive(std::optional<std::string> message, Call<void>* call);
    // The automatic end of the paused meeting, after `afterMs`.
    void armPauseTimeout(std::int64_t afterMs);
    void endLive(MeetingStatus status, std::optional<std::string> message, Call<void>* call);
    void autoEnd(std::optional<std::string> message, bool afterDurationLimit);
    void disconnect();
    void reconnectLive();
    void closeGap();
    void reportPersistFailed();
    // Tells, once, that the live meeting's audio stopped and why.
    void reportRecordingStopped();
    // The stopped audio is written again; says so.
    void recordingWentOn();
    // Stores the finals kept unsaved, in order; false when they stay kept.
    bool storeUnsaved();
    // Keeps the unsaved finals after `failure`, says so and tries again later.
    void keepUnsaved(const std::exception& failure);
    // What the client is told of the meeting's audio and lines that could
    // not be stored, a declared text; nullptr while all is well.
    const char* storageNotice() const;
    // Tells the client the storage notice when it changed.
    void tellStorage();
    // What a killed process recorded of the meeting becomes its recording.
    void finishLeftRecording(const std::string& meetingId) noexcept;
    // At the opening of an account: the leftovers of meetings that are no
    // longer unfinished become their recordings, those of deleted ones go.
    void settleLeftRecordings() noexcept;
    bool handOverEnd(const std::string& meetingId, const std::optional<std::string>& message);
    void broadcast(const std::string& meetingId, MeetingStateStatus status, bool asrConnected,
                   std::optional<std::string> message = std::nullopt, bool persistFailed = false);

    CoreContext& m_context;
    std::unique_ptr<Live> m_live;
    std::uint64_t m_generation = 0;
    std::vector<StreamSink<MeetingState>> m_stateSinks;
    std::vector<MeetingState> m_unheardStates;
    std::vector<StreamSink<TranscriptUpdate>> m_transcriptSinks;
    EndedHook m_endedHook;

    std::optional<std::int64_t> m_disconnectAtMs;
    std::optional<std::int64_t> m_persistFailedAtMs;
    std::int64_t m_durationLimitMs;
};

} // namespace cfcore

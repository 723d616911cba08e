/*
 * Gives feature code one service for meeting calls over three ports: meetings, transcript and
 * notes. Every method copies its port, runs the port call through guardServiceCall under the
 * "meeting" tag and returns the guard's Result unchanged. State-changing calls also log an
 * information line once they succeed. The single-port constructor passes one ConferaApiPort as all
 * three. meetingServiceProvider builds the service over the current port, so a new port gives a
 * new service.
 */
#include "core/services/meeting_service.h"

#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/format/value_text.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

namespace {

// The calls capture by reference only: see src/platform/async/README.md.
const QString kTag = QStringLiteral("meeting");

// The information line goes out only for a call that succeeded; the guard
// has already logged a failure.
template <typename T>
void logSuccess(const Result<T>& result, const QString& line)
{
    if (result.isSuccess())
        cfInfo(kTag, line);
}

} // namespace

// Delegates with the same port in all three places, which the other constructor accepts because it
// converts to each port type.
MeetingService::MeetingService(const std::shared_ptr<const ConferaApiPort>& port)
    : MeetingService(port, port, port)
{
}

MeetingService::MeetingService(std::shared_ptr<const MeetingsPort> meetings,
                               std::shared_ptr<const TranscriptPort> transcript, std::shared_ptr<const NotesPort> notes)
    : m_meetings(std::move(meetings))
    , m_transcript(std::move(transcript))
    , m_notes(std::move(notes))
{
}

// listMeetings and the other read calls return the guard's Result directly, without a success
// line.
QCoro::Task<Result<QList<Meeting>>> MeetingService::listMeetings() const
{
    // The local copy lives in the coroutine frame. The lambda's reference to it therefore stays
    // valid for the whole guarded call, and the port stays alive even if the service is released
    // meanwhile.
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    co_return co_await guardServiceCall(kTag, QStringLiteral("listMeetings"),
                                        [&] { return port->listMeetings(); });
}

QCoro::Task<Result<QList<ActionItemRow>>> MeetingService::listOpenActionItems() const
{
    // The only call that goes through the notes port.
    const std::shared_ptr<const NotesPort> port = m_notes;
    co_return co_await guardServiceCall(kTag, QStringLiteral("listOpenActionItems"),
                                        [&] { return port->listOpenActionItems(); });
}

QCoro::Task<Result<QString>> MeetingService::generateMeetingId() const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    co_return co_await guardServiceCall(kTag, QStringLiteral("generateMeetingId"),
                                        [&] { return port->generateMeetingId(); });
}

// Parameters are taken by value, so the coroutine frame keeps its own copies for the lambda to
// refer to after a suspension.
QCoro::Task<Result<QString>> MeetingService::start(QString meetingId, std::optional<QString> title,
                                                   std::optional<QString> agenda,
                                                   std::optional<QList<Participant>> participants,
                                                   std::optional<QString> phraseId,
                                                   std::optional<QList<Hotword>> hotwords) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    Result<QString> result = co_await guardServiceCall(kTag, QStringLiteral("start"), [&] {
        return port->meetingStart(meetingId, title, agenda, participants, phraseId, hotwords);
    });
    // Logs the id the core returns, which the caller also receives in the Result.
    if (const Success<QString>* started = result.success())
        cfInfo(kTag, QStringLiteral("started ") + started->value());
    co_return result;
}

QCoro::Task<Result<void>> MeetingService::pause(QString meetingId) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    Result<void> result = co_await guardServiceCall(kTag, QStringLiteral("pause"),
                                                    [&] { return port->meetingPause(meetingId); });
    logSuccess(result, QStringLiteral("paused ") + meetingId);
    co_return result;
}

// Resume mirrors pause: same port, same guard, and a success line naming the meeting.
QCoro::Task<Result<void>> MeetingService::resume(QString meetingId) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    Result<void> result = co_await guardServiceCall(kTag, QStringLiteral("resume"),
                                                    [&] { return port->meetingResume(meetingId); });
    logSuccess(result, QStringLiteral("resumed ") + meetingId);
    co_return result;
}

QCoro::Task<Result<void>> MeetingService::endFast(QString meetingId) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    Result<void> result = co_await guardServiceCall(kTag, QStringLiteral("endFast"),
                                                    [&] { return port->meetingEndFast(meetingId); });
    logSuccess(result, QStringLiteral("ended fast ") + meetingId + QStringLiteral(" (no LLM)"));
    co_return result;
}

// Logged under "markAborted" by the guard, and as "aborted <id>" after success.
QCoro::Task<Result<void>> MeetingService::markAborted(QString meetingId) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    Result<void> result = co_await guardServiceCall(
        kTag, QStringLiteral("markAborted"), [&] { return port->markMeetingAborted(meetingId); });
    logSuccess(result, QStringLiteral("aborted ") + meetingId);
    co_return result;
}

// No success line: the caller gets the guard's Result as is.
QCoro::Task<Result<void>> MeetingService::cleanupOtherOrphans(QString keepMeetingId) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    co_return co_await guardServiceCall(kTag, QStringLiteral("cleanupOtherOrphans"), [&] {
        return port->cleanupOtherOrphans(keepMeetingId);
    });
}

QCoro::Task<Result<bool>> MeetingService::setMicMuted(bool muted) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    Result<bool> result = co_await guardServiceCall(kTag, QStringLiteral("setMicMuted"),
                                                    [&] { return port->setMicMuted(muted); });
    // Logs both the requested state and the flag the core returned; a false flag is still a
    // success Result.
    if (const Success<bool>* applied = result.success())
        cfInfo(kTag, QStringLiteral("mic muted=") + boolText(muted) + QStringLiteral(" ok=") + boolText(applied->value()));
    co_return result;
}

QCoro::Task<Result<void>> MeetingService::reconnectNow(QString meetingId) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    Result<void> result = co_await guardServiceCall(kTag, QStringLiteral("reconnectNow"),
                                                    [&] { return port->reconnectNow(meetingId); });
    // The success line uses the snake-case name reconnect_now, not the method's name.
    logSuccess(result, QStringLiteral("reconnect_now ") + meetingId);
    co_return result;
}

// A read-only query, so no success line is logged.
QCoro::Task<Result<bool>> MeetingService::isDriverAlive() const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    co_return co_await guardServiceCall(kTag, QStringLiteral("isDriverAlive"), [&] { return port->isDriverAlive(); });
}

// Returns the core's position value for the meeting as a 64-bit integer, unconverted.
QCoro::Task<Result<std::int64_t>> MeetingService::position(QString meetingId) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    co_return co_await guardServiceCall(kTag, QStringLiteral("position"),
                                        [&] { return port->meetingPosition(meetingId); });
}

// The guard logs this call as "meetingSaveDraft". draftId is passed through as given, absent
// included, and the core's draft id comes back in the Result.
QCoro::Task<Result<QString>> MeetingService::saveDraft(std::optional<QString> draftId, QString title,
                                                       std::optional<QString> agenda,
                                                       std::optional<QList<Participant>> participants,
                                                       QList<PreMeetingMaterialInput> materials) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    co_return co_await guardServiceCall(kTag, QStringLiteral("meetingSaveDraft"), [&] {
        return port->meetingSaveDraft(draftId, title, agenda, participants, materials);
    });
}

// The two transcript reads use the transcript port; every other method except listOpenActionItems
// uses the meetings port.
QCoro::Task<Result<QList<KeySegment>>> MeetingService::getKeySegments(QString meetingId) const
{
    const std::shared_ptr<const TranscriptPort> port = m_transcript;
    co_return co_await guardServiceCall(kTag, QStringLiteral("getKeySegments"),
                                        [&] { return port->getKeySegments(meetingId); });
}

QCoro::Task<Result<QList<TranscriptSegment>>> MeetingService::getFinalSegments(QString meetingId) const
{
    const std::shared_ptr<const TranscriptPort> port = m_transcript;
    co_return co_await guardServiceCall(kTag, QStringLiteral("getFinalSegments"), [&] {
        return port->getFinalSegments(meetingId);
    });
}

// Logged as "delete" by the guard, and as "deleted <id>" after success.
QCoro::Task<Result<void>> MeetingService::deleteMeeting(QString meetingId) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    Result<void> result = co_await guardServiceCall(kTag, QStringLiteral("delete"),
                                                    [&] { return port->deleteMeeting(meetingId); });
    logSuccess(result, QStringLiteral("deleted ") + meetingId);
    co_return result;
}

// Rename has no success line; only a failure appears in the log, through the guard.
QCoro::Task<Result<void>> MeetingService::rename(QString meetingId, QString title) const
{
    const std::shared_ptr<const MeetingsPort> port = m_meetings;
    co_return co_await guardServiceCall(kTag, QStringLiteral("rename"),
                                        [&] { return port->meetingRename(meetingId, title); });
}

const Provider<std::shared_ptr<const MeetingService>> meetingServiceProvider(
    "meetingServiceProvider", [](Ref ref) -> std::shared_ptr<const MeetingService> {
        // Watching the port rebuilds the service when a retried bootstrap replaces the handle.
        return std::make_shared<MeetingService>(ref.watch(apiPortProvider));
    });

} // namespace cf

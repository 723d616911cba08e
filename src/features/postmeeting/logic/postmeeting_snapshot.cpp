/*
 * Gathers one meeting's post-meeting facts from four services into a single PostMeetingSnapshot.
 * readPostMeetingSnapshot awaits five reads in a fixed order and asks the caller's predicate after
 * each one, so a page that has moved on gets none and no further calls are made. Each read except
 * the Markdown export goes through answerOf, which logs a failure and turns it into an empty
 * optional, so one failed read does not stop the others. The meetings list and the gap list are
 * then reduced to a small status and a total by the two helpers.
 */
#include "features/postmeeting/logic/postmeeting_snapshot.h"

#include <utility>

#include <QList>

#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/services/meeting_service.h"
#include "core/session/import_failures.h"
#include "features/postmeeting/logic/note_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("postmeeting");

// The answer, or none with the failure logged under `what`.
template <typename T>
std::optional<T> answerOf(const Result<T>& result, const QString& what)
{
    // A Result is read as holding either a failure or a success, so when failure() is null the
    // success pointer below is dereferenced without a check.
    if (const Fail* failure = result.failure()) {
        cfWarn(kTag, what, describeFailure(*failure));
        return std::nullopt;
    }
    return result.success()->value();
}

// An id missing from the list leaves the default status, not importing and with no failure text,
// which differs from a failed list read that yields none.
PostMeetingImportStatus importStatusOf(const QList<Meeting>& meetings, const QString& meetingId,
                                       const ImportFailureReasons& importFailures)
{
    PostMeetingImportStatus status;
    for (const Meeting& entry : meetings) {
        if (entry.id != meetingId)
            continue;
        status.importing = entry.status == MeetingStatus::importing;
        if (isFailedImport(entry))
            status.importFailure = importFailureText(importFailures.reasonOf(meetingId));
        break;
    }
    return status;
}

qint64 networkGapTotalOf(const QList<NetworkGap>& gaps)
{
    qint64 total = 0;
    for (const NetworkGap& gap : gaps) {
        // Windows shorter than 1 ms are skipped, zero-length ones included: 1000..1500 adds 500,
        // while 2000..2000 and 3000..2500 add nothing and log a warning.
        if (gap.endMs - gap.startMs < 1) {
            cfWarn(kTag, QStringLiteral("negative network gap window: %1..%2").arg(gap.startMs).arg(gap.endMs));
            continue;
        }
        total += gap.endMs - gap.startMs;
    }
    return total;
}

} // namespace

QCoro::Task<std::optional<PostMeetingSnapshot>>
readPostMeetingSnapshot(PostMeetingSnapshotServices services, QString meetingId, PostMeetingSnapshotWanted stillWanted)
{
    // An empty std::function means the caller set no stop condition, so every read runs.
    const auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };

    // The export keeps its whole Result, Fail included, instead of going through answerOf, because
    // its failure message is what the user sees.
    Result<QString> exported = co_await services.notes->exportMarkdown(meetingId);
    // The check comes before the read's result is used or logged, so a snapshot that is no longer
    // wanted leaves no warning behind.
    if (!wanted())
        co_return std::nullopt;

    const Result<bool> hasNote = co_await services.notes->hasNote(meetingId);
    if (!wanted())
        co_return std::nullopt;
    const std::optional<bool> hasNoteAnswer = answerOf(hasNote, QStringLiteral("hasNote failed"));

    const Result<bool> generating = co_await services.notes->isGenerating(meetingId);
    if (!wanted())
        co_return std::nullopt;
    const std::optional<bool> generatingAnswer = answerOf(generating, QStringLiteral("isNoteGenerating failed"));

    const Result<QList<Meeting>> meetings = co_await services.meetings->listMeetings();
    if (!wanted())
        co_return std::nullopt;
    std::optional<PostMeetingImportStatus> importStatus;
    if (const std::optional<QList<Meeting>> listed =
            answerOf(meetings, QStringLiteral("listMeetings failed (importing 查询降级)")))
        importStatus = importStatusOf(*listed, meetingId, *services.importFailures);

    const Result<QList<NetworkGap>> gaps = co_await services.transcript->networkGaps(meetingId);
    if (!wanted())
        co_return std::nullopt;
    std::optional<qint64> networkGapTotalMs;
    if (const std::optional<QList<NetworkGap>> read = answerOf(gaps, QStringLiteral("getNetworkGaps failed")))
        networkGapTotalMs = networkGapTotalOf(*read);

    PostMeetingSnapshot snapshot{std::move(exported), hasNoteAnswer, generatingAnswer, std::move(importStatus),
                                 networkGapTotalMs};
    co_return snapshot;
}

} // namespace cf

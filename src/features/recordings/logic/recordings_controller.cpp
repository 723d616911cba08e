/*
 * Runs the recordings page's actions as coroutines over the service and the host. Each action
 * stores a QPointer to itself and a copy of the service before its first co_await. After an await
 * it reaches the controller only through that pointer, so a page closed mid-call stops the action
 * except for its logging. Busy ids and the delete-by-age flag are changed by copying the state and
 * passing it to setState. A delete that succeeds goes through tell, which notifies and then calls
 * load, so rows change only through a fresh list.
 */
#include "features/recordings/logic/recordings_controller.h"

#include <exception>
#include <utility>

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/stats/stats.h"
#include "features/recordings/logic/recording_format.h"
#include "features/recordings/logic/recordings_host.h"
#include "features/recordings/logic/recordings_service.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

// Log tag shared by every line this controller writes.
const QString kTag = QStringLiteral("recording_mgmt");

QString batchTitle(int days)
{
    return QStringLiteral("删除 ") + QString::number(days) + QStringLiteral(" 天前的录音");
}

RecordingsNotice success(QString text)
{
    return {RecordingsNotice::Kind::success, std::move(text)};
}

// A failure outside the core's calls (no core open, a dialog that threw).
Fail unexpectedFailure(std::exception_ptr thrown)
{
    // Marks the exception as unexpected with internalError, so failed() takes its fixed-message
    // branch for it.
    return Fail::unexpected(CfException(CfErrorCode::internalError, thrownText(std::move(thrown))));
}

// Logs a failed action and says what the user is told: the core's typed
// error with its user message, anything else with a fixed text.
RecordingsNotice failed(const QString& operation, const Fail& failure, const QString& unexpectedMessage)
{
    const CfException& error = failure.error();
    if (failure.isUnexpected()) {
        cfError(kTag, operation + QStringLiteral(" 未预期异常: ") + error.message());
        return {RecordingsNotice::Kind::error, unexpectedMessage};
    }
    // Core errors are only warnings, with the wire code and the thrown text; unexpected ones above
    // are errors.
    cfWarn(kTag, operation + QStringLiteral(" failed: ") + error.sentWireCode(),
           thrownTextOf(failure));
    // The page names only recordings the core listed, and absolute
    // paths: a request refused as bad means the recording is gone.
    const QString message =
        error.code() == CfErrorCode::badRequest ? QStringLiteral("录音文件不存在") : error.userMessage();
    return {RecordingsNotice::Kind::error, message};
}

} // namespace

RecordingsController::RecordingsController(std::shared_ptr<const RecordingsService> service, RecordingsHost& host)
    : StateController(RecordingsViewState{})
    , m_service(std::move(service))
    , m_host(host)
{
}

RecordingsController::~RecordingsController() = default;

std::unique_ptr<RecordingsController> composeRecordingsController(ProviderContainer& container, RecordingsHost& host)
{
    return std::make_unique<RecordingsController>(container.read(recordingsServiceProvider), host);
}

void RecordingsController::setBusy(const QString& meetingId, bool busy)
{
    // operator[] inserts 0 for a new id. An export and a delete on the same id bring the count to
    // 2; the first to end leaves 1, so the id stays busy. The second leaves 0 and removes the id
    // from both the hash and the set.
    int& count = m_inFlight[meetingId];
    count += busy ? 1 : -1;
    RecordingsViewState next = state();
    if (count > 0) {
        next.busy.insert(meetingId);
    } else {
        m_inFlight.remove(meetingId);
        next.busy.remove(meetingId);
    }
    setState(std::move(next));
}

void RecordingsController::setDeletingByAge(bool deleting)
{
    RecordingsViewState next = state();
    next.deletingByAge = deleting;
    setState(std::move(next));
}

QCoro::Task<void> RecordingsController::tell(RecordingsNotice notice, bool reload)
{
    m_host.notify(notice);
    // Without reload only the notice is given and nothing is awaited.
    if (!reload)
        co_return;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<void> loading = load();
    co_await loading;
}

QCoro::Task<void> RecordingsController::load()
{
    const QPointer<RecordingsController> self(this);
    // The loading flag is published before the await, and the stale loadError is cleared, so the
    // page shows loading at once.
    RecordingsViewState loading = state();
    loading.loading = true;
    loading.loadError.reset();
    setState(std::move(loading));
    // Held for the whole load: the page may go meanwhile.
    const std::shared_ptr<const RecordingsService> service = m_service;
    std::optional<Result<QList<RecordingInfo>>> listed;
    // Both a failed Result and anything thrown on the way end up as a Fail, so one branch handles
    // them.
    try {
        listed.emplace(co_await service->listRecordings());
    } catch (...) {
        listed.emplace(unexpectedFailure(std::current_exception()));
    }
    // The failure is logged even when the page has gone; only the state change needs self.
    if (const Fail* failure = listed->failure()) {
        const QString text = thrownTextOf(*failure);
        cfWarn(kTag, QStringLiteral("loadRecordings failed: ") + text, text);
        if (!self)
            co_return;
        RecordingsViewState failedLoad = self->state();
        failedLoad.loading = false;
        failedLoad.loadError = QStringLiteral("加载录音列表失败");
        self->setState(std::move(failedLoad));
        co_return;
    }
    if (!self)
        co_return;
    RecordingsViewState loaded = self->state();
    // The whole list is replaced; RecordingListModel::setRecordings works out which rows actually
    // changed.
    loaded.recordings = listed->success()->value();
    loaded.loading = false;
    loaded.loadError.reset();
    self->setState(std::move(loaded));
}

QCoro::Task<void> RecordingsController::exportRecording(RecordingInfo info)
{
    const QPointer<RecordingsController> self(this);
    const QString operation = QStringLiteral("exportRecording");
    const QString unexpectedMessage = QStringLiteral("导出失败，请重试");
    const std::shared_ptr<const RecordingsService> service = m_service;
    std::optional<QString> chosen;
    std::optional<RecordingsNotice> refused;
    try {
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<std::optional<QString>> picking = m_host.pickSavePath(RecordingSaveRequest{
            QStringLiteral("导出录音文件"), defaultRecordingFileName(info.meetingId), QStringLiteral("wav")});
        // No value means the user cancelled the dialog.
        chosen = co_await picking;
    } catch (...) {
        refused = failed(operation, unexpectedFailure(std::current_exception()), unexpectedMessage);
    }
    if (!self)
        co_return;
    if (refused) {
        self->m_host.notify(*refused);
        co_return;
    }
    // Cancelling, or an empty path, ends quietly with no notice and no busy mark.
    if (!chosen || chosen->isEmpty())
        co_return;
    // A relative name is resolved against the process's current directory, e.g. out.wav becomes
    // the full path of out.wav in that directory.
    const QString path = QFileInfo(*chosen).absoluteFilePath();
    // The id is busy only while the core works, and busy is cleared whether the export succeeds or
    // fails.
    self->setBusy(info.meetingId, true);
    const Result<void> exported = co_await service->exportRecording(info.meetingId, path);
    if (self)
        self->setBusy(info.meetingId, false);
    if (const Fail* failure = exported.failure()) {
        // failed() runs even when the page has gone so its log line is still written; only the
        // notify needs self.
        const RecordingsNotice notice = failed(operation, *failure, unexpectedMessage);
        if (self)
            self->m_host.notify(notice);
        co_return;
    }
    cfInfo(kTag, QStringLiteral("exported recording to ") + path);
    Stats::logCount(QStringLiteral("exported"), {{QStringLiteral("target"), QStringLiteral("recording")}});
    if (self)
        self->m_host.notify(success(QStringLiteral("已导出到 ") + truncatePath(path)));
}

QCoro::Task<bool> RecordingsController::agrees(RecordingsQuestion question, QString operation,
                                               QString unexpectedMessage)
{
    const QPointer<RecordingsController> self(this);
    // Stays false when the dialog throws, so an error never reads as consent.
    bool confirmed = false;
    std::optional<RecordingsNotice> refused;
    try {
        QCoro::Task<bool> asking = m_host.confirm(std::move(question));
        confirmed = co_await asking;
    } catch (...) {
        refused = failed(operation, unexpectedFailure(std::current_exception()), unexpectedMessage);
    }
    if (!self)
        co_return false;
    if (refused) {
        self->m_host.notify(*refused);
        co_return false;
    }
    co_return confirmed;
}

QCoro::Task<void> RecordingsController::deleteRecording(RecordingInfo info)
{
    const QPointer<RecordingsController> self(this);
    const QString operation = QStringLiteral("deleteRecording");
    const QString unexpectedMessage = QStringLiteral("删除失败，请重试");
    const std::shared_ptr<const RecordingsService> service = m_service;
    // Named before the co_await: see src/platform/async/README.md.
    RecordingsQuestion question{
        QStringLiteral("删除录音"),
        QStringLiteral("确定删除 \"") + recordingLabel(info) + QStringLiteral("\" 的录音文件？\n此操作不可撤销。"),
        QStringLiteral("recording-delete-cancel"), QStringLiteral("recording-delete-confirm")};
    // False here covers a refusal, a dialog that threw (already told to the user) and a controller
    // that has gone; none of them reaches the core.
    QCoro::Task<bool> asking = agrees(std::move(question), operation, unexpectedMessage);
    if (!co_await asking || !self)
        co_return;
    self->setBusy(info.meetingId, true);
    const Result<void> deleted = co_await service->deleteRecording(info.meetingId);
    if (self)
        self->setBusy(info.meetingId, false);
    if (const Fail* failure = deleted.failure()) {
        const RecordingsNotice notice = failed(operation, *failure, unexpectedMessage);
        if (self)
            self->m_host.notify(notice);
        co_return;
    }
    cfInfo(kTag, QStringLiteral("deleted recording: ") + info.meetingId);
    Stats::log(QStringLiteral("recording_deleted"));
    if (!self)
        co_return;
    // The success notice comes first, then the reload removes the deleted row.
    QCoro::Task<void> telling = self->tell(success(QStringLiteral("录音已删除")), true);
    co_await telling;
}

QCoro::Task<void> RecordingsController::deleteRecordingsBefore(int days)
{
    // Uses the wall clock as now; the two-argument overload takes any time in milliseconds since
    // the epoch.
    return deleteRecordingsBefore(days, QDateTime::currentMSecsSinceEpoch());
}

QCoro::Task<void> RecordingsController::deleteRecordingsBefore(int days, std::int64_t nowMs)
{
    // The count comes from the last loaded list, not from the core. The confirmation may show 3
    // while the core deletes 4, and the success notice reports the core's 4.
    const int count = countRecordingsOlderThan(state().recordings, days, nowMs);
    // With nothing to delete, the user only gets an inform dialog with an empty confirm key, and
    // the core is never called.
    if (count == 0) {
        m_host.inform(RecordingsQuestion{batchTitle(days),
                                         QStringLiteral("没有 ") + QString::number(days) + QStringLiteral(" 天前的录音文件。"),
                                         QStringLiteral("recording-batch-cancel"), QString()});
        co_return;
    }
    const QPointer<RecordingsController> self(this);
    const QString operation = QStringLiteral("deleteRecordingsBefore");
    const QString unexpectedMessage = QStringLiteral("批量删除失败，请重试");
    const std::shared_ptr<const RecordingsService> service = m_service;
    // Named before the co_await: see src/platform/async/README.md.
    RecordingsQuestion question{
        batchTitle(days),
        QStringLiteral("将删除约 ") + QString::number(count) + QStringLiteral(" 个录音文件，此操作不可撤销。"),
        QStringLiteral("recording-batch-cancel"), QStringLiteral("recording-batch-confirm")};
    QCoro::Task<bool> asking = agrees(std::move(question), operation, unexpectedMessage);
    if (!co_await asking || !self)
        co_return;
    // One flag rather than a per-id count: a delete by age marks no single row as busy.
    self->setDeletingByAge(true);
    const Result<std::uint32_t> deleted = co_await service->deleteRecordingsBefore(static_cast<std::uint32_t>(days));
    if (self)
        self->setDeletingByAge(false);
    if (const Fail* failure = deleted.failure()) {
        const RecordingsNotice notice = failed(operation, *failure, unexpectedMessage);
        if (self)
            self->m_host.notify(notice);
        co_return;
    }
    // The core's own count of deleted files, used for both the log line and the notice.
    const std::uint32_t removed = deleted.success()->value();
    cfInfo(kTag, QStringLiteral("batch deleted ") + QString::number(removed) + QStringLiteral(" recordings before ")
                     + QString::number(days) + QStringLiteral(" days"));
    if (!self)
        co_return;
    QCoro::Task<void> telling =
        self->tell(success(QStringLiteral("已删除 ") + QString::number(removed) + QStringLiteral(" 个录音文件")), true);
    co_await telling;
}

} // namespace cf

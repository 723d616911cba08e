#include "features/recordings/logic/recordings_controller.h"

#include <exception>
#include <utility>

#include <QDateTime>
#include <QFileInfo>

#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/per_account_providers.h"
#include "core/stats/stats.h"
#include "features/recordings/logic/recording_format.h"
#include "features/recordings/logic/recordings_host.h"
#include "features/recordings/logic/recordings_service.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("recording_mgmt");

QString batchTitle(int days)
{
    return QStringLiteral("删除 ") + QString::number(days) + QStringLiteral(" 天前的录音");
}

RecordingsNotice success(QString text, bool reload)
{
    return {RecordingsNotice::Kind::success, std::move(text), reload};
}

// A failure outside the core's calls (no core open, a dialog that threw).
Fail unexpectedFailure(std::exception_ptr thrown)
{
    return Fail::unexpected(CfException(CfErrorCode::internalError, thrownText(std::move(thrown))));
}

// Logs a failed action and says what the user is told: the core's typed
// error with its user message, anything else with a fixed text.
RecordingsNotice failed(const QString& operation, const Fail& failure, const QString& unexpectedMessage)
{
    const CfException& error = failure.error();
    if (failure.isUnexpected()) {
        cfError(kTag, operation + QStringLiteral(" 未预期异常: ") + error.message());
        return {RecordingsNotice::Kind::error, unexpectedMessage, false};
    }
    cfWarn(kTag, operation + QStringLiteral(" failed: ") + error.raw().value_or(wireCode(error.code())),
           thrownTextOf(failure));
    // The page names only recordings the core listed, and absolute
    // paths: a request refused as bad means the recording is gone.
    const QString message =
        error.code() == CfErrorCode::badRequest ? QStringLiteral("录音文件不存在") : error.userMessage();
    return {RecordingsNotice::Kind::error, message, false};
}

} // namespace

RecordingsController::RecordingsController(std::shared_ptr<const RecordingsService> service)
    : StateController(RecordingsViewState{})
    , m_service(std::move(service))
{
}

RecordingsController::~RecordingsController() = default;

void RecordingsController::setBusy(const QString& meetingId, bool busy)
{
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

QCoro::Task<void> RecordingsController::load()
{
    RecordingsViewState loading = state();
    loading.loading = true;
    loading.loadError.reset();
    setState(std::move(loading));
    std::optional<Result<QList<RecordingInfo>>> listed;
    try {
        // Held for the whole load: the controller may go meanwhile.
        const std::shared_ptr<const RecordingsService> service = m_service;
        listed.emplace(co_await service->listRecordings());
    } catch (...) {
        listed.emplace(unexpectedFailure(std::current_exception()));
    }
    if (const Fail* failure = listed->failure()) {
        const QString text = thrownTextOf(*failure);
        cfWarn(kTag, QStringLiteral("loadRecordings failed: ") + text, text);
        RecordingsViewState failedLoad = state();
        failedLoad.loading = false;
        failedLoad.loadError = QStringLiteral("加载录音列表失败");
        setState(std::move(failedLoad));
        co_return;
    }
    RecordingsViewState loaded = state();
    loaded.recordings = listed->success()->value();
    loaded.loading = false;
    loaded.loadError.reset();
    setState(std::move(loaded));
}

QCoro::Task<RecordingsNotice> RecordingsController::exportRecording(RecordingInfo info, RecordingsHost& host)
{
    const QString operation = QStringLiteral("exportRecording");
    const QString unexpectedMessage = QStringLiteral("导出失败，请重试");
    std::shared_ptr<const RecordingsService> service;
    std::optional<QString> chosen;
    try {
        service = m_service;
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<std::optional<QString>> picking = host.pickSavePath(RecordingSaveRequest{
            QStringLiteral("导出录音文件"), defaultRecordingFileName(info.meetingId), QStringLiteral("wav")});
        chosen = co_await picking;
    } catch (...) {
        co_return failed(operation, unexpectedFailure(std::current_exception()), unexpectedMessage);
    }
    if (!chosen || chosen->isEmpty())
        co_return RecordingsNotice{};
    const QString path = QFileInfo(*chosen).absoluteFilePath();
    setBusy(info.meetingId, true);
    const Result<void> exported = co_await service->exportRecording(info.meetingId, path);
    setBusy(info.meetingId, false);
    if (const Fail* failure = exported.failure())
        co_return failed(operation, *failure, unexpectedMessage);
    cfInfo(kTag, QStringLiteral("exported recording to ") + path);
    Stats::logCount(QStringLiteral("exported"), {{QStringLiteral("target"), QStringLiteral("recording")}});
    co_return success(QStringLiteral("已导出到 ") + truncatePath(path), false);
}

QCoro::Task<RecordingsNotice> RecordingsController::deleteRecording(RecordingInfo info, RecordingsHost& host)
{
    const QString operation = QStringLiteral("deleteRecording");
    const QString unexpectedMessage = QStringLiteral("删除失败，请重试");
    std::shared_ptr<const RecordingsService> service;
    bool confirmed = false;
    try {
        service = m_service;
        QCoro::Task<bool> asking = host.confirm(RecordingsQuestion{
            QStringLiteral("删除录音"),
            QStringLiteral("确定删除 \"") + recordingLabel(info) + QStringLiteral("\" 的录音文件？\n此操作不可撤销。"),
            QStringLiteral("recording-delete-cancel"), QStringLiteral("recording-delete-confirm")});
        confirmed = co_await asking;
    } catch (...) {
        co_return failed(operation, unexpectedFailure(std::current_exception()), unexpectedMessage);
    }
    if (!confirmed)
        co_return RecordingsNotice{};
    setBusy(info.meetingId, true);
    const Result<void> deleted = co_await service->deleteRecording(info.meetingId);
    setBusy(info.meetingId, false);
    if (const Fail* failure = deleted.failure())
        co_return failed(operation, *failure, unexpectedMessage);
    cfInfo(kTag, QStringLiteral("deleted recording: ") + info.meetingId);
    Stats::log(QStringLiteral("recording_deleted"));
    co_return success(QStringLiteral("录音已删除"), true);
}

QCoro::Task<RecordingsNotice> RecordingsController::deleteRecordingsBefore(int days, RecordingsHost& host)
{
    return deleteRecordingsBefore(days, QDateTime::currentMSecsSinceEpoch(), host);
}

QCoro::Task<RecordingsNotice> RecordingsController::deleteRecordingsBefore(int days, std::int64_t nowMs,
                                                                          RecordingsHost& host)
{
    const int count = countRecordingsOlderThan(state().recordings, days, nowMs);
    if (count == 0) {
        host.inform(RecordingsQuestion{batchTitle(days),
                                       QStringLiteral("没有 ") + QString::number(days) + QStringLiteral(" 天前的录音文件。"),
                                       QStringLiteral("recording-batch-cancel"), QString()});
        co_return RecordingsNotice{};
    }
    const QString operation = QStringLiteral("deleteRecordingsBefore");
    const QString unexpectedMessage = QStringLiteral("批量删除失败，请重试");
    std::shared_ptr<const RecordingsService> service;
    bool confirmed = false;
    try {
        service = m_service;
        QCoro::Task<bool> asking = host.confirm(RecordingsQuestion{
            batchTitle(days),
            QStringLiteral("将删除约 ") + QString::number(count) + QStringLiteral(" 个录音文件，此操作不可撤销。"),
            QStringLiteral("recording-batch-cancel"), QStringLiteral("recording-batch-confirm")});
        confirmed = co_await asking;
    } catch (...) {
        co_return failed(operation, unexpectedFailure(std::current_exception()), unexpectedMessage);
    }
    if (!confirmed)
        co_return RecordingsNotice{};
    setDeletingByAge(true);
    const Result<std::uint32_t> deleted = co_await service->deleteRecordingsBefore(static_cast<std::uint32_t>(days));
    setDeletingByAge(false);
    if (const Fail* failure = deleted.failure())
        co_return failed(operation, *failure, unexpectedMessage);
    const std::uint32_t removed = deleted.success()->value();
    cfInfo(kTag, QStringLiteral("batch deleted ") + QString::number(removed) + QStringLiteral(" recordings before ")
                     + QString::number(days) + QStringLiteral(" days"));
    co_return success(QStringLiteral("已删除 ") + QString::number(removed) + QStringLiteral(" 个录音文件"), true);
}

const ControllerProvider<RecordingsController> recordingsControllerProvider(
    "recordingsControllerProvider",
    [](Ref ref) {
        return std::make_shared<RecordingsController>(ref.read(recordingsServiceProvider));
    });

namespace {
const PerAccountRegistration recordingsControllerReset(PerAccountRank::recordingsController,
                                                       recordingsControllerProvider);
} // namespace

} // namespace cf

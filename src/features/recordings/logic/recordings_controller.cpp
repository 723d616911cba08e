#include "features/recordings/logic/recordings_controller.h"

#include <exception>
#include <utility>

#include <QDateTime>
#include <QFileInfo>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/per_account_providers.h"
#include "core/stats/stats.h"
#include "features/recordings/logic/recording_format.h"
#include "features/recordings/logic/recordings_service.h"
#include "native/api_error.h"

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

// Logs a failed action and says what the user is told: the core's typed
// error with its user message, anything else with a fixed text.
RecordingsNotice failed(const QString& operation, std::exception_ptr thrown, const QString& unexpectedMessage)
{
    try {
        std::rethrow_exception(std::move(thrown));
    } catch (const ApiError& error) {
        cfWarn(kTag, operation + QStringLiteral(" failed: ") + error.code(), thrownText(std::current_exception()));
        const CfException typed = CfException::fromApiError(error);
        // The page names only recordings the core listed, and absolute
        // paths: a request refused as bad means the recording is gone.
        const QString message =
            typed.code() == CfErrorCode::badRequest ? QStringLiteral("录音文件不存在") : typed.userMessage();
        return {RecordingsNotice::Kind::error, message, false};
    } catch (...) {
        cfError(kTag, operation + QStringLiteral(" 未预期异常: ") + thrownText(std::current_exception()));
        return {RecordingsNotice::Kind::error, unexpectedMessage, false};
    }
}

} // namespace

RecordingsController::RecordingsController(std::shared_ptr<const RecordingsService> service)
    : RecordingsController(ServiceSource([service = std::move(service)] { return service; }))
{
}

RecordingsController::RecordingsController(ServiceSource service)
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
    try {
        const std::shared_ptr<const RecordingsService> service = m_service();
        QList<RecordingInfo> recordings = co_await service->listRecordings();
        RecordingsViewState loaded = state();
        loaded.recordings = std::move(recordings);
        loaded.loading = false;
        loaded.loadError.reset();
        setState(std::move(loaded));
    } catch (...) {
        const QString text = thrownText(std::current_exception());
        cfWarn(kTag, QStringLiteral("loadRecordings failed: ") + text, text);
        RecordingsViewState failedLoad = state();
        failedLoad.loading = false;
        failedLoad.loadError = QStringLiteral("加载录音列表失败");
        setState(std::move(failedLoad));
    }
}

QCoro::Task<RecordingsNotice> RecordingsController::exportRecording(RecordingInfo info, RecordingsPickPath pick)
{
    try {
        const std::shared_ptr<const RecordingsService> service = m_service();
        // Named, not a temporary inside the co_await: GCC 12 mishandles those.
        QCoro::Task<std::optional<QString>> picking = pick(RecordingSaveRequest{
            QStringLiteral("导出录音文件"), defaultRecordingFileName(info.meetingId), QStringLiteral("wav")});
        const std::optional<QString> chosen = co_await picking;
        if (!chosen || chosen->isEmpty())
            co_return RecordingsNotice{};
        const QString path = QFileInfo(*chosen).absoluteFilePath();
        setBusy(info.meetingId, true);
        try {
            co_await service->exportRecording(info.meetingId, path);
        } catch (...) {
            setBusy(info.meetingId, false);
            throw;
        }
        setBusy(info.meetingId, false);
        cfInfo(kTag, QStringLiteral("exported recording to ") + path);
        Stats::logCount(QStringLiteral("exported"), {{QStringLiteral("target"), QStringLiteral("recording")}});
        co_return success(QStringLiteral("已导出到 ") + truncatePath(path), false);
    } catch (...) {
        co_return failed(QStringLiteral("exportRecording"), std::current_exception(), QStringLiteral("导出失败，请重试"));
    }
}

QCoro::Task<RecordingsNotice> RecordingsController::deleteRecording(RecordingInfo info, RecordingsConfirm confirm)
{
    try {
        const std::shared_ptr<const RecordingsService> service = m_service();
        QCoro::Task<bool> asking = confirm(RecordingsQuestion{
            QStringLiteral("删除录音"),
            QStringLiteral("确定删除 \"") + recordingLabel(info) + QStringLiteral("\" 的录音文件？\n此操作不可撤销。"),
            QStringLiteral("recording-delete-cancel"), QStringLiteral("recording-delete-confirm")});
        if (!co_await asking)
            co_return RecordingsNotice{};
        setBusy(info.meetingId, true);
        try {
            co_await service->deleteRecording(info.meetingId);
        } catch (...) {
            setBusy(info.meetingId, false);
            throw;
        }
        setBusy(info.meetingId, false);
        cfInfo(kTag, QStringLiteral("deleted recording: ") + info.meetingId);
        Stats::log(QStringLiteral("recording_deleted"));
        co_return success(QStringLiteral("录音已删除"), true);
    } catch (...) {
        co_return failed(QStringLiteral("deleteRecording"), std::current_exception(), QStringLiteral("删除失败，请重试"));
    }
}

QCoro::Task<RecordingsNotice> RecordingsController::deleteRecordingsBefore(int days, RecordingsConfirm confirm,
                                                                          RecordingsInform inform)
{
    return deleteRecordingsBefore(days, QDateTime::currentMSecsSinceEpoch(), std::move(confirm), std::move(inform));
}

QCoro::Task<RecordingsNotice> RecordingsController::deleteRecordingsBefore(int days, std::int64_t nowMs,
                                                                          RecordingsConfirm confirm,
                                                                          RecordingsInform inform)
{
    const int count = countRecordingsOlderThan(state().recordings, days, nowMs);
    if (count == 0) {
        inform(RecordingsQuestion{batchTitle(days),
                                  QStringLiteral("没有 ") + QString::number(days) + QStringLiteral(" 天前的录音文件。"),
                                  QStringLiteral("recording-batch-cancel"), QString()});
        co_return RecordingsNotice{};
    }
    try {
        const std::shared_ptr<const RecordingsService> service = m_service();
        QCoro::Task<bool> asking = confirm(RecordingsQuestion{
            batchTitle(days),
            QStringLiteral("将删除约 ") + QString::number(count) + QStringLiteral(" 个录音文件，此操作不可撤销。"),
            QStringLiteral("recording-batch-cancel"), QStringLiteral("recording-batch-confirm")});
        if (!co_await asking)
            co_return RecordingsNotice{};
        setDeletingByAge(true);
        std::uint32_t deleted = 0;
        try {
            deleted = co_await service->deleteRecordingsBefore(static_cast<std::uint32_t>(days));
        } catch (...) {
            setDeletingByAge(false);
            throw;
        }
        setDeletingByAge(false);
        cfInfo(kTag, QStringLiteral("batch deleted ") + QString::number(deleted) + QStringLiteral(" recordings before ")
                         + QString::number(days) + QStringLiteral(" days"));
        co_return success(QStringLiteral("已删除 ") + QString::number(deleted) + QStringLiteral(" 个录音文件"), true);
    } catch (...) {
        co_return failed(QStringLiteral("deleteRecordingsBefore"), std::current_exception(),
                         QStringLiteral("批量删除失败，请重试"));
    }
}

const ControllerProvider<RecordingsController> recordingsControllerProvider(
    "recordingsControllerProvider",
    [](Ref ref) {
        return std::make_shared<RecordingsController>(
            RecordingsController::ServiceSource([ref] { return ref.read(recordingsServiceProvider); }));
    });

namespace {
const PerAccountRegistration recordingsControllerReset(PerAccountRank::recordingsController,
                                                       recordingsControllerProvider);
} // namespace

} // namespace cf

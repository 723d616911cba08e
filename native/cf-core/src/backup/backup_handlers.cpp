#include "backup/backup_area.h"

#include <thread>

#include "backup/backup_crypto.h"
#include "backup/backup_error.h"
#include "backup/backup_export.h"
#include "backup/backup_import.h"
#include "backup/staged_restore.h"
#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "common/partial_file.h"
#include "common/text_limits.h"

namespace cfcore {

namespace {

// A failure found before the stream has begun answers the call itself with
// its code, so the application can tell the user what it was; the stream
// still carries the failure and its end.
template <typename R>
void refuseStream(Call<R>& call, StreamSink<BackupProgressEvent>& sink, const char* code, const std::string& message,
                  const std::string& logText)
{
    call.error(code, message);
    sink.fail(logText);
    sink.end();
}

} // namespace

// Runs on the worker: the target file and the snapshot there, the
// encryption on a thread of its own so the worker stays free for other
// calls meanwhile.
void BackupArea::backupExport(Call<void> call, BackupExportArgs args)
{
    StreamSink<BackupProgressEvent> sink = args.sink;
    SecretText password(args.password);
    if (!m_context.isOpen())
        return refuseStream(call, sink, wireCode(CoreErrorCode::internalError), "核心尚未初始化", "导出失败：核心尚未初始化");
    // Written into the file's readable header; refused before the file is made.
    if (utf8CodePoints(args.phoneMasked) > kMaxBackupLabelCodePoints)
        return refuseStream(call, sink, wireCode(CoreErrorCode::contentTooLong), "账号标识不能超过 50 字", "导出失败：账号标识过长");
    std::shared_ptr<PartialFile> target;
    try {
        target = openBackupTarget(args.filePath, partialFileRecordsOf(m_context.dataRoot()));
    } catch (const BackupError& e) {
        return refuseStream(call, sink, e.code(), e.what(), "导出失败：" + e.logText());
    } catch (const std::exception& e) {
        return refuseStream(call, sink, wireCode(CoreErrorCode::internalError), failureText("导出失败：", e),
                            std::string("导出失败：") + e.what());
    }
    call.ok();
    auto job = std::make_shared<BackupJobScope>();
    sink.add({"snapshot", 0, 0, ""});
    auto snapshot = std::make_shared<ExportSnapshot>();
    try {
        *snapshot = takeExportSnapshot(m_context.database(), m_context.accountFolder(), m_context.recordingMeetingId());
    } catch (const std::exception& e) {
        sink.fail(failureText("生成数据库快照失败：", e));
        sink.end();
        return;
    }
    BackupLabel label{userIdOfAccountFolder(m_context.accountFolder()), args.phoneMasked, m_context.nowMs()};
    std::thread([sink, snapshot, job, target, label = std::move(label), password = std::move(password)]() mutable {
        try {
            const BackupReport report = writeBackupFile(*snapshot, *target, password.view(), label,
                                                        KdfParams::moderate(),
                                                        [&sink](const BackupProgressEvent& event) { sink.add(event); });
            sink.add({"done", 0, 0, backupDoneMessage(report)});
        } catch (const BackupError& e) {
            sink.fail("导出失败：" + e.logText());
        } catch (const std::exception& e) {
            sink.fail(failureText("导出失败：", e));
        }
        target.reset();
        snapshot.reset();
        job.reset();
        sink.end();
    }).detach();
}

void BackupArea::backupPreview(Call<BackupPreviewInfo> call, BackupPreviewArgs args)
{
    const std::uint64_t ticket = ++m_latestPreview;
    // Deriving the key and reading the file through take a while: not on
    // the worker.
    std::thread([call, ticket, &latest = m_latestPreview, &running = m_previewRunning, path = args.filePath,
                 password = SecretText(args.password)]() mutable {
        const std::function<bool()> superseded = [&latest, ticket] { return latest.load() != ticket; };
        std::lock_guard lock(running);
        try {
            call.ok(readBackupPreview(path, password.view(), superseded));
        } catch (const BackupError& e) {
            call.error(e.code(), e.failure() == BackupFailure::failed ? e.logText() : std::string(e.what()));
        } catch (const std::exception& e) {
            call.error(CoreErrorCode::internalError, std::string("读取备份文件失败：") + e.what());
        }
    }).detach();
}

void BackupArea::backupImport(Call<BackupImportResult> call, BackupImportArgs args)
{
    StreamSink<BackupProgressEvent> sink = args.sink;
    SecretText password(args.password);
    if (!m_context.isOpen())
        return refuseStream(call, sink, wireCode(CoreErrorCode::internalError), "核心尚未初始化", "导入失败：核心尚未初始化");
    if (m_context.isRecording())
        return refuseStream(call, sink, wireCode(CoreErrorCode::asrSessionBusy), "会议录制中，无法恢复备份，请先结束会议",
                            "导入失败：会议录制中，无法恢复备份，请先结束会议");
    if (m_importRunning.exchange(true))
        return refuseStream(call, sink, wireCode(CoreErrorCode::internalError), "已有备份恢复正在进行", "导入失败：已有备份恢复正在进行");

    auto job = std::make_shared<BackupJobScope>();
    std::thread([call, sink, job, password = std::move(password), path = args.filePath,
                 folder = m_context.accountFolder(), &running = m_importRunning]() mutable {
        try {
            stageBackup(path, password.view(), folder, [&sink](const BackupProgressEvent& event) { sink.add(event); },
                        [&call](const BackupImportResult& result) { call.ok(result); });
            sink.add({"done", 0, 0, "恢复完成，重启应用后生效"});
        } catch (const BackupError& e) {
            // Until the password is known to be right the call is still
            // open: the file's own failure keeps its code.
            if (!call.answered())
                call.error(e.code(), e.failure() == BackupFailure::failed ? e.logText() : std::string(e.what()));
            sink.fail("导入失败：" + e.logText());
        } catch (const std::exception& e) {
            if (!call.answered())
                call.error(CoreErrorCode::internalError, std::string("导入失败：") + e.what());
            sink.fail(std::string("导入失败：") + e.what());
        }
        job.reset();
        running = false;
        sink.end();
    }).detach();
}

} // namespace cfcore

#include "backup/backup_area.h"

#include <thread>

#include "backup/backup_crypto.h"
#include "backup/backup_error.h"
#include "backup/backup_export.h"
#include "backup/backup_import.h"
#include "backup/staged_restore.h"
#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "common/database.h"
#include "common/partial_file.h"
#include "common/text_limits.h"

namespace cfcore {

namespace {

constexpr const char* kNotOpen = "核心尚未初始化";

// What a progress stream is told of a failure: the user's own words where
// the failure has them (a declared text, a full disk, a damaged store), so
// that the application can show them, else what the core says after
// `context`, which only the log reads.
std::string streamFailureText(const std::string& context, const std::exception& failure)
{
    if (isDeclaredUserText(failure.what()))
        return failure.what();
    return failureText(context, failure);
}

// Runs what may still refuse a backup call before its stream begins: a
// failure answers the call with its code, so the application can tell the
// user what it was; the stream still carries it (for the log) and ends.
template <typename R, typename Body>
bool startOrRefuse(Call<R>& call, StreamSink<BackupProgressEvent>& sink, const std::string& context, Body&& body)
{
    std::string refused;
    answerOrFail(call, [&](Call<R>& c) {
        try {
            body(c);
        } catch (const std::exception& e) {
            refused = context + e.what();
            throw;
        }
    });
    if (refused.empty())
        return true;
    sink.fail(refused);
    sink.end();
    return false;
}

} // namespace

// Runs on the worker: the target file and the snapshot there, the
// encryption on a thread of its own so the worker stays free for other
// calls meanwhile.
void BackupArea::backupExport(Call<void> call, BackupExportArgs args)
{
    StreamSink<BackupProgressEvent> sink = args.sink;
    SecretText password(args.password);
    std::shared_ptr<PartialFile> target;
    const bool started = startOrRefuse(call, sink, "导出失败：", [&](Call<void>& c) {
        if (!m_context.isOpen())
            throw CoreError(CoreErrorCode::internalError, kNotOpen);
        // Written into the file's readable header; refused before the file is made.
        if (utf8CodePoints(args.phoneMasked) > kMaxBackupLabelCodePoints)
            throw CoreError(CoreErrorCode::contentTooLong, "账号标识不能超过 50 字");
        target = openBackupTarget(args.filePath, partialFileRecordsOf(m_context.dataRoot()));
        c.ok();
    });
    if (!started)
        return;
    auto job = std::make_shared<BackupJobScope>();
    sink.add({"snapshot", 0, 0, ""});
    auto snapshot = std::make_shared<ExportSnapshot>();
    try {
        *snapshot = takeExportSnapshot(m_context.database(), m_context.accountFolder(), m_context.recordingMeetingId());
    } catch (const std::exception& e) {
        sink.fail(streamFailureText("生成数据库快照失败：", e));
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
        } catch (const std::exception& e) {
            sink.fail(streamFailureText("导出失败：", e));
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
        answerOrFail(call, [&](Call<BackupPreviewInfo>& c) { c.ok(readBackupPreview(path, password.view(), superseded)); });
    }).detach();
}

void BackupArea::backupImport(Call<BackupImportResult> call, BackupImportArgs args)
{
    StreamSink<BackupProgressEvent> sink = args.sink;
    SecretText password(args.password);
    const bool started = startOrRefuse(call, sink, "导入失败：", [&](Call<BackupImportResult>&) {
        if (!m_context.isOpen())
            throw CoreError(CoreErrorCode::internalError, kNotOpen);
        if (m_context.isRecording())
            throw CoreError(CoreErrorCode::asrSessionBusy, "会议录制中，无法恢复备份，请先结束会议");
        if (m_importRunning.exchange(true))
            throw CoreError(CoreErrorCode::internalError, "已有备份恢复正在进行");
    });
    if (!started)
        return;

    auto job = std::make_shared<BackupJobScope>();
    std::thread([call, sink, job, password = std::move(password), path = args.filePath,
                 folder = m_context.accountFolder(), &running = m_importRunning]() mutable {
        try {
            stageBackup(path, password.view(), folder, [&sink](const BackupProgressEvent& event) { sink.add(event); },
                        [&call](const BackupImportResult& result) { call.ok(result); });
            sink.add({"done", 0, 0, "恢复完成，重启应用后生效"});
        } catch (const std::exception& e) {
            // Until the password is known to be right the call is still
            // open: the file's own failure keeps its code.
            if (!call.answered())
                answerFailure(call, e);
            sink.fail(streamFailureText("导入失败：", e));
        }
        job.reset();
        running = false;
        sink.end();
    }).detach();
}

} // namespace cfcore

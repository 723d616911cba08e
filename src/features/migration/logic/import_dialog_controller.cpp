/*
 * Drives the import dialog through its pick, preview, running and done steps. chooseFile and
 * editPassword fill the pick step. check awaits the core's preview through the run controller and
 * moves to the preview step on success. confirm starts the restore, and the BackupRunHost
 * callbacks report its progress, failure and end. The done step is left only through restart or
 * exitApplication, which call the functions from ImportDialogServices. Each change copies state(),
 * edits the copy and passes it to setState.
 */
#include "features/migration/logic/import_dialog_controller.h"

#include <utility>

#include <QPointer>

#include "core/errors/cf_exception.h"
#include "features/migration/logic/backup_service.h"
#include "features/migration/logic/import_dialog_host.h"
#include "platform/state/provider_container.h"

namespace cf {

QList<PreviewRow> ImportDialogViewState::shownPreviewRows() const
{
    // Without a checked file, the rows come from a default-constructed BackupPreviewInfo.
    return previewRows(previewInfo.value_or(BackupPreviewInfo{}));
}

QString ImportDialogViewState::restoredText() const
{
    // Without a preview the count is 0; a preview with meetingCount 12 gives "已恢复 12 个会议".
    const quint64 count = previewInfo ? previewInfo->meetingCount : 0;
    return QStringLiteral("已恢复 ") + QString::number(count) + QStringLiteral(" 个会议");
}

ImportDialogServices composeImportDialogServices(ProviderContainer& container)
{
    return {container.read(backupServiceProvider), container.read(appRestartProvider),
            container.read(appExitProvider)};
}

ImportDialogController::ImportDialogController(ImportDialogServices services, ImportDialogHost& host)
    : StateController(ImportDialogViewState{})
    , m_services(std::move(services))
    , m_host(host)
    , m_run(m_services.backup, static_cast<BackupRunHost&>(*this))
{
}

ImportDialogController::~ImportDialogController() = default;

void ImportDialogController::editPassword(const QString& text)
{
    m_password = text;
    ImportDialogViewState next = state();
    // An import asks for no confirmation, so only the length is checked.
    next.passwordLongEnough = isBackupPasswordLongEnough(text);
    setState(std::move(next));
}

void ImportDialogController::toggleObscure()
{
    ImportDialogViewState next = state();
    next.obscure = !next.obscure;
    setState(std::move(next));
}

QCoro::Task<void> ImportDialogController::chooseFile()
{
    // While a check runs, no other file may be picked, so the preview always matches the file
    // shown.
    if (m_closed || state().step != ImportStep::pick || state().checking)
        co_return;
    const QPointer<ImportDialogController> self(this);
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<std::optional<QString>> opening = m_host.chooseBackupFile(QStringLiteral("选择备份文件"));
    const std::optional<QString> path = co_await opening;
    // A cancelled dialog (no path) keeps the earlier file, and a path that arrives after the
    // dialog left the pick step is dropped.
    if (!self || m_closed || !path || state().step != ImportStep::pick)
        co_return;
    ImportDialogViewState next = state();
    next.filePath = *path;
    setState(std::move(next));
}

QCoro::Task<void> ImportDialogController::check()
{
    if (m_closed || state().step != ImportStep::pick || !state().canCheck())
        co_return;
    ImportDialogViewState checking = state();
    checking.checking = true;
    // The error of the previous attempt is cleared when a new check starts.
    checking.errorText.reset();
    setState(std::move(checking));
    const QPointer<ImportDialogController> self(this);
    // canCheck required filePath, so the dereference holds.
    QCoro::Task<Result<BackupPreviewInfo>> previewing = m_run.preview(*state().filePath, m_password);
    const Result<BackupPreviewInfo> result = co_await previewing;
    // The core's preview cannot be called off; a closed dialog drops it.
    if (!self || m_closed)
        co_return;
    ImportDialogViewState next = state();
    next.checking = false;
    // On success the preview is stored and the dialog moves on; on failure it stays at the pick
    // step and shows the exception's user message.
    result.fold(
        [&next](const BackupPreviewInfo& info) {
            next.previewInfo = info;
            next.step = ImportStep::preview;
        },
        [&next](const CfException& error) { next.errorText = error.userMessage(); });
    setState(std::move(next));
}

void ImportDialogController::back()
{
    // The preview info is kept here; the next check overwrites it.
    if (state().step != ImportStep::preview)
        return;
    ImportDialogViewState next = state();
    next.step = ImportStep::pick;
    setState(std::move(next));
}

void ImportDialogController::confirm()
{
    if (m_closed || state().step != ImportStep::preview || !state().filePath)
        return;
    ImportDialogViewState next = state();
    // The progress is reset because a failed restore returns to the pick step and may be run
    // again.
    next.step = ImportStep::running;
    next.progressText = QStringLiteral("准备中…");
    next.progress = 0;
    setState(std::move(next));
    m_run.runImport(*state().filePath, m_password);
}

QCoro::Task<void> ImportDialogController::restart()
{
    if (m_closed || state().step != ImportStep::done || !state().canRestart())
        co_return;
    ImportDialogViewState restarting = state();
    restarting.restarting = true;
    setState(std::move(restarting));
    const QPointer<ImportDialogController> self(this);
    // The function is copied into this frame so the callable stays alive for the whole await.
    const AppRestartFunction restartApp = m_services.restart;
    QCoro::Task<bool> starting = restartApp();
    const bool started = co_await starting;
    // After a successful start, restarting stays set, which keeps both the restart and the exit
    // disabled.
    if (started || !self)
        co_return;
    ImportDialogViewState next = state();
    next.restarting = false;
    // restartFailed disables restart for good, while canExit becomes true again, so exit stays
    // open.
    next.restartFailed = true;
    setState(std::move(next));
}

QCoro::Task<void> ImportDialogController::exitApplication()
{
    if (m_closed || state().step != ImportStep::done || !state().canExit())
        co_return;
    ImportDialogViewState exiting = state();
    exiting.exiting = true;
    // exiting is never cleared, so both buttons stay disabled from now on.
    setState(std::move(exiting));
    const AppExitFunction exitApp = m_services.exit;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<void> ending = exitApp();
    co_await ending;
}

void ImportDialogController::closed()
{
    m_closed = true;
}

void ImportDialogController::progressed(const BackupProgressView& view)
{
    if (m_closed || state().step != ImportStep::running)
        return;
    ImportDialogViewState next = state();
    next.progressText = view.text;
    next.progress = view.fraction;
    setState(std::move(next));
}

void ImportDialogController::failed(const QString& text)
{
    if (m_closed)
        return;
    ImportDialogViewState next = state();
    // The file, the password and the preview info are kept, so the user may check and confirm
    // again.
    next.step = ImportStep::pick;
    next.errorText = text;
    setState(std::move(next));
}

void ImportDialogController::finished()
{
    // After an error the dialog has left the running step already.
    if (m_closed || state().step != ImportStep::running)
        return;
    ImportDialogViewState next = state();
    // The done step makes busy() true, so the dialog can now be left only by a restart or an exit.
    next.step = ImportStep::done;
    setState(std::move(next));
}

} // namespace cf

/*
 * Drives the export dialog's state. Password edits recompute the two validity flags. start asks
 * the host for a save path, suggesting a file name dated from the clock. runExport moves to the
 * running step and hands the path, the password and the current account's label to a
 * BackupRunController. That controller calls back through the private BackupRunHost methods, which
 * update the progress, return to the password step on a failure or move to the done step on the
 * stream's end.
 */
#include "features/migration/logic/export_dialog_controller.h"

#include <utility>

#include <QPointer>

#include "core/providers/core_providers.h"
#include "features/migration/logic/backup_rules.h"
#include "features/migration/logic/backup_service.h"
#include "features/migration/logic/export_dialog_host.h"
#include "platform/state/provider_container.h"

namespace cf {

ExportDialogServices composeExportDialogServices(ProviderContainer& container)
{
    return {container.read(backupServiceProvider), container.read(accountsStoreProvider)};
}

ExportDialogController::ExportDialogController(ExportDialogServices services, ExportDialogHost& host,
                                               std::unique_ptr<Clock> clock)
    : StateController(ExportDialogViewState{})
    , m_services(std::move(services))
    , m_host(host)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
    , m_run(m_services.backup, static_cast<BackupRunHost&>(*this))
{
}

ExportDialogController::~ExportDialogController() = default;

void ExportDialogController::editPassword(const QString& text)
{
    m_password = text;
    publishPasswords();
}

void ExportDialogController::editConfirmation(const QString& text)
{
    m_confirmation = text;
    publishPasswords();
}

void ExportDialogController::publishPasswords()
{
    ExportDialogViewState next = state();
    // Both flags are computed from the same pair, so they always describe the same two texts.
    next.passwordsValid = isExportPasswordValid(m_password, m_confirmation);
    next.passwordsDiffer = exportPasswordsDiffer(m_password, m_confirmation);
    setState(std::move(next));
}

void ExportDialogController::toggleObscure()
{
    ExportDialogViewState next = state();
    next.obscure = !next.obscure;
    setState(std::move(next));
}

QCoro::Task<void> ExportDialogController::start()
{
    // A second press while the save dialog is open is refused, because canStart is false while
    // picking is set.
    if (m_closed || state().step != ExportStep::password || !state().canStart())
        co_return;
    // One save dialog at a time.
    ExportDialogViewState picking = state();
    picking.picking = true;
    setState(std::move(picking));
    // The QPointer lets the resumed coroutine tell whether the controller was destroyed while the
    // save dialog was open.
    const QPointer<ExportDialogController> self(this);
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<std::optional<QString>> choosing = m_host.chooseSavePath(
        QStringLiteral("选择备份文件保存位置"), defaultBackupFileName(m_clock->now().date()));
    const std::optional<QString> path = co_await choosing;
    // A destroyed or closed controller returns here without touching its state.
    if (!self || m_closed)
        co_return;
    if (path) {
        runExport(*path);
        co_return;
    }
    // A cancelled save dialog only clears picking, which re-enables the start button.
    ExportDialogViewState cancelled = state();
    cancelled.picking = false;
    setState(std::move(cancelled));
}

void ExportDialogController::runExport(const QString& path)
{
    ExportDialogViewState next = state();
    next.picking = false;
    next.step = ExportStep::running;
    next.savedPath = path;
    next.progressText = QStringLiteral("准备中…");
    next.progress = 0;
    // The previous run's notice is cleared, so a repeated export does not show a stale one.
    next.doneNotice.reset();
    setState(std::move(next));
    // Without a current account the label is empty and is passed on as it stands.
    const QString label = currentAccountLabel(*m_services.accounts);
    m_run.runExport(path, m_password, label);
}

void ExportDialogController::closed()
{
    m_closed = true;
}

void ExportDialogController::progressed(const BackupProgressView& view)
{
    // Events outside the running step are dropped, for example any that arrive after a failure has
    // returned the dialog to the passwords.
    if (m_closed || state().step != ExportStep::running)
        return;
    ExportDialogViewState next = state();
    next.progressText = view.text;
    next.progress = view.fraction;
    // The notice is copied only when present, so a later view without one does not clear it.
    if (view.notice)
        next.doneNotice = view.notice;
    setState(std::move(next));
}

void ExportDialogController::failed(const QString& text)
{
    if (m_closed)
        return;
    ExportDialogViewState next = state();
    // The passwords stay in m_password, so start may be pressed again right away.
    next.step = ExportStep::password;
    next.errorText = text;
    setState(std::move(next));
}

void ExportDialogController::finished()
{
    // After an error the dialog has left the running step already.
    if (m_closed || state().step != ExportStep::running)
        return;
    ExportDialogViewState next = state();
    next.step = ExportStep::done;
    setState(std::move(next));
}

} // namespace cf

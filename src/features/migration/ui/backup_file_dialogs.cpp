/*
 * Shows Qt file dialogs for saving or opening a ".cfb" backup, each as a coroutine, and registers
 * the pair under backupFileDialogsProvider. Both paths go through chosenPath, which opens the
 * dialog, waits for finished, reads the selection and schedules the dialog's deletion. A completed
 * save also passes its path to rememberSaveFolder.
 */
#include "features/migration/ui/backup_file_dialogs.h"

#include <QFileDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include "core/app_paths.h"
#include "ui/widgets/app_file_dialog.h"

namespace cf {

namespace {

const QString kBackupFilter = QStringLiteral("Confera 备份 (*.cfb)");

QFileDialog* backupFileDialog(QWidget* parent, const QString& title)
{
    auto* dialog = new QFileDialog(parent, title, QString(), kBackupFilter);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (isTestMode())
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    return dialog;
}

// The dialog is deleted here, after its answer was read: QCoro hands the
// finished signal over queued, which a dialog deleted on close would drop.
QCoro::Task<std::optional<QString>> chosenPath(QFileDialog* dialog)
{
    // The guard turns null if the dialog is destroyed while the coroutine waits, for example
    // together with its parent. The answer then counts as cancelled.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<int> finishing = qCoro(dialog, &QFileDialog::finished);
    const int result = co_await finishing;
    if (!guard)
        co_return std::nullopt;
    // deleteLater defers the deletion, so selectedFiles below still reads a live dialog.
    guard->deleteLater();
    const QStringList files = guard->selectedFiles();
    // A rejected dialog and an accepted one with no selection both give nothing. Otherwise only
    // the first selected file is returned.
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.constFirst();
}

QCoro::Task<std::optional<QString>> saveBackupFile(QWidget* parent, QString title, QString defaultName)
{
    QFileDialog* dialog = backupFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("cfb"));
    startSaveDialog(dialog, defaultName);
    QCoro::Task<std::optional<QString>> choosing = chosenPath(dialog);
    std::optional<QString> path = co_await choosing;
    // Only a chosen path reaches rememberSaveFolder. A cancel leaves it untouched.
    if (path)
        rememberSaveFolder(*path);
    co_return path;
}

QCoro::Task<std::optional<QString>> openBackupFile(QWidget* parent, QString title)
{
    QFileDialog* dialog = backupFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile replaces the AnyFile mode set in backupFileDialog, so opening accepts only a
    // file that exists.
    dialog->setFileMode(QFileDialog::ExistingFile);
    QCoro::Task<std::optional<QString>> choosing = chosenPath(dialog);
    co_return co_await choosing;
}

} // namespace

BackupFileDialogs BackupFileDialogs::real()
{
    return {saveBackupFile, openBackupFile};
}

const Provider<BackupFileDialogs> backupFileDialogsProvider("backupFileDialogsProvider",
                                                            [](Ref) { return BackupFileDialogs::real(); });

} // namespace cf

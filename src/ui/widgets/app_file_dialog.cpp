/*
 * Runs a QFileDialog as a coroutine and keeps the folder last saved to for the rest of the run.
 * runFileDialog wires the dialog's signals to a shared PickState: filesSelected fills in the
 * paths, and finished or destroyed settles the state once. Settling queues the waiting coroutine's
 * resume on the application object. PickAwaiter reads that state to decide whether to suspend and
 * what to return. rememberSaveFolder writes lastSaveFolder, and saveDialogStartFolder reads it.
 */
#include "ui/widgets/app_file_dialog.h"

#include <coroutine>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace cf {

namespace {

// A function-local static: empty until the first save, then kept for the whole process but not
// across runs.
QString& lastSaveFolder()
{
    static QString folder;
    return folder;
}

// settled guards the single resume, paths collects the accepted paths, and waiter holds the
// suspended coroutine (empty until await_suspend).
struct PickState {
    bool settled = false;
    QStringList paths;
    std::coroutine_handle<> waiter;
};

// Both finished and destroyed call this; the flag turns the second call into a no-op.
void settle(const std::shared_ptr<PickState>& state)
{
    if (state->settled)
        return;
    state->settled = true;
    // state is captured by shared_ptr, so it outlives the dialog. The queued call resumes the
    // coroutine only after the current signal handling has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state] {
            if (state->waiter)
                std::exchange(state->waiter, {}).resume();
        },
        Qt::QueuedConnection);
}

class PickAwaiter final {
public:
    explicit PickAwaiter(std::shared_ptr<PickState> state)
        : m_state(std::move(state))
    {
    }
    // If the dialog settled before the co_await, the coroutine does not suspend at all.
    bool await_ready() const noexcept { return m_state->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    // A copy of the paths, empty if filesSelected never fired, as on cancel.
    QStringList await_resume() const { return m_state->paths; }

private:
    std::shared_ptr<PickState> m_state;
};

} // namespace

QCoro::Task<QStringList> runFileDialog(QFileDialog* dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
    // With WA_DeleteOnClose the dialog deletes itself once closed, and its destroyed signal then
    // settles too.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto state = std::make_shared<PickState>();
    const bool saving = dialog->acceptMode() == QFileDialog::AcceptSave;
    // Empty strings are dropped. In save mode, the first path's folder is remembered for the next
    // save dialog.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [state, saving](const QStringList& paths) {
        for (const QString& path : paths) {
            if (!path.isEmpty())
                state->paths.append(path);
        }
        if (saving && !state->paths.isEmpty())
            rememberSaveFolder(state->paths.constFirst());
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [state] { settle(state); });
    // This connection has no context object, so it still fires while the dialog is being
    // destroyed. That covers a dialog that goes away without emitting finished.
    QObject::connect(dialog, &QObject::destroyed, [state] { settle(state); });
    // open() returns at once; the coroutine then waits on the awaiter.
    dialog->open();
    // Named before the co_await: see src/platform/async/README.md.
    PickAwaiter picked(state);
    co_return co_await picked;
}

// If the remembered folder has been deleted since, the check falls through to documents, then to
// home.
QString saveDialogStartFolder()
{
    const QString& last = lastSaveFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void rememberSaveFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    // For example, "/tmp/a/report.txt" gives "/tmp/a". It is stored only if it still exists as a
    // directory.
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        lastSaveFolder() = folder;
}

void startSaveDialog(QFileDialog* dialog, const QString& suggestedName)
{
    dialog->setDirectory(saveDialogStartFolder());
    dialog->selectFile(suggestedName);
}

} // namespace cf

#include "features/meeting/ui/material_file_picker.h"

#include <coroutine>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QFileDialog>

namespace cf {

namespace {

struct PickState {
    bool settled = false;
    QStringList paths;
    std::coroutine_handle<> waiter;
};

// Resumes the waiter on a later turn of the event loop, never inside the
// dialog's own close or destruction.
void settle(const std::shared_ptr<PickState>& state)
{
    if (state->settled)
        return;
    state->settled = true;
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
    bool await_ready() const noexcept { return m_state->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    QStringList await_resume() const { return m_state->paths; }

private:
    std::shared_ptr<PickState> m_state;
};

} // namespace

QCoro::Task<QStringList> pickMaterialFilesWithDialog(QWidget* context)
{
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("选择文件"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto state = std::make_shared<PickState>();
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [state](const QStringList& paths) {
        for (const QString& path : paths) {
            if (!path.isEmpty())
                state->paths.append(path);
        }
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [state] { settle(state); });
    QObject::connect(dialog, &QObject::destroyed, [state] { settle(state); });
    dialog->open();
    co_return co_await PickAwaiter(state);
}

const Provider<MaterialFilePicker> materialFilePickerProvider(
    "materialFilePickerProvider", [](Ref) -> MaterialFilePicker { return pickMaterialFilesWithDialog; });

QString extractFileName(const QString& path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normalised.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    return normalised.mid(slash + 1);
}

} // namespace cf

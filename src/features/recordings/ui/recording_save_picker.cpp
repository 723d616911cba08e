#include "features/recordings/ui/recording_save_picker.h"

#include <coroutine>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>

namespace cf {

namespace {

struct PickState {
    bool settled = false;
    std::optional<QString> path;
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
    std::optional<QString> await_resume() const { return m_state->path; }

private:
    std::shared_ptr<PickState> m_state;
};

} // namespace

QCoro::Task<std::optional<QString>> pickSavePathWithDialog(QWidget* context, RecordingSaveRequest request)
{
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(request.extension);
    dialog->setNameFilter(QStringLiteral("*.") + request.extension);
    dialog->selectFile(request.suggestedName);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto state = std::make_shared<PickState>();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [state](const QString& path) {
        if (!path.isEmpty())
            state->path = path;
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [state] { settle(state); });
    QObject::connect(dialog, &QObject::destroyed, [state] { settle(state); });
    dialog->open();
    co_return co_await PickAwaiter(state);
}

const Provider<RecordingSavePicker> recordingSavePickerProvider(
    "recordingSavePickerProvider", [](Ref) -> RecordingSavePicker { return pickSavePathWithDialog; });

} // namespace cf

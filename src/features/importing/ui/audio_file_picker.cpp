#include "features/importing/ui/audio_file_picker.h"

#include <coroutine>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "features/importing/logic/import_media_files.h"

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

QCoro::Task<std::optional<PickedMediaFile>> pickAudioFileWithDialog(QWidget* context)
{
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("选择音视频文件"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(mediaFileDialogFilter());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto state = std::make_shared<PickState>();
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [state](const QStringList& paths) {
        if (!paths.isEmpty())
            state->path = paths.first();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [state] { settle(state); });
    QObject::connect(dialog, &QObject::destroyed, [state] { settle(state); });
    dialog->open();
    const std::optional<QString> path = co_await PickAwaiter(state);
    if (!path)
        co_return std::nullopt;
    const QFileInfo info(*path);
    if (path->isEmpty())
        co_return PickedMediaFile{info.fileName(), std::nullopt, 0};
    co_return PickedMediaFile{info.fileName(), *path, info.size()};
}

const Provider<AudioFilePicker> audioFilePickerProvider(
    "audioFilePickerProvider", [](Ref) -> AudioFilePicker { return pickAudioFileWithDialog; });

} // namespace cf

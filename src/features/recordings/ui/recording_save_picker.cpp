/*
 * Shows a save-as file dialog for a recording request and returns the chosen path, or no value on
 * cancel, through a coroutine. It also registers that function as the picker the provider
 * container hands out.
 */
#include "features/recordings/ui/recording_save_picker.h"

#include <QFileDialog>

#include "ui/widgets/app_file_dialog.h"

namespace cf {

QCoro::Task<std::optional<QString>> pickSavePathWithDialog(QWidget* context, RecordingSaveRequest request)
{
    // The dialog's parent is the top-level window of `context`, or none when `context` is null.
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // With a default suffix, QFileDialog adds the extension to a name typed without one.
    dialog->setDefaultSuffix(request.extension);
    dialog->setNameFilter(QStringLiteral("*.") + request.extension);
    startSaveDialog(dialog, request.suggestedName);
    const QStringList paths = co_await runFileDialog(dialog);
    // An empty list means the dialog was cancelled; otherwise only the first path is used.
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

const Provider<RecordingSavePicker> recordingSavePickerProvider(
    "recordingSavePickerProvider", [](Ref) -> RecordingSavePicker { return pickSavePathWithDialog; });

} // namespace cf

/*
 * Shows an open-file dialog for one existing media file, turns the chosen path into a
 * PickedMediaFile, and makes that function the container's default picker.
 */
#include "features/importing/ui/audio_file_picker.h"

#include <QFileDialog>
#include <QFileInfo>

#include "features/importing/logic/import_media_files.h"
#include "ui/widgets/app_file_dialog.h"

namespace cf {

QCoro::Task<std::optional<PickedMediaFile>> pickAudioFileWithDialog(QWidget* context)
{
    // With a context the dialog sits over its top-level window; a null context leaves the dialog
    // without a parent.
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("选择音视频文件"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(mediaFileDialogFilter());
    const QStringList paths = co_await runFileDialog(dialog);
    // An empty path list is taken as a cancel and yields no file.
    if (paths.isEmpty())
        co_return std::nullopt;
    const QFileInfo info(paths.first());
    co_return PickedMediaFile{info.fileName(), paths.first(), info.size()};
}

// The provider ignores its Ref and hands out the dialog-based function.
const Provider<AudioFilePicker> audioFilePickerProvider(
    "audioFilePickerProvider", [](Ref) -> AudioFilePicker { return pickAudioFileWithDialog; });

} // namespace cf

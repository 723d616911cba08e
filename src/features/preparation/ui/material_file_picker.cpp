#include "features/preparation/ui/material_file_picker.h"

#include <QFileDialog>

#include "ui/widgets/app_file_dialog.h"

namespace cf {

QCoro::Task<QStringList> pickMaterialFilesWithDialog(QWidget* context)
{
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("选择文件"));
    dialog->setObjectName(QStringLiteral("material-file-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Files of any type: which ones can be read as materials is the core's
    // decision, and it says why it cannot read one.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    co_return co_await runFileDialog(dialog);
}

const Provider<MaterialFilePicker> materialFilePickerProvider(
    "materialFilePickerProvider", [](Ref) -> MaterialFilePicker { return pickMaterialFilesWithDialog; });

} // namespace cf

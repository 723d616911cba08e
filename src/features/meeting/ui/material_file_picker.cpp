/*
 * Opens a native file dialog for picking existing meeting materials and returns the paths that
 * runFileDialog yields. It also registers that dialog picker as the provider's value and takes the
 * last component of a path.
 */
#include "features/meeting/ui/material_file_picker.h"

#include <QFileDialog>

#include "ui/widgets/app_file_dialog.h"

namespace cf {

QCoro::Task<QStringList> pickMaterialFilesWithDialog(QWidget* context)
{
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("选择文件"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    co_return co_await runFileDialog(dialog);
}

const Provider<MaterialFilePicker> materialFilePickerProvider(
    "materialFilePickerProvider", [](Ref) -> MaterialFilePicker { return pickMaterialFilesWithDialog; });

// Backslashes count as separators too, so "C:\docs\a.pdf" and "docs/a.pdf" both give "a.pdf". A
// path with no separator comes back unchanged.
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

#include "features/preparation/ui/material_file_picker.h"

#include <QFileDialog>

#include "ui/widgets/app_file_dialog.h"

namespace cf {

QStringList materialFileDialogFilters()
{
    static const QStringList extensions{
        QStringLiteral("docx"), QStringLiteral("pptx"), QStringLiteral("xlsx"), QStringLiteral("pdf"),
        QStringLiteral("md"),   QStringLiteral("markdown"), QStringLiteral("txt"), QStringLiteral("png"),
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("bmp"),  QStringLiteral("webp"),
        QStringLiteral("gif"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
    };
    // File names on this system are matched case-sensitively.
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension.toUpper();
    // Everything stays choosable: the core decides what it can read and
    // says why it cannot.
    return {QStringLiteral("会议资料 (%1)").arg(patterns.join(QLatin1Char(' '))), QStringLiteral("所有文件 (*)")};
}

QCoro::Task<QStringList> pickMaterialFilesWithDialog(QWidget* context)
{
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("选择文件"));
    dialog->setObjectName(QStringLiteral("material-file-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(materialFileDialogFilters());
    co_return co_await runFileDialog(dialog);
}

const Provider<MaterialFilePicker> materialFilePickerProvider(
    "materialFilePickerProvider", [](Ref) -> MaterialFilePicker { return pickMaterialFilesWithDialog; });

} // namespace cf

#include "features/preparation/ui/material_file_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include "support/run_task.h"

namespace cf {
namespace {

// The materials dialog lets files of every type be chosen, several at
// once, and offers no filter by extension: what can be read is the core's
// decision.
TEST(MaterialFilePickerTest, OffersFilesOfAnyType)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    bool found = false;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(top);
                dialog && dialog->objectName() == QStringLiteral("material-file-dialog")) {
                found = true;
                filters = dialog->nameFilters();
                mode = dialog->fileMode();
                dialog->reject();
                return;
            }
        }
    });
    EXPECT_TRUE(test::runTask(pickMaterialFilesWithDialog(&window)).isEmpty());
    ASSERT_TRUE(found) << "no materials dialog";
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    // Whatever the toolkit lists by default, every filter takes every file.
    const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)"));
    for (const QString& filter : filters) {
        const QRegularExpressionMatch match = patterns.match(filter);
        const QString inside = match.hasMatch() ? match.captured(1).trimmed() : filter.trimmed();
        EXPECT_EQ(inside, QStringLiteral("*")) << filter.toStdString();
    }
}

} // namespace
} // namespace cf

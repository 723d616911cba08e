#include "features/preparation/ui/material_file_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include "support/run_task.h"

namespace cf {
namespace {

// The materials dialog first offers the types the core reads, in either
// case, and still lets any file be chosen.
TEST(MaterialFilePickerTest, FiltersToReadableTypesFirst)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QStringList filters;
    QString selected;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(top);
                dialog && dialog->objectName() == QStringLiteral("material-file-dialog")) {
                filters = dialog->nameFilters();
                selected = dialog->selectedNameFilter();
                dialog->reject();
                return;
            }
        }
        ADD_FAILURE() << "no materials dialog";
    });
    EXPECT_TRUE(test::runTask(pickMaterialFilesWithDialog(&window)).isEmpty());
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(selected, filters.first());
    for (const char* pattern : {"*.docx", "*.pdf", "*.pptx", "*.xlsx", "*.png", "*.JPG", "*.txt", "*.md"})
        EXPECT_TRUE(filters.first().contains(QLatin1String(pattern))) << pattern;
    EXPECT_FALSE(filters.first().contains(QLatin1String("*.mp3")));
    EXPECT_TRUE(filters.last().endsWith(QLatin1String("(*)")));
}

} // namespace
} // namespace cf

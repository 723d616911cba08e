// The save dialog behind the recordings page's export.

#include "features/recordings/ui/recording_save_picker.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTemporaryDir>
#include <QWidget>

#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;

class RecordingSavePickerTest : public testing::Test {
protected:
    // The window is shown before each test because the dialog is created as its child: dialog()
    // finds it there, and the first test expects it to be modal to this window.
    RecordingSavePickerTest() { m_window.show(); }

    // Starting the task is enough to open the dialog, since each test looks the dialog up right
    // after pick returns and before the task is driven to its end.
    QCoro::Task<std::optional<QString>> pick()
    {
        return pickSavePathWithDialog(&m_window, {QStringLiteral("导出录音文件"),
                                                  QStringLiteral("confera_recording_m1.wav"), QStringLiteral("wav")});
    }

    // Returns nullptr when no QFileDialog child exists, including after a test has deleted it.
    QFileDialog* dialog() const { return m_window.findChild<QFileDialog*>(); }

    QWidget m_window;
};

TEST_F(RecordingSavePickerTest, OffersTheNameAndYieldsTheChosenPath)
{
    QTemporaryDir dir;
    auto task = pick();
    QFileDialog* open = dialog();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->windowTitle(), QStringLiteral("导出录音文件"));
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(open->defaultSuffix(), QStringLiteral("wav"));
    EXPECT_EQ(open->windowModality(), Qt::WindowModal);
    const QString path = dir.filePath(QStringLiteral("会议.wav"));
    open->selectFile(path);
    static_cast<QDialog*>(open)->accept();
    // runTask drives the coroutine to completion; an accepted dialog yields the selected file path
    // exactly as passed to selectFile.
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(path));
}

TEST_F(RecordingSavePickerTest, ACancelledDialogYieldsNothing)
{
    auto task = pick();
    ASSERT_NE(dialog(), nullptr);
    dialog()->reject();
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(RecordingSavePickerTest, ADialogGoneWithItsWindowYieldsNothing)
{
    auto task = pick();
    ASSERT_NE(dialog(), nullptr);
    // Deleting the dialog stands for it vanishing with its window; the task must still finish,
    // with nullopt rather than a path.
    delete dialog();
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

} // namespace
} // namespace cf

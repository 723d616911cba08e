// The real file dialogs (Qt's own in test mode): the chosen path comes
// back, a cancelled dialog gives nothing.

#include <optional>

#include <gmock/gmock.h>

#include <QFileDialog>
#include <QTemporaryDir>

#include "features/migration/ui/backup_file_dialogs.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::waitUntil;

// Drives the production backup file dialogs through a coroutine and checks what comes back. Each
// test wraps a dialog call in collect, and openDialog polls until that dialog is a visible child
// of m_window. The test then checks the dialog's settings, accepts or rejects it, and waits until
// collect has stored a result. The outer optional tells whether the coroutine has finished; the
// inner optional tells whether a path was chosen.
QCoro::Task<void> collect(QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>>* out)
{
    // The value is stored only after the awaited dialog task finishes. Until then the outer
    // optional stays empty; a cancel stores an empty inner optional.
    out->emplace(co_await task);
}

class BackupFileDialogsTest : public testing::Test {
protected:
    QFileDialog* openDialog()
    {
        QFileDialog* dialog = nullptr;
        // The dialog is opened asynchronously, so the test polls for it and also requires it to be
        // visible before touching it.
        EXPECT_TRUE(waitUntil([&] {
            dialog = m_window.findChild<QFileDialog*>();
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    QWidget m_window;
    // These are the production dialogs, so the test expects them to be Qt's non-native widget,
    // which findChild can reach.
    BackupFileDialogs m_dialogs = BackupFileDialogs::real();
};

TEST_F(BackupFileDialogsTest, TheSaveDialogSuggestsTheNameAndReturnsTheChosenPath)
{
    QTemporaryDir dir;
    m_window.show();
    std::optional<std::optional<QString>> chosen;
    QCoro::Task<void> saving =
        collect(m_dialogs.saveFile(&m_window, QStringLiteral("选择备份文件保存位置"), QStringLiteral("confera-backup-20250307.cfb")),
                &chosen);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择备份文件保存位置"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_THAT(dialog->nameFilters().join(u';').toStdString(), testing::HasSubstr("*.cfb"));
    dialog->setDirectory(dir.path());
    dialog->selectFile(dir.filePath(QStringLiteral("mine.cfb")));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    ASSERT_TRUE(chosen->has_value());
    EXPECT_EQ(**chosen, dir.filePath(QStringLiteral("mine.cfb")));
}

TEST_F(BackupFileDialogsTest, ACancelledOpenDialogGivesNothing)
{
    m_window.show();
    std::optional<std::optional<QString>> chosen;
    QCoro::Task<void> opening = collect(m_dialogs.openFile(&m_window, QStringLiteral("选择备份文件")), &chosen);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    EXPECT_FALSE(chosen->has_value());
}

} // namespace
} // namespace cf

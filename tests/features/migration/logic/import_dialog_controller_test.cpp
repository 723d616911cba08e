// The import dialog's logic through a fake host over a scripted core: the
// password check, the restore it follows, what a failure leaves, and the
// restart after a restore.

#include "features/migration/logic/import_dialog_controller.h"

#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/migration/logic/backup_service.h"
#include "features/migration/logic/import_dialog_host.h"
#include "native/api_error.h"
#include "native/bridge/core_errors.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_backup_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using testing::_;
using testing::Return;

const QString kPassword = QStringLiteral("correct horse");
const QString kPath = QStringLiteral("/tmp/confera-backup.cfb");

// These previews differ only in meeting count. The fields are: id, phone, time 0, schema 3, the
// meetings, 2 recordings, version.
BackupPreviewInfo previewWithMeetings(quint64 meetings)
{
    return {QStringLiteral("u-1"), QStringLiteral("138****5678"), 0, 3, meetings, 2, QStringLiteral("1.0.3")};
}

// Holds the preview's answer until the test releases the gate.
QCoro::Task<BackupPreviewInfo> gatedPreview(std::shared_ptr<test::Gate> gate, BackupPreviewInfo info)
{
    co_await test::GateAwaiter{*gate};
    co_return info;
}

class ScriptedImportHost final : public ImportDialogHost {
public:
    // Records the title and answers path; an unset path is a cancelled dialog.
    QCoro::Task<std::optional<QString>> chooseBackupFile(QString title) override
    {
        asked.append(title);
        return test::ready(path);
    }
    std::optional<QString> path;
    QStringList asked;
};

class ImportDialogControllerTest : public testing::Test {
protected:
    ImportDialogControllerTest()
    {
        // Counts restarts and answers m_restartStarts as read at call time, so a test may set it
        // before the restart runs.
        const AppRestartFunction restart = [this] {
            ++m_restarts;
            return test::ready(m_restartStarts);
        };
        const AppExitFunction exit = [this] {
            ++m_exits;
            return test::readyVoid();
        };
        m_controller = std::make_unique<ImportDialogController>(
            ImportDialogServices{std::make_shared<BackupService>(m_port), restart, exit}, m_host);
    }

    // Chooses the file first and types the password after, leaving the dialog ready to check.
    void pickFile()
    {
        m_host.path = kPath;
        test::runTask(m_controller->chooseFile());
        m_controller->editPassword(kPassword);
    }

    // On the preview step of a file whose preview holds `meetings`.
    void upToPreview(quint64 meetings)
    {
        pickFile();
        // The preview must get this exact path and password, and the check must land on the
        // preview step.
        EXPECT_CALL(m_port->backup(), backupPreview(kPath, kPassword))
            .WillOnce([meetings] { return test::ready(previewWithMeetings(meetings)); });
        test::runTask(m_controller->check());
        ASSERT_EQ(state().step, ImportStep::preview);
    }

    // On the done step of a restore of a file with `meetings`.
    void upToDone(quint64 meetings)
    {
        // Closing the stream with no events and no error still ends on the done step.
        upToPreview(meetings);
        StreamController<BackupProgressEvent> progress;
        EXPECT_CALL(m_port->backup(), backupImport(kPath, kPassword)).WillOnce(Return(progress.stream()));
        m_controller->confirm();
        progress.close();
        ASSERT_TRUE(test::waitUntil([&] { return state().step == ImportStep::done; }));
    }

    const ImportDialogViewState& state() const { return m_controller->state(); }

    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    ScriptedImportHost m_host;
    int m_restarts = 0;
    bool m_restartStarts = true;
    int m_exits = 0;
    std::unique_ptr<ImportDialogController> m_controller;
};

TEST_F(ImportDialogControllerTest, TheCheckNeedsAFileAndAPasswordOfEight)
{
    // A password alone, with no file, cannot be checked.
    m_controller->editPassword(kPassword);
    EXPECT_FALSE(state().canCheck());
    // path is unset here, so the open dialog answers as cancelled.
    test::runTask(m_controller->chooseFile());
    EXPECT_EQ(m_host.asked, QStringList{QStringLiteral("选择备份文件")});
    EXPECT_FALSE(state().filePath.has_value()) << "a cancelled open dialog picks nothing";
    pickFile();
    EXPECT_EQ(state().filePath, kPath);
    EXPECT_TRUE(state().canCheck());
    // Seven characters fail the eight-unit rule.
    m_controller->editPassword(QStringLiteral("1234567"));
    EXPECT_FALSE(state().canCheck());
}

TEST_F(ImportDialogControllerTest, AWrongPasswordShowsItsMessageAndRestoresNothing)
{
    pickFile();
    EXPECT_CALL(m_port->backup(), backupImport(_, _)).Times(0);
    // The core's message differs from the text expected below, so a WRONG_PASSWORD preview failure
    // shows a fixed text, not the core's message.
    EXPECT_CALL(m_port->backup(), backupPreview(kPath, kPassword)).WillOnce([] {
        return test::failing<BackupPreviewInfo>(
            ApiError(QStringLiteral("WRONG_PASSWORD"), QStringLiteral("backup password or file is wrong")));
    });
    test::runTask(m_controller->check());
    EXPECT_EQ(state().step, ImportStep::pick);
    EXPECT_EQ(state().errorText, QStringLiteral("备份密码错误或备份文件已损坏"));
    EXPECT_TRUE(state().canCheck());
    // confirm on the pick step starts nothing; backupImport is expected zero times.
    m_controller->confirm();
    EXPECT_EQ(state().step, ImportStep::pick);
}

TEST_F(ImportDialogControllerTest, TheRestoresEventsFoldIntoTheRunningStepUntilItIsDone)
{
    upToPreview(12);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(kPath, kPassword)).WillOnce(Return(progress.stream()));
    m_controller->confirm();
    ASSERT_EQ(state().step, ImportStep::running);
    EXPECT_TRUE(state().busy());
    // 1 of 4 bytes gives a fraction of 0.25.
    progress.add({QStringLiteral("import_db"), 1, 4, QString()});
    ASSERT_TRUE(test::waitUntil([&] { return state().progress > 0; }));
    EXPECT_EQ(state().progressText, QStringLiteral("恢复数据库（1/4 字节）"));
    EXPECT_DOUBLE_EQ(state().progress, 0.25);
    progress.add({QStringLiteral("done"), 0, 0, QStringLiteral("恢复完成，重启应用后生效")});
    progress.close();
    ASSERT_TRUE(test::waitUntil([&] { return state().step == ImportStep::done; }));
    // The done message becomes the text, and restoredText uses the preview's meeting count of 12.
    EXPECT_EQ(state().progressText, QStringLiteral("恢复完成，重启应用后生效"));
    EXPECT_EQ(state().restoredText(), QStringLiteral("已恢复 12 个会议"));
    EXPECT_TRUE(state().canRestart());
}

// The end that follows an error item is no success.
TEST_F(ImportDialogControllerTest, AFailedRestoreReturnsToThePickStepWithEverythingKept)
{
    upToPreview(5);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(_, _)).WillOnce(Return(progress.stream()));
    m_controller->confirm();
    progress.addError(std::make_exception_ptr(CoreMessageError(QStringLiteral("导入失败：会议录制中"))));
    progress.close();
    ASSERT_TRUE(test::waitUntil([&] { return state().errorText.has_value(); }));
    // Lets the close be handled before the checks, so the close after the error does not end on
    // done.
    test::drainEvents();
    EXPECT_EQ(state().step, ImportStep::pick);
    EXPECT_EQ(state().errorText, QStringLiteral("导入失败，请重试"));
    // The failure keeps the file, and the preview with its 5 meetings, so the user can check again
    // without choosing again.
    EXPECT_EQ(state().filePath, kPath);
    ASSERT_TRUE(state().previewInfo.has_value());
    EXPECT_EQ(state().previewInfo->meetingCount, 5u);
    EXPECT_TRUE(state().canCheck());
}

TEST_F(ImportDialogControllerTest, BackFromThePreviewKeepsTheFileAndThePreview)
{
    upToPreview(3);
    // back returns to pick without dropping the file or the preview.
    m_controller->back();
    EXPECT_EQ(state().step, ImportStep::pick);
    EXPECT_EQ(state().filePath, kPath);
    EXPECT_TRUE(state().previewInfo.has_value());
    EXPECT_TRUE(state().canCheck());
}

TEST_F(ImportDialogControllerTest, TheRestartRunsOnceAndKeepsTheDialogBusy)
{
    upToDone(2);
    // The first restart calls the function once and marks the dialog restarting. A second call
    // while restarting does nothing.
    test::runTask(m_controller->restart());
    EXPECT_EQ(m_restarts, 1);
    EXPECT_TRUE(state().restarting);
    EXPECT_TRUE(state().busy());
    EXPECT_FALSE(state().canRestart());
    test::runTask(m_controller->restart());
    EXPECT_EQ(m_restarts, 1);
}

TEST_F(ImportDialogControllerTest, ARestartThatCannotStartAsksForOneByHand)
{
    // Set before upToDone, so the restart function answers false when it is called.
    m_restartStarts = false;
    upToDone(1);
    test::runTask(m_controller->restart());
    EXPECT_EQ(m_restarts, 1);
    EXPECT_FALSE(state().restarting);
    // A failed restart leaves restartFailed set and blocks a second attempt, but offers the exit;
    // the dialog stays busy.
    EXPECT_TRUE(state().restartFailed);
    EXPECT_FALSE(state().canRestart());
    EXPECT_TRUE(state().canExit()) << "the user restarts by hand";
    EXPECT_TRUE(state().busy());
}

// The restore replaces the data at the next start: whatever were made here
// until then would be lost, so the done step leads only out of the
// application.
TEST_F(ImportDialogControllerTest, AfterARestoreTheDialogIsLeftOnlyByARestartOrAnExit)
{
    upToDone(2);
    EXPECT_TRUE(state().busy());
    EXPECT_TRUE(state().canExit());
    // The exit calls its function once and marks the dialog exiting.
    test::runTask(m_controller->exitApplication());
    EXPECT_EQ(m_exits, 1);
    EXPECT_TRUE(state().exiting);
    EXPECT_TRUE(state().busy());
    EXPECT_FALSE(state().canRestart());
    test::runTask(m_controller->exitApplication());
    // Once exiting, neither a second exit nor a restart calls its function.
    test::runTask(m_controller->restart());
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(m_restarts, 0);
}

// The core's preview cannot be called off.
TEST_F(ImportDialogControllerTest, APreviewAnsweringAfterTheDialogClosedIsDropped)
{
    pickFile();
    auto gate = std::make_shared<test::Gate>();
    EXPECT_CALL(m_port->backup(), backupPreview(kPath, kPassword)).WillOnce([gate] {
        return gatedPreview(gate, previewWithMeetings(4));
    });
    QCoro::Task<void> checking = m_controller->check();
    // checking stays true while the preview is awaited.
    EXPECT_TRUE(state().checking);
    // Closing while the preview is pending makes its later answer be dropped: the step stays pick
    // and no preview is kept.
    m_controller->closed();
    gate->release();
    test::runTask(std::move(checking));
    EXPECT_EQ(state().step, ImportStep::pick);
    EXPECT_FALSE(state().previewInfo.has_value());
}

} // namespace
} // namespace cf

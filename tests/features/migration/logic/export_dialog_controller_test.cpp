// The export dialog's logic through a fake host over a scripted core: the
// save dialog it asks for, the run it follows and what a failure leaves.

#include "features/migration/logic/export_dialog_controller.h"

#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/migration/logic/backup_service.h"
#include "features/migration/logic/export_dialog_host.h"
#include "native/bridge/core_errors.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_backup_port.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf {
namespace {

using testing::_;
using testing::Return;

const QString kPassword = QStringLiteral("correct horse");
const QString kPath = QStringLiteral("/tmp/confera-backup.cfb");

// Suspends until the test releases the gate, so a save dialog can be held open while the test
// acts.
QCoro::Task<std::optional<QString>> gatedPath(std::shared_ptr<test::Gate> gate, std::optional<QString> path)
{
    co_await test::GateAwaiter{*gate};
    co_return path;
}

class ScriptedExportHost final : public ExportDialogHost {
public:
    // Records each request as "title|defaultName" and answers path, either at once or after the
    // gate. An unset path stands for a cancelled dialog.
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString defaultName) override
    {
        asked.append(title + QLatin1Char('|') + defaultName);
        if (gate)
            return gatedPath(gate, path);
        return test::ready(path);
    }

    std::optional<QString> path;
    std::shared_ptr<test::Gate> gate;
    QStringList asked;
};

class ExportDialogControllerTest : public testing::Test {
protected:
    // The clock is set before the controller is built, so the default name carries 20250307.
    // Typing both passwords equal makes canStart true at the start of every test.
    ExportDialogControllerTest()
    {
        m_clock.setNow(QDateTime(QDate(2025, 3, 7), QTime(9, 5)));
        m_controller = std::make_unique<ExportDialogController>(
            ExportDialogServices{std::make_shared<BackupService>(m_port), m_accounts}, m_host, m_clock.clock());
        m_controller->editPassword(kPassword);
        m_controller->editConfirmation(kPassword);
    }

    // Running an export whose events the test adds.
    void startRunning(StreamController<BackupProgressEvent>& progress)
    {
        // Sets a path and expects the export with the current account's masked phone. After start
        // returns, the step must be running with the stream still open.
        m_host.path = kPath;
        EXPECT_CALL(m_port->backup(), backupExport(kPassword, kPath, QStringLiteral("138****5678")))
            .WillOnce(Return(progress.stream()));
        test::runTask(m_controller->start());
        ASSERT_EQ(m_controller->state().step, ExportStep::running);
    }

    const ExportDialogViewState& state() const { return m_controller->state(); }

    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    // The current account u-1 has this masked phone, which is the label the export passes on.
    std::shared_ptr<test::FakeAccountsStore> m_accounts = std::make_shared<test::FakeAccountsStore>(
        AccountsRegistryData{QStringLiteral("u-1"), {{QStringLiteral("u-1"), QStringLiteral("138****5678")}}});
    test::FakeClock m_clock;
    ScriptedExportHost m_host;
    // Built in the constructor body after m_clock.setNow, not in place, so the clock is set before
    // the controller is made.
    std::unique_ptr<ExportDialogController> m_controller;
};

TEST_F(ExportDialogControllerTest, ThePasswordsDecideWhetherTheExportMayStart)
{
    EXPECT_TRUE(state().canStart());
    // A confirmation one character short blocks the start and shows the mismatch.
    m_controller->editConfirmation(QStringLiteral("correct hors"));
    EXPECT_FALSE(state().canStart());
    EXPECT_TRUE(state().passwordsDiffer);
    m_controller->editConfirmation(QString());
    EXPECT_FALSE(state().passwordsDiffer) << "an empty confirmation is no mismatch";
    // With an empty confirmation, start does nothing: no save dialog is asked for and the export
    // is never called.
    EXPECT_CALL(m_port->backup(), backupExport(_, _, _)).Times(0);
    test::runTask(m_controller->start());
    EXPECT_TRUE(m_host.asked.isEmpty());
}

TEST_F(ExportDialogControllerTest, ACancelledSaveDialogLeavesThePasswordStep)
{
    EXPECT_CALL(m_port->backup(), backupExport(_, _, _)).Times(0);
    test::runTask(m_controller->start());
    // The dialog title and the dated default name; path is unset, so the dialog answers as
    // cancelled.
    EXPECT_EQ(m_host.asked, QStringList{QStringLiteral("选择备份文件保存位置|confera-backup-20250307.cfb")});
    // A cancel returns to the password step with the passwords kept.
    EXPECT_EQ(state().step, ExportStep::password);
    EXPECT_TRUE(state().canStart());
}

TEST_F(ExportDialogControllerTest, OneSaveDialogAtATime)
{
    m_host.gate = std::make_shared<test::Gate>();
    // The first start waits at the gate. Meanwhile canStart is false, and a second start asks for
    // no second dialog.
    QCoro::Task<void> first = m_controller->start();
    EXPECT_FALSE(state().canStart());
    test::runTask(m_controller->start());
    EXPECT_EQ(m_host.asked.size(), 1);
    m_host.gate->release();
    // After release the dialog answers with no path, as a cancel does, so starting is possible
    // again.
    test::runTask(std::move(first));
    EXPECT_TRUE(state().canStart());
}

TEST_F(ExportDialogControllerTest, TheRunsEventsFoldIntoTheRunningStepUntilItIsDone)
{
    StreamController<BackupProgressEvent> progress;
    startRunning(progress);
    EXPECT_EQ(state().savedPath, kPath);
    // Before any event the text is the preparation text.
    EXPECT_EQ(state().progressText, QStringLiteral("准备中…"));
    EXPECT_TRUE(state().busy());
    progress.add({QStringLiteral("db"), 512, 2048, QString()});
    // Events arrive asynchronously, so the test waits. 512 / 2048 gives 0.25.
    ASSERT_TRUE(test::waitUntil([&] { return state().progress > 0; }));
    EXPECT_EQ(state().progressText, QStringLiteral("打包数据库（512/2048 字节）"));
    EXPECT_DOUBLE_EQ(state().progress, 0.25);
    progress.add({QStringLiteral("done"), 0, 0, QString()});
    progress.close();
    // After done and the stream's close, the step is done and the dialog is no longer busy.
    ASSERT_TRUE(test::waitUntil([&] { return state().step == ExportStep::done; }));
    EXPECT_EQ(state().progressText, QStringLiteral("完成"));
    EXPECT_FALSE(state().busy());
}

TEST_F(ExportDialogControllerTest, WithoutACurrentAccountTheLabelIsEmpty)
{
    // With no current account the label is empty, and the export still runs with an empty third
    // argument.
    m_accounts->data.current.reset();
    m_host.path = kPath;
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupExport(kPassword, kPath, QString())).WillOnce(Return(progress.stream()));
    test::runTask(m_controller->start());
    EXPECT_EQ(state().step, ExportStep::running);
}

// The end that follows an error item is no success.
TEST_F(ExportDialogControllerTest, AFailedRunReturnsToThePasswordsWithItsText)
{
    StreamController<BackupProgressEvent> progress;
    startRunning(progress);
    // An error item followed by the close sends the dialog back to the password step with the
    // retry text.
    progress.addError(std::make_exception_ptr(CoreMessageError(QStringLiteral("导出失败：磁盘已满"))));
    progress.close();
    ASSERT_TRUE(test::waitUntil([&] { return state().errorText.has_value(); }));
    // Lets the handling of the close run before the step is checked, so the close is seen not to
    // turn into done.
    test::drainEvents();
    EXPECT_EQ(state().step, ExportStep::password);
    EXPECT_EQ(state().errorText, QStringLiteral("导出失败，请重试"));
    EXPECT_TRUE(state().canStart());
}

TEST_F(ExportDialogControllerTest, APathChosenAfterTheDialogClosedStartsNothing)
{
    m_host.path = kPath;
    m_host.gate = std::make_shared<test::Gate>();
    EXPECT_CALL(m_port->backup(), backupExport(_, _, _)).Times(0);
    QCoro::Task<void> starting = m_controller->start();
    // The dialog closes while the save dialog is pending. The path that arrives later is dropped,
    // and no export is called.
    m_controller->closed();
    m_host.gate->release();
    test::runTask(std::move(starting));
    EXPECT_EQ(state().step, ExportStep::password);
}

} // namespace
} // namespace cf

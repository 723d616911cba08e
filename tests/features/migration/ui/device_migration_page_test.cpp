// The migration page and its two dialogs over a scripted port, with the
// file dialogs and the restart replaced, found by their keys.

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/migration/logic/app_restart.h"
#include "features/migration/ui/backup_file_dialogs.h"
#include "features/migration/ui/device_migration_page.h"
#include "features/migration/ui/export_dialog.h"
#include "features/migration/ui/import_dialog.h"
#include "native/api_error.h"
#include "native/bridge/core_errors.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_backup_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/widget_lookup.h"
#include "support/window_clicks.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::waitUntil;
using testing::_;
using testing::Return;

// Runs the device migration page and its export and import dialogs against a mocked backup port,
// checking what each step shows. The fixture overrides the page's providers in the container. The
// file dialogs pop scripted answers from m_paths and log their arguments in m_dialogCalls, the
// restart and exit functions only count calls, and accounts come from a fake store. Each test
// clicks a card to open a dialog and finds its widgets by key. It answers the port with ready,
// failing or gated tasks, or with a StreamController whose events it adds by hand. State and label
// texts are checked after waitUntil has let the event loop run.
const QString kPassword = QStringLiteral("correct horse");
const QString kBackupPath = QStringLiteral("/tmp/confera-backup-test.cfb");

using test::Gate;
using test::GateAwaiter;

// Answers only once the gate is released, so a test can hold the port's reply until after it has
// closed the dialog.
QCoro::Task<BackupPreviewInfo> gatedPreview(std::shared_ptr<Gate> gate, BackupPreviewInfo info)
{
    co_await GateAwaiter{*gate};
    co_return info;
}

BackupPreviewInfo previewWithMeetings(quint64 meetings)
{
    // Only the meeting count varies. The other fields stay fixed, so the masked phone and the
    // version shown in the preview labels are the same in every test.
    return {QStringLiteral("u-1"), QStringLiteral("138****5678"), 0, 3, meetings, 2, QStringLiteral("1.0.3")};
}

class DeviceMigrationPageTest : public testing::Test {
protected:
    // All overrides are installed before the page is constructed, so anything the page takes from
    // the container comes from these fakes.
    DeviceMigrationPageTest()
    {
        test::usePort(m_container, m_port);
        // Built from m_accounts, which a test may change before opening a dialog, as the test
        // without a current account does.
        m_container.overrideWith(accountsStoreProvider, [this](Ref) -> std::shared_ptr<AccountsStore> {
            return std::make_shared<test::FakeAccountsStore>(m_accounts);
        });
        m_container.overrideWith(backupFileDialogsProvider, [this](Ref) {
            BackupFileDialogs dialogs;
            // Both fakes log their arguments and answer at once with the next scripted path. The
            // save fake joins its title and default name with a bar. An empty queue makes the
            // answer a cancel.
            dialogs.saveFile = [this](QWidget*, QString title, QString defaultName) {
                m_dialogCalls.push_back(title + QLatin1Char('|') + defaultName);
                return ready(nextPath());
            };
            dialogs.openFile = [this](QWidget*, QString title) {
                m_dialogCalls.push_back(title);
                return ready(nextPath());
            };
            return dialogs;
        });
        m_container.overrideWith(appRestartProvider, [this](Ref) {
            // Counts each restart and answers with m_restartStarts, so a test can make the restart
            // fail to start.
            return AppRestartFunction([this] {
                ++m_restarts;
                return ready(m_restartStarts);
            });
        });
        m_container.overrideWith(appExitProvider, [this](Ref) {
            return AppExitFunction([this] {
                ++m_exits;
                return test::readyVoid();
            });
        });
        m_window.resize(800, 600);
        // The page is a child of m_window and is deleted with it. The window is shown so that the
        // dialogs and mouse clicks reach visible widgets.
        m_page = new DeviceMigrationPage(m_container, nullptr, &m_window);
        m_page->resize(800, 600);
        m_window.show();
    }

    // Pops the next scripted choice. With the queue empty it returns nullopt, which the dialogs
    // treat as a cancelled pick.
    std::optional<QString> nextPath()
    {
        if (m_paths.empty())
            return std::nullopt;
        std::optional<QString> path = m_paths.front();
        m_paths.pop_front();
        return path;
    }

    template <typename W>
    W* key(QWidget* root, const char* name)
    {
        return test::keyedChild<W>(root, name);
    }

    // Sends a real mouse click to the keyed card, so the page's own click handling runs.
    void tap(const char* card) { QTest::mouseClick(key<QWidget>(m_page, card), Qt::LeftButton); }

    ExportDialog* openExport()
    {
        tap("migration-export");
        auto* dialog = m_page->findChild<ExportDialog*>();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    ImportDialog* openImport()
    {
        tap("migration-import");
        auto* dialog = m_page->findChild<ImportDialog*>();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    void type(QWidget* dialog, const char* field, const QString& text)
    {
        auto* edit = key<QLineEdit>(dialog, field);
        // Clears the field first so a retyped field holds only the new text. keyClicks sends real
        // key events, so the dialog's text-change handling runs for each character.
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    void typePasswords(ExportDialog* dialog, const QString& password, const QString& confirmation)
    {
        type(dialog, "export-pw1", password);
        type(dialog, "export-pw2", confirmation);
    }

    // On the preview step of a picked file whose preview succeeds.
    ImportDialog* importUpToPreview(quint64 meetings)
    {
        m_paths.push_back(kBackupPath);
        ImportDialog* dialog = openImport();
        key<QPushButton>(dialog, "import-pick-file")->click();
        EXPECT_TRUE(waitUntil([&] { return dialog->state().filePath.has_value(); }));
        type(dialog, "import-pw", kPassword);
        // The expectation is set before the check click, because that click is what calls the
        // port.
        EXPECT_CALL(m_port->backup(), backupPreview(kBackupPath, kPassword))
            .WillOnce([meetings] { return ready(previewWithMeetings(meetings)); });
        key<QPushButton>(dialog, "import-check")->click();
        EXPECT_TRUE(waitUntil([&] { return dialog->state().step == ImportStep::preview; }));
        return dialog;
    }

    // Returns an empty string both when no snack bar is showing and when the bar's message is
    // empty.
    QString snackBar() const
    {
        AppSnackBar* bar = m_host.currentSnackBar();
        return bar ? bar->message() : QString();
    }

    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    ProviderContainer m_container;
    // One registered account, u-1, which is also current. Its masked phone is the label the export
    // passes to the port and the first value the preview shows.
    AccountsRegistryData m_accounts{QStringLiteral("u-1"), {{QStringLiteral("u-1"), QStringLiteral("138****5678")}}};
    // Each entry answers one file dialog, in order. A nullopt entry or an empty queue counts as a
    // cancel.
    std::deque<std::optional<QString>> m_paths;
    std::vector<QString> m_dialogCalls;
    int m_restarts = 0;
    bool m_restartStarts = true;
    int m_exits = 0;
    QWidget m_window;
    // Hosted on m_window, so snackBar() can read any message shown while a test runs.
    AppSnackBarHost m_host{&m_window};
    DeviceMigrationPage* m_page = nullptr;
};

TEST_F(DeviceMigrationPageTest, ExportNeedsEightCodeUnitsAndAnEqualConfirmation)
{
    ExportDialog* dialog = openExport();
    auto* start = key<QPushButton>(dialog, "export-start");
    auto* mismatch = key<QLabel>(dialog, "export-mismatch");
    // Seven matching characters are too short, so start stays disabled. Eight characters with an
    // empty confirmation are refused as well, and the mismatch label stays hidden while the
    // confirmation is empty.
    typePasswords(dialog, QStringLiteral("1234567"), QStringLiteral("1234567"));
    EXPECT_FALSE(start->isEnabled());
    typePasswords(dialog, QStringLiteral("12345678"), QString());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(mismatch->isHidden());
    // A non-empty confirmation that differs from the password shows the mismatch label. Appending
    // the eighth character makes the two fields equal, which hides the label and enables start.
    type(dialog, "export-pw2", QStringLiteral("1234567"));
    EXPECT_FALSE(mismatch->isHidden());
    EXPECT_EQ(mismatch->text(), QStringLiteral("两次输入不一致"));
    QTest::keyClicks(key<QLineEdit>(dialog, "export-pw2"), QStringLiteral("8"));
    EXPECT_TRUE(mismatch->isHidden());
    EXPECT_TRUE(start->isEnabled());
}

TEST_F(DeviceMigrationPageTest, TheEyeShowsAndHidesBothExportFieldsTogether)
{
    ExportDialog* dialog = openExport();
    auto* first = key<QLineEdit>(dialog, "export-pw1");
    auto* second = key<QLineEdit>(dialog, "export-pw2");
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    EXPECT_EQ(second->echoMode(), QLineEdit::Password);
    // The first action on each field is its eye toggle. Triggering it on either field switches the
    // echo mode of both fields.
    first->actions().constFirst()->trigger();
    EXPECT_EQ(first->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(second->echoMode(), QLineEdit::Normal);
    second->actions().constFirst()->trigger();
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    EXPECT_EQ(second->echoMode(), QLineEdit::Password);
}

TEST_F(DeviceMigrationPageTest, ACancelledSaveDialogStartsNothing)
{
    ExportDialog* dialog = openExport();
    typePasswords(dialog, kPassword, kPassword);
    // m_paths is empty, so the save dialog answers nullopt and the export must never reach the
    // port.
    EXPECT_CALL(m_port->backup(), backupExport(_, _, _)).Times(0);
    key<QPushButton>(dialog, "export-start")->click();
    ASSERT_TRUE(waitUntil([&] { return !m_dialogCalls.empty(); }));
    // Start is enabled again once the cancelled save dialog has returned. The step and both typed
    // passwords are kept so the user can try again.
    ASSERT_TRUE(waitUntil([&] { return key<QPushButton>(dialog, "export-start")->isEnabled(); }));
    EXPECT_THAT(m_dialogCalls.front().toStdString(), testing::StartsWith("选择备份文件保存位置|confera-backup-"));
    EXPECT_EQ(dialog->state().step, ExportStep::password);
    EXPECT_EQ(key<QLineEdit>(dialog, "export-pw1")->text(), kPassword);
    EXPECT_EQ(key<QLineEdit>(dialog, "export-pw2")->text(), kPassword);
}

TEST_F(DeviceMigrationPageTest, ExportShowsTheProgressThenTheSavedFile)
{
    ExportDialog* dialog = openExport();
    typePasswords(dialog, kPassword, kPassword);
    m_paths.push_back(kBackupPath);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupExport(kPassword, kBackupPath, QStringLiteral("138****5678")))
        .WillOnce(Return(progress.stream()));
    key<QPushButton>(dialog, "export-start")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().step == ExportStep::running; }));
    auto* bar = key<QProgressBar>(dialog, "export-progress");
    auto* text = key<QLabel>(dialog, "export-progress-text");
    EXPECT_EQ(text->text(), QStringLiteral("准备中…"));
    // A maximum of zero keeps the bar in busy mode until an event carries a byte total.
    EXPECT_EQ(bar->maximum(), 0) << "spins until a byte event with a total";
    for (const char* name : {"export-cancel", "export-start", "export-close"})
        EXPECT_TRUE(key<QPushButton>(dialog, name)->isHidden()) << name;
    // reject is ignored while the export runs, so the dialog stays visible.
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible()) << "the running export cannot be left";

    // 512 of 2048 bytes is one quarter, so whatever scale the dialog picks for the maximum, the
    // bar's value must equal maximum / 4.
    progress.add({QStringLiteral("db"), 512, 2048, QString()});
    ASSERT_TRUE(waitUntil([&] { return text->text() == QStringLiteral("打包数据库（512/2048 字节）"); }));
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum() / 4);
    // An event that names a file is shown by that file name rather than by its byte counts.
    progress.add({QStringLiteral("recording"), 0, 9, QStringLiteral("a.wav")});
    ASSERT_TRUE(waitUntil([&] { return text->text() == QStringLiteral("打包a.wav"); }));
    // A done event followed by closing the stream moves the dialog to done, where the chosen path
    // is shown.
    progress.add({QStringLiteral("done"), 0, 0, QString()});
    progress.close();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().step == ExportStep::done; }));
    EXPECT_EQ(key<QLabel>(dialog, "export-saved-path")->text(), kBackupPath);
    auto* close = key<QPushButton>(dialog, "export-close");
    EXPECT_FALSE(close->isHidden());
    // Closing deletes the dialog, so a QPointer is used to watch it go without touching a dangling
    // pointer.
    QPointer<ExportDialog> guard(dialog);
    close->click();
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
}

TEST_F(DeviceMigrationPageTest, WithoutACurrentAccountTheExportHasAnEmptyLabel)
{
    // With no current account, backupExport must receive an empty label.
    m_accounts.current.reset();
    ExportDialog* dialog = openExport();
    typePasswords(dialog, kPassword, kPassword);
    m_paths.push_back(kBackupPath);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupExport(kPassword, kBackupPath, QString())).WillOnce(Return(progress.stream()));
    key<QPushButton>(dialog, "export-start")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().step == ExportStep::running; }));
}

TEST_F(DeviceMigrationPageTest, AnExportErrorItemReturnsToThePasswordsWithTheRetryText)
{
    ExportDialog* dialog = openExport();
    typePasswords(dialog, kPassword, kPassword);
    m_paths.push_back(kBackupPath);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupExport(_, _, _)).WillOnce(Return(progress.stream()));
    key<QPushButton>(dialog, "export-start")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().step == ExportStep::running; }));
    progress.add({QStringLiteral("snapshot"), 0, 0, QString()});
    // After a normal event, an error item ends the stream. The dialog shows its own retry text
    // instead of the core's message and goes back to the password step.
    progress.addError(std::make_exception_ptr(CoreMessageError(QStringLiteral("导出失败：磁盘已满"))));
    progress.close();
    auto* error = key<QLabel>(dialog, "export-error");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    // A short extra spin after the label appears lets any late state change show up in the checks
    // below.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(dialog->state().step, ExportStep::password);
    EXPECT_EQ(error->text(), QStringLiteral("导出失败，请重试"));
    EXPECT_EQ(key<QLineEdit>(dialog, "export-pw1")->text(), kPassword);
    EXPECT_TRUE(key<QPushButton>(dialog, "export-start")->isEnabled());
    // The failure is logged exactly once under migration.
    EXPECT_EQ(m_log.lines(QStringLiteral("migration")).size(), 1u);
}

TEST_F(DeviceMigrationPageTest, CancelClosesEitherDialog)
{
    QPointer<ExportDialog> exportDialog(openExport());
    key<QPushButton>(exportDialog, "export-cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return exportDialog.isNull(); }));
    QPointer<ImportDialog> importDialog(openImport());
    key<QPushButton>(importDialog, "import-cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return importDialog.isNull(); }));
}

TEST_F(DeviceMigrationPageTest, AClickOutsideClosesNeitherDialog)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // Each dialog in turn must stay visible after a click outside it. It is then rejected so the
    // next one can open.
    for (QDialog* dialog : std::initializer_list<QDialog*>{openExport(), openImport()}) {
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        test::clickOutsideDialog(dialog);
        EXPECT_TRUE(dialog->isVisible()) << dialog->metaObject()->className();
        dialog->reject();
    }
}

TEST_F(DeviceMigrationPageTest, ImportNeedsAFileAndAPasswordOfEight)
{
    ImportDialog* dialog = openImport();
    auto* pick = key<QPushButton>(dialog, "import-pick-file");
    auto* check = key<QPushButton>(dialog, "import-check");
    EXPECT_EQ(pick->text(), QStringLiteral("选择备份文件（.cfb）"));
    type(dialog, "import-pw", kPassword);
    EXPECT_FALSE(check->isEnabled());

    // m_paths is still empty, so this pick is cancelled and no file is set. The open dialog
    // receives only its title.
    pick->click();  // cancelled: nothing picked
    ASSERT_TRUE(waitUntil([&] { return m_dialogCalls.size() == 1; }));
    EXPECT_EQ(m_dialogCalls.front(), QStringLiteral("选择备份文件"));
    EXPECT_FALSE(dialog->state().filePath.has_value());

    m_paths.push_back(kBackupPath);
    pick->click();
    // After a successful pick the button's text becomes the chosen path.
    ASSERT_TRUE(waitUntil([&] { return pick->text() == kBackupPath; }));
    EXPECT_TRUE(check->isEnabled());
    // Seven characters fall below the minimum of eight, so check is disabled again even with a
    // file picked.
    type(dialog, "import-pw", QStringLiteral("1234567"));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(key<QLineEdit>(dialog, "import-pw")->echoMode(), QLineEdit::Password);
}

TEST_F(DeviceMigrationPageTest, AWrongPasswordShowsItsMessageAndImportsNothing)
{
    m_paths.push_back(kBackupPath);
    ImportDialog* dialog = openImport();
    key<QPushButton>(dialog, "import-pick-file")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().filePath.has_value(); }));
    type(dialog, "import-pw", QStringLiteral("wrong password"));
    EXPECT_CALL(m_port->backup(), backupImport(_, _)).Times(0);
    // The port's WRONG_PASSWORD error becomes a fixed user message. The dialog stays on pick with
    // check enabled so the user can retype.
    EXPECT_CALL(m_port->backup(), backupPreview(kBackupPath, QStringLiteral("wrong password"))).WillOnce([] {
        return failing<BackupPreviewInfo>(
            ApiError(QStringLiteral("WRONG_PASSWORD"), QStringLiteral("backup password or file is wrong")));
    });
    key<QPushButton>(dialog, "import-check")->click();
    auto* error = key<QLabel>(dialog, "import-error");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), QStringLiteral("备份密码错误或备份文件已损坏"));
    EXPECT_EQ(dialog->state().step, ImportStep::pick);
    EXPECT_TRUE(key<QPushButton>(dialog, "import-check")->isEnabled());
    // Exactly one backup log line is written, and no log record may contain the typed password.
    EXPECT_EQ(m_log.lines(QStringLiteral("backup")).size(), 1u);
    for (const CfConsoleRecord& record : m_log.records())
        EXPECT_FALSE(record.message.contains(QStringLiteral("wrong password"))) << record.message.toStdString();
}

TEST_F(DeviceMigrationPageTest, BackFromThePreviewKeepsTheFileAndThePassword)
{
    // Preview labels are keyed by index: 0 holds the masked phone, 2 the meeting count passed in,
    // and 4 the version text.
    ImportDialog* dialog = importUpToPreview(3);
    EXPECT_EQ(key<QLabel>(dialog, "import-preview-value-0")->text(), QStringLiteral("138****5678"));
    EXPECT_EQ(key<QLabel>(dialog, "import-preview-value-2")->text(), QStringLiteral("3"));
    EXPECT_EQ(key<QLabel>(dialog, "import-preview-value-4")->text(), QStringLiteral("v1.0.3 (schema 3)"));
    // Back returns to pick at once, with no wait, and keeps the picked file and password, so check
    // is available again.
    key<QPushButton>(dialog, "import-back")->click();
    EXPECT_EQ(dialog->state().step, ImportStep::pick);
    EXPECT_EQ(key<QPushButton>(dialog, "import-pick-file")->text(), kBackupPath);
    EXPECT_EQ(key<QLineEdit>(dialog, "import-pw")->text(), kPassword);
    EXPECT_TRUE(key<QPushButton>(dialog, "import-check")->isEnabled());
}

TEST_F(DeviceMigrationPageTest, ASuccessfulImportOffersTheRestartTheRestoreNeeds)
{
    ImportDialog* dialog = importUpToPreview(12);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(kBackupPath, kPassword)).WillOnce(Return(progress.stream()));
    key<QPushButton>(dialog, "import-confirm")->click();
    // Confirm switches to running immediately, before any progress event, so no wait is needed
    // here.
    ASSERT_EQ(dialog->state().step, ImportStep::running);
    auto* text = key<QLabel>(dialog, "import-progress-text");
    progress.add({QStringLiteral("import_db"), 1, 4, QString()});
    ASSERT_TRUE(waitUntil([&] { return text->text() == QStringLiteral("恢复数据库（1/4 字节）"); }));
    // The done step ignores this event's message. It shows the meeting count from the preview, 12
    // here.
    progress.add({QStringLiteral("done"), 0, 0, QStringLiteral("恢复完成，重启应用后生效")});
    progress.close();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().step == ImportStep::done; }));
    EXPECT_EQ(key<QLabel>(dialog, "import-restored-count")->text(), QStringLiteral("已恢复 12 个会议"));
    auto* restart = key<QPushButton>(dialog, "import-restart");
    EXPECT_FALSE(restart->isHidden());
    EXPECT_EQ(restart->text(), QStringLiteral("立即重启"));
    // Once restart is pressed, both restart and close are disabled, so neither can be pressed
    // again while the restart proceeds.
    restart->click();
    ASSERT_TRUE(waitUntil([&] { return m_restarts == 1; }));
    EXPECT_FALSE(restart->isEnabled());
    EXPECT_FALSE(key<QPushButton>(dialog, "import-close")->isEnabled());
}

TEST_F(DeviceMigrationPageTest, ARestartThatCannotStartAsksForOneByHand)
{
    // The restart answers false, meaning it could not start. The dialog then shows a hint to
    // restart by hand, keeps restart disabled and enables close.
    m_restartStarts = false;
    ImportDialog* dialog = importUpToPreview(1);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(_, _)).WillOnce(Return(progress.stream()));
    key<QPushButton>(dialog, "import-confirm")->click();
    // Closing the stream without any done event also ends in the done step.
    progress.close();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().step == ImportStep::done; }));
    key<QPushButton>(dialog, "import-restart")->click();
    auto* hint = key<QLabel>(dialog, "import-restart-hint");
    ASSERT_TRUE(waitUntil([&] { return !hint->isHidden(); }));
    EXPECT_EQ(hint->text(), QStringLiteral("请重新启动 Confera 以完成恢复"));
    EXPECT_FALSE(key<QPushButton>(dialog, "import-restart")->isEnabled());
    EXPECT_TRUE(key<QPushButton>(dialog, "import-close")->isEnabled());
}

// Until the restart, nothing new may be made on data the restore replaces:
// the done step is not left back into the application.
TEST_F(DeviceMigrationPageTest, AfterARestoreTheApplicationIsRestartedOrLeft)
{
    QPointer<ImportDialog> dialog(importUpToPreview(2));
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(_, _)).WillOnce(Return(progress.stream()));
    key<QPushButton>(dialog, "import-confirm")->click();
    progress.close();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().step == ImportStep::done; }));
    EXPECT_EQ(key<QLabel>(dialog, "import-restart-note")->text(),
              QStringLiteral("重启前无法继续使用：恢复的数据将在重启时替换本机数据，在此之前新建或修改的内容会被覆盖。"));
    // Neither Escape nor reject leaves the done step: the dialog stays alive and visible.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->reject();
    test::spinFor(std::chrono::milliseconds(50));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // In the done step, close is relabelled as leaving the application and calls the exit function
    // instead of closing the dialog.
    auto* exit = key<QPushButton>(dialog, "import-close");
    EXPECT_EQ(exit->text(), QStringLiteral("退出应用"));
    exit->click();
    ASSERT_TRUE(waitUntil([&] { return m_exits == 1; }));
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_FALSE(key<QPushButton>(dialog, "import-restart")->isEnabled());
    // Leaving shows no snack bar and never calls the restart.
    EXPECT_TRUE(snackBar().isEmpty());
    EXPECT_EQ(m_restarts, 0);
}

TEST_F(DeviceMigrationPageTest, AnImportErrorItemReturnsToThePickStepWithEverythingKept)
{
    ImportDialog* dialog = importUpToPreview(5);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(_, _)).WillOnce(Return(progress.stream()));
    key<QPushButton>(dialog, "import-confirm")->click();
    // An error during the import returns to pick with a generic retry text. The file, the password
    // and the earlier preview info are all kept.
    progress.addError(std::make_exception_ptr(CoreMessageError(QStringLiteral("导入失败：会议录制中"))));
    progress.close();
    auto* error = key<QLabel>(dialog, "import-error");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(dialog->state().step, ImportStep::pick);
    EXPECT_EQ(error->text(), QStringLiteral("导入失败，请重试"));
    EXPECT_EQ(key<QPushButton>(dialog, "import-pick-file")->text(), kBackupPath);
    EXPECT_EQ(key<QLineEdit>(dialog, "import-pw")->text(), kPassword);
    ASSERT_TRUE(dialog->state().previewInfo.has_value());
    EXPECT_EQ(dialog->state().previewInfo->meetingCount, 5u);
}

// The core's preview cannot be called off; its answer after the dialog was
// closed changes nothing.
TEST_F(DeviceMigrationPageTest, APreviewAnsweringAfterTheDialogClosedIsDropped)
{
    m_paths.push_back(kBackupPath);
    QPointer<ImportDialog> dialog(openImport());
    key<QPushButton>(dialog, "import-pick-file")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().filePath.has_value(); }));
    type(dialog, "import-pw", kPassword);
    // The gate holds the preview's answer until after cancel, so the answer arrives while the
    // dialog is closing or already gone.
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(m_port->backup(), backupPreview(kBackupPath, kPassword)).WillOnce([gate] {
        return gatedPreview(gate, previewWithMeetings(4));
    });
    key<QPushButton>(dialog, "import-check")->click();
    // checking is set synchronously by the click, before the gated preview has answered.
    ASSERT_TRUE(dialog->state().checking);
    key<QPushButton>(dialog, "import-cancel")->click();
    gate->release();
    // The dialog may already be deleted here. If it still exists, the late answer must not have
    // moved it to preview or stored its info.
    if (dialog) {
        EXPECT_EQ(dialog->state().step, ImportStep::pick);
        EXPECT_FALSE(dialog->state().previewInfo.has_value());
    }
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
}

TEST_F(DeviceMigrationPageTest, ResultsAfterTheDialogClosedAreDropped)
{
    ImportDialog* dialog = importUpToPreview(5);
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(_, _)).WillOnce(Return(progress.stream()));
    key<QPushButton>(dialog, "import-confirm")->click();
    // Deleting the dialog mid-run cancels the progress subscription. The events added afterwards
    // must reach nothing, and the short spin gives any stray delivery a chance to show.
    delete dialog;  // torn down while running: only the subscription ends
    EXPECT_TRUE(progress.isCancelled());
    progress.add({QStringLiteral("done"), 0, 0, QString()});
    progress.close();
    test::spinFor(std::chrono::milliseconds(20));
}

} // namespace
} // namespace cf

// The migration page over the stand-in core: an export from a temporary
// data folder, then the same file previewed and restored through the
// import dialog, which then leads only out of the application.

#include <cerrno>
#include <deque>
#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include <QDir>
#include <QPointer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/fake_accounts_store.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/migration/logic/app_restart.h"
#include "features/migration/ui/backup_file_dialogs.h"
#include "features/migration/ui/device_migration_page.h"
#include "features/migration/ui/export_dialog.h"
#include "features/migration/ui/import_dialog.h"
#include "native/bridge/confera_api.h"
#include "native/generated/confera_api_adapter.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/widget_lookup.h"

namespace cf {
namespace {

using test::ready;
using test::waitUntil;

// Runs the migration page over the shared test core from the test support. It exports a real
// backup file, then previews and restores that same file through the import dialog. SetUp binds
// the API port to the core for kUserId, points both file dialogs at one path inside the core's
// folder, and counts exit calls; the fake account store names kUserId with kPhone.
// exportThroughTheDialog runs the export end to end with kPassword. The tests check the done step,
// the notice about damaged recordings, and the full-disk message. Waits use long timeouts because
// the core does real file work.
const QString kUserId = QStringLiteral("3f2b8c1e-5d4a-4b6f-9a7e-1c2d3e4f5a6b");
const QString kPhone = QStringLiteral("138****5678");
const QString kPassword = QStringLiteral("migration-test-password");

class MigrationCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The core is kept in a static so the provider lambdas, which capture nothing, can reach
        // it. It is set again in every SetUp.
        s_core = &test::sharedStandInCore(kUserId);
        m_backupPath = s_core->filePath(QStringLiteral("out/confera-backup.cfb"));
        m_container.overrideWith(apiPortProvider, [](Ref) -> std::shared_ptr<const ConferaApiPort> {
            return std::make_shared<ConferaApiAdapter>(s_core->api);
        });
        m_container.overrideWith(accountsStoreProvider,
                                 [](Ref) -> std::shared_ptr<AccountsStore> {
                                     return std::make_shared<test::FakeAccountsStore>(
                                         AccountsRegistryData{kUserId, {{kUserId, kPhone}}});
                                 });
        m_container.overrideWith(backupFileDialogsProvider, [this](Ref) {
            // Both dialogs answer the same path, so the import picks exactly the file the export
            // wrote.
            const auto chosen = [this] { return ready(std::optional<QString>(m_backupPath)); };
            return BackupFileDialogs{[chosen](QWidget*, QString, QString) { return chosen(); },
                                     [chosen](QWidget*, QString) { return chosen(); }};
        });
        m_container.overrideWith(appExitProvider, [this](Ref) {
            return AppExitFunction([this] {
                ++m_exits;
                return test::readyVoid();
            });
        });
        m_page = new DeviceMigrationPage(m_container, nullptr, &m_window);
        m_window.show();
    }

    template <typename W>
    W* key(QWidget* root, const char* name)
    {
        return test::keyedChild<W>(root, name);
    }

    static inline const test::SharedStandInCore* s_core = nullptr;
    QString m_backupPath;
    ProviderContainer m_container;
    QWidget m_window;
    DeviceMigrationPage* m_page = nullptr;
    int m_exits = 0;
};

TEST_F(MigrationCoreTest, ExportsTheDataFolderAndRestoresTheFileAgain)
{
    // The output folder inside the core's folder is created before exporting, since the export is
    // given only a file path.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_backupPath).path()));
    QTest::mouseClick(key<QWidget>(m_page, "migration-export"), Qt::LeftButton);
    auto* exporting = m_page->findChild<ExportDialog*>();
    ASSERT_NE(exporting, nullptr);
    QTest::keyClicks(key<QLineEdit>(exporting, "export-pw1"), kPassword);
    QTest::keyClicks(key<QLineEdit>(exporting, "export-pw2"), kPassword);
    key<QPushButton>(exporting, "export-start")->click();
    // Two waits: a short one for the export to leave the password step or report an error, then a
    // long one for the running step to end. The step and the error text then show which way it
    // ended.
    ASSERT_TRUE(waitUntil([&] { return exporting->state().step != ExportStep::password || exporting->state().errorText; },
                          std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return exporting->state().step != ExportStep::running; }, std::chrono::seconds(60)));
    // On failure the error text is printed, so the core's reason appears in the test output.
    ASSERT_EQ(exporting->state().step, ExportStep::done) << exporting->state().errorText.value_or(QString()).toStdString();
    EXPECT_TRUE(QFileInfo(m_backupPath).isFile());
    key<QPushButton>(exporting, "export-close")->click();

    QTest::mouseClick(key<QWidget>(m_page, "migration-import"), Qt::LeftButton);
    auto* importing = m_page->findChild<ImportDialog*>();
    ASSERT_NE(importing, nullptr);
    key<QPushButton>(importing, "import-pick-file")->click();
    ASSERT_TRUE(waitUntil([&] { return importing->state().filePath.has_value(); }));
    QTest::keyClicks(key<QLineEdit>(importing, "import-pw"), kPassword);
    key<QPushButton>(importing, "import-check")->click();
    ASSERT_TRUE(waitUntil([&] { return importing->state().step == ImportStep::preview || importing->state().errorText; },
                          std::chrono::seconds(60)));
    ASSERT_EQ(importing->state().step, ImportStep::preview) << importing->state().errorText.value_or(QString()).toStdString();
    EXPECT_EQ(key<QLabel>(importing, "import-preview-value-0")->text(), kPhone);

    key<QPushButton>(importing, "import-confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return importing->state().step != ImportStep::running; }, std::chrono::seconds(60)));
    ASSERT_EQ(importing->state().step, ImportStep::done) << importing->state().errorText.value_or(QString()).toStdString();
    EXPECT_FALSE(key<QPushButton>(importing, "import-restart")->isHidden());

    // The restore is staged for the next start: nothing made before it, a
    // draft say, would survive it, so the dialog stays over the page until
    // the application restarts or ends.
    const QPointer<ImportDialog> guard(importing);
    // Escape and reject both leave the modal dialog in place. Only close, which calls the counted
    // exit function, ends it.
    QTest::keyClick(importing, Qt::Key_Escape);
    importing->reject();
    QTest::qWait(50);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(importing->isVisible());
    EXPECT_TRUE(importing->isModal());
    key<QPushButton>(importing, "import-close")->click();
    ASSERT_TRUE(waitUntil([&] { return m_exits == 1; }));
}

// Runs the export dialog to its end over the core; false when it did not
// end.
bool exportThroughTheDialog(DeviceMigrationPage* page, ExportDialog** dialog)
{
    // *dialog is set before any wait, so the caller can inspect the dialog even when this returns
    // false.
    QTest::mouseClick(test::keyedChild<QWidget>(page, "migration-export"), Qt::LeftButton);
    auto* exporting = page->findChild<ExportDialog*>();
    *dialog = exporting;
    if (!exporting)
        return false;
    QTest::keyClicks(test::keyedChild<QLineEdit>(exporting, "export-pw1"), kPassword);
    QTest::keyClicks(test::keyedChild<QLineEdit>(exporting, "export-pw2"), kPassword);
    test::keyedChild<QPushButton>(exporting, "export-start")->click();
    // True only when both waits succeed. If the first wait times out, the second is skipped.
    return waitUntil([&] { return exporting->state().step != ExportStep::password || exporting->state().errorText; },
                     std::chrono::seconds(5))
        && waitUntil([&] { return exporting->state().step != ExportStep::running; }, std::chrono::seconds(60));
}

// A recording damaged on disk, another of which nothing can be read: the
// backup is made all the same, and its done step names both and says what
// of each it holds.
TEST_F(MigrationCoreTest, ABackupWithDamagedRecordingsIsMadeAndSaysWhichTheyAre)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_backupPath).path()));
    // 3 s: a chunk of 64 KiB and the rest, sealed one after the other.
    ASSERT_TRUE(test::createTestRecording("m-cut-1", 3'000));
    ASSERT_TRUE(test::createTestRecording("m-gone-1", 3'000));
    // Flips the lowest bit of one byte of a recording in place: it reads the byte, seeks back and
    // writes the changed byte. Any failed step fails the expectation.
    const auto flipByteAt = [](const QString& meetingId, qint64 at) {
        QFile file(s_core->accountFolder + QStringLiteral("/recordings/") + meetingId + QStringLiteral(".wav"));
        char byte = 0;
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(at) && file.getChar(&byte) && file.seek(at)
                    && file.putChar(static_cast<char>(byte ^ 0x01)));
    };
    // This byte lies beyond the first 64 KiB chunk, so the expected notice says part of m-cut-1, 2
    // seconds, was still backed up. Damaging offset 5 makes m-gone-1 wholly unreadable.
    flipByteAt(QStringLiteral("m-cut-1"), 40 + (64 * 1024 + 17) + 100);
    flipByteAt(QStringLiteral("m-gone-1"), 5);

    ExportDialog* exporting = nullptr;
    ASSERT_TRUE(exportThroughTheDialog(m_page, &exporting));
    ASSERT_EQ(exporting->state().step, ExportStep::done) << exporting->state().errorText.value_or(QString()).toStdString();
    auto* notice = key<QLabel>(exporting, "export-done-notice");
    EXPECT_TRUE(notice->isVisibleTo(exporting));
    // The notice is plain text, so recording ids are never parsed as markup. Each damaged
    // recording gets its own line.
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    const QString text = notice->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("备份完成，但部分录音已损坏："))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n录音 m-cut-1 只备份了损坏处之前的 2 秒"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n录音 m-gone-1 无法读取，未放入备份"))) << text.toStdString();
    key<QPushButton>(exporting, "export-close")->click();
    // The damaged recordings are removed so that later tests on the shared core do not see them.
    for (const char* meetingId : {"m-cut-1", "m-gone-1"})
        QFile::remove(s_core->accountFolder + QStringLiteral("/recordings/") + QLatin1String(meetingId) + QStringLiteral(".wav"));
}

// A disk that fills while the backup is written: the dialog says so, not
// that a retry would do.
TEST_F(MigrationCoreTest, AFullDiskWhileTheBackupIsWrittenIsSaidToBeSo)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_backupPath).path()));
    // Core writes fail with ENOSPC after 64 KiB. A false return means the test hooks are not
    // available.
    ASSERT_TRUE(test::failCoreWritesAfter(64 * 1024, ENOSPC)) << "are the test hooks on?";
    ExportDialog* exporting = nullptr;
    const bool ended = exportThroughTheDialog(m_page, &exporting);
    // The write hook is disarmed before any assert, so a failing check cannot leave it active for
    // later tests.
    test::failCoreWritesAfter(-1, 0);
    ASSERT_TRUE(ended);
    // A full disk returns the dialog to the password step with a disk-space message instead of the
    // generic retry text.
    EXPECT_EQ(exporting->state().step, ExportStep::password);
    EXPECT_EQ(exporting->state().errorText, QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试"));
    EXPECT_EQ(key<QLabel>(exporting, "export-error")->text(), QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试"));
}

} // namespace
} // namespace cf

// The migration page over the stand-in core: an export from a temporary
// data folder, then the same file previewed and restored through the
// import dialog, which then leads only out of the application.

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
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/widget_lookup.h"

namespace cf {
namespace {

using test::ready;
using test::waitUntil;

const QString kUserId = QStringLiteral("3f2b8c1e-5d4a-4b6f-9a7e-1c2d3e4f5a6b");
const QString kPhone = QStringLiteral("138****5678");
const QString kPassword = QStringLiteral("migration-test-password");

class MigrationCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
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
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_backupPath).path()));
    QTest::mouseClick(key<QWidget>(m_page, "migration-export"), Qt::LeftButton);
    auto* exporting = m_page->findChild<ExportDialog*>();
    ASSERT_NE(exporting, nullptr);
    QTest::keyClicks(key<QLineEdit>(exporting, "export-pw1"), kPassword);
    QTest::keyClicks(key<QLineEdit>(exporting, "export-pw2"), kPassword);
    key<QPushButton>(exporting, "export-start")->click();
    ASSERT_TRUE(waitUntil([&] { return exporting->state().step != ExportStep::password || exporting->state().errorText; },
                          std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return exporting->state().step != ExportStep::running; }, std::chrono::seconds(60)));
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
    QTest::keyClick(importing, Qt::Key_Escape);
    importing->reject();
    QTest::qWait(50);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(importing->isVisible());
    EXPECT_TRUE(importing->isModal());
    key<QPushButton>(importing, "import-close")->click();
    ASSERT_TRUE(waitUntil([&] { return m_exits == 1; }));
}

} // namespace
} // namespace cf

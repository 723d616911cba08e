// The settings page on the stand-in core: what is changed on one visit is
// what the next visit loads.

#include "features/settings/ui/settings_page.h"

#include <memory>

#include <gmock/gmock.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QtTest/QTest>

#include "core/providers/core_providers.h"
#include "features/settings/logic/settings_controller.h"
#include "features/settings/logic/settings_writer.h"
#include "features/terms/ui/terms_chip_input.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_switch.h"
#include "ui/window/desktop_shell.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

// Checks that what SettingsPage changes on one visit is what a later visit loads, over the core
// that test::sharedStandInCore returns for kUser. Each Visit builds its own ProviderContainer,
// window and snack bar host over the same ConferaApi, so the core's stored data is all that
// carries over between visits. The first visit clicks radio buttons and a switch and adds a work
// term. It then waits for the saved message and for the writer to go idle before its scope ends.
// The second visit checks the controller state and the chips, and checks that an untouched key is
// still unset.
const QString kUser = QStringLiteral("8d3e1f20-6a4b-4c7d-9e8f-0a1b2c3d4e5f");

class SettingsPageCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test looks up the core for kUser again and keeps its api in the static s_api, which
        // both visits are built from.
        s_api = test::sharedStandInCore(kUser).api;
    }

    static inline std::shared_ptr<ConferaApi> s_api;
};

// One visit of the page in a container of its own, so that each visit
// starts from a fresh controller as after a new start.
class Visit final {
public:
    explicit Visit(const std::shared_ptr<ConferaApi>& api)
    {
        // The page reaches the core through apiHolderProvider, so giving each container the same
        // api makes both visits read and write one store.
        m_container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(api));
        // A desktop with a tray, so that every choice can be taken.
        m_container.overrideWith(desktopShellProvider,
                                 [](Ref) { return DesktopShell{[] { return true; }, [] { return true; }}; });
        m_window.resize(900, 700);
        // The router argument is null because no navigation happens in this test. The page is a
        // child of m_window and is deleted with it.
        m_page = new SettingsPage(m_container, nullptr, &m_window);
        m_page->resize(m_window.size());
        m_window.show();
    }

    template <typename W>
    W* key(const QString& name) const
    {
        return m_window.findChild<W*>(name);
    }

    // Members are destroyed in reverse order, so the window and the page it owns go before the
    // container the page was built with.
    ProviderContainer m_container;
    QWidget m_window;
    AppSnackBarHost m_host{&m_window};
    SettingsPage* m_page = nullptr;
};

TEST_F(SettingsPageCoreTest, WhatOneVisitChangesTheNextVisitLoads)
{
    {
        Visit first(s_api);
        ASSERT_TRUE(waitUntil([&] { return first.m_page->isLoaded(); }));
        // A new account has the cloud features; the rest is the defaults.
        SettingsViewState fresh = kDefaultSettingsViewState;
        // The only difference from the defaults is the cloud flag, and the switch below shows it
        // as on.
        fresh.cloudFeaturesEnabled = true;
        EXPECT_EQ(first.m_container.controller(settingsControllerProvider)->state(), fresh);
        EXPECT_TRUE(first.key<AppSwitch>(QStringLiteral("settings-cloud-features-enabled"))->isChecked());
        first.key<QRadioButton>(QStringLiteral("settings-note-style-detailed"))->click();
        first.key<QRadioButton>(QStringLiteral("settings-close-behavior-tray"))->click();
        first.key<QRadioButton>(QStringLiteral("settings-asr-language-ja"))->click();
        // The stats switch starts off, so this click turns it on, which the second visit expects
        // as statsEnabled = true.
        first.key<AppSwitch>(QStringLiteral("settings-stats-enabled"))->click();
        auto* terms = first.key<QLineEdit>(QStringLiteral("settings-work-terms"));
        ASSERT_NE(terms, nullptr);
        // Typing the term and pressing Return adds it as a chip and saves the term list.
        QTest::keyClicks(terms, QStringLiteral("OKR"));
        QTest::keyClick(terms, Qt::Key_Return);
        // The saved message confirms that the term list has been saved.
        ASSERT_TRUE(waitUntil([&] {
            AppSnackBar* bar = first.m_host.currentSnackBar();
            return bar && bar->message() == QStringLiteral("已保存，下一场会议生效");
        }));
        const std::shared_ptr<SettingsWriter> writer = first.m_container.read(settingsWriterProvider);
        // The per-key writes can still be queued after the clicks. Waiting for idle makes sure
        // they all reach the core before this container is torn down and the next visit loads.
        ASSERT_TRUE(waitUntil([&] { return writer->isIdle(); }));
    }

    Visit second(s_api);
    ASSERT_TRUE(waitUntil([&] { return second.m_page->isLoaded(); }));
    SettingsViewState expected;
    expected.noteStyle = NoteStyle::detailed;
    expected.closeBehavior = CloseBehavior::tray;
    expected.asrLanguage = AsrLanguage::ja;
    expected.statsEnabled = true;
    expected.cloudFeaturesEnabled = true;
    EXPECT_EQ(second.m_container.controller(settingsControllerProvider)->state(), expected);
    ASSERT_NE(second.m_window.findChild<TermsChipInput*>(), nullptr);
    EXPECT_EQ(second.m_window.findChild<TermsChipInput*>()->chips(), QList<QString>{QStringLiteral("OKR")});
    EXPECT_EQ(second.m_host.currentSnackBar(), nullptr);
    // Keys nobody changed stay unwritten.
    EXPECT_EQ(runTask(s_api->configGet(QStringLiteral("auto_pause_minutes"))), std::nullopt);
}

} // namespace
} // namespace cf

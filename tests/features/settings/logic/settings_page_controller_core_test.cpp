// The settings page's controller on the stand-in core: what one visit
// changes is what the next one loads, and a logout clears the current
// account.

#include "features/settings/logic/settings_page_controller.h"

#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include "core/fake_accounts_store.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/settings/logic/scripted_settings_host.h"
#include "features/settings/logic/settings_controller.h"
#include "features/settings/logic/settings_writer.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::ready;
using test::runTask;
using test::waitUntil;

// Runs the settings page controller twice against one shared core API, each time in a fresh
// provider container, to check that settings written during one visit are what the next visit
// loads, and that a confirmed logout clears the current account. Each Visit gives its own
// container the shared API and its own accounts store, then composes the page controller over that
// container and a scripted host. The first visit is scoped, so its container and controller are
// destroyed before the second is built, and only what the core stored can carry over. kUser is
// both the registry's current account and the user the core is made for.
const QString kUser = QStringLiteral("3c9a5e71-0b2d-4f8e-a6c4-7d1e9b0f2a63");

// One visit in a container of its own, so that it starts from a fresh
// holder as after a new start.
class Visit final {
public:
    // The API holder is set and the store override installed before composing, because
    // composeSettingsPageController takes its services from the container. The override hands
    // every reader the same FakeAccountsStore, so the test can inspect its data after a logout.
    explicit Visit(const std::shared_ptr<ConferaApi>& api)
    {
        container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(api));
        container.overrideWith(accountsStoreProvider,
                               [store = accounts](Ref) -> std::shared_ptr<AccountsStore> { return store; });
        controller = composeSettingsPageController(container, host);
    }

    void load() { runTask(controller->load()); }

    // Reads the settings controller held by the container, which is what the page controller
    // writes through, rather than the page's own copy.
    SettingsViewState held() { return container.controller(settingsControllerProvider)->state(); }

    // Polled by the test because choices are stored through the writer asynchronously.
    bool writesDone() { return container.read(settingsWriterProvider)->isIdle(); }

    std::shared_ptr<test::FakeAccountsStore> accounts =
        std::make_shared<test::FakeAccountsStore>(AccountsRegistryData{kUser, {}});
    ProviderContainer container;
    std::shared_ptr<test::ScriptedSettingsHost> host = std::make_shared<test::ScriptedSettingsHost>();
    // Binds to the host's vector. It is valid because host is declared, and so initialised, before
    // it.
    std::vector<SettingsNotice>& shown = host->notices;
    std::unique_ptr<SettingsPageController> controller;
};

TEST(SettingsPageControllerCoreTest, WhatOneVisitChangesTheNextLoadsAndALogoutForgetsTheAccount)
{
    // Both visits share this API, so what the first writes through the core is what the second
    // reads.
    const std::shared_ptr<ConferaApi> api = test::sharedStandInCore(kUser).api;
    {
        Visit first(api);
        first.load();
        EXPECT_TRUE(first.controller->state().loaded);
        EXPECT_TRUE(first.controller->state().workTerms.isEmpty());
        EXPECT_FALSE(first.controller->state().termsLoadFailed);
        // A new account has the cloud features; the rest is the defaults.
        SettingsViewState fresh = kDefaultSettingsViewState;
        fresh.cloudFeaturesEnabled = true;
        EXPECT_EQ(first.held(), fresh);

        EXPECT_TRUE(first.controller->choose(settings::asrLanguage, AsrLanguage::ko));
        runTask(first.controller->toggleStats(true));
        runTask(first.controller->saveWorkTerms({QStringLiteral("OKR")}));
        // Lets the queued choice write reach the core before the first visit is destroyed.
        ASSERT_TRUE(waitUntil([&] { return first.writesDone(); }));
        SettingsNotice saved{SettingsNotice::Kind::success, QStringLiteral("已保存，下一场会议生效")};
        saved.replacesShown = true;
        EXPECT_EQ(first.shown, std::vector<SettingsNotice>{saved});
    }

    Visit second(api);
    second.load();
    EXPECT_EQ(second.controller->state().workTerms, QList<QString>{QStringLiteral("OKR")});
    EXPECT_FALSE(second.controller->state().termsLoadFailed);
    EXPECT_TRUE(second.shown.empty());
    SettingsViewState expected;
    expected.asrLanguage = AsrLanguage::ko;
    expected.statsEnabled = true;
    expected.cloudFeaturesEnabled = true;
    EXPECT_EQ(second.held(), expected);

    // Answers yes to the logout question, so the logout goes ahead.
    second.host->yes = true;
    runTask(second.controller->logout());
    EXPECT_TRUE(second.shown.empty());
    EXPECT_FALSE(second.accounts->data.current.has_value());
}

} // namespace
} // namespace cf

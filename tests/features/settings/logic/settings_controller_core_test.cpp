// The settings controller on the stand-in core: what one session changes is
// what the next one loads, and a logout clears the current account.

#include "features/settings/logic/settings_controller.h"

#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include "core/fake_accounts_store.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/settings/logic/scripted_settings_host.h"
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

const QString kUser = QStringLiteral("3c9a5e71-0b2d-4f8e-a6c4-7d1e9b0f2a63");

// One session in a container of its own, so that it starts from a fresh
// controller as after a new start.
class Session final {
public:
    // The api is handed in rather than built here, so that both sessions talk to one core and
    // whatever the first writes is there for the second to load. The providers are set before the
    // controller is read, because reading it builds it from the container as it stands at that
    // moment.
    explicit Session(const std::shared_ptr<ConferaApi>& api)
    {
        container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(api));
        container.overrideWith(accountsStoreProvider,
                                 [store = accounts](Ref) -> std::shared_ptr<AccountsStore> { return store; });
        controller = container.controller(settingsControllerProvider);
    }

    std::shared_ptr<SettingsHost> notices() { return host; }

    std::optional<SettingsLoadOutcome> load() { return runTask(controller->load(host)); }

    // Polled after changes, because persisting and toggling only queue writes; a session that ends
    // before the writer is idle could leave them unwritten.
    bool writesDone() { return container.read(settingsWriterProvider)->isIdle(); }

    // Declared before the container so the constructor's lambda can copy this pointer; the
    // override then hands out this one store, which the test reads after logout.
    std::shared_ptr<test::FakeAccountsStore> accounts =
        std::make_shared<test::FakeAccountsStore>(AccountsRegistryData{kUser, {}});
    ProviderContainer container;
    std::shared_ptr<SettingsController> controller;
    std::shared_ptr<test::ScriptedSettingsHost> host = std::make_shared<test::ScriptedSettingsHost>();
    // Binds to the host's notice list, so it has to stay declared after host.
    std::vector<SettingsNotice>& shown = host->notices;
};

TEST(SettingsControllerCoreTest, WhatOneSessionChangesTheNextLoadsAndALogoutForgetsTheAccount)
{
    // The one core shared by both sessions, which is what carries the preferences from the first
    // to the second.
    const std::shared_ptr<ConferaApi> api = test::sharedStandInCore(kUser).api;
    {
        Session first(api);
        const std::optional<SettingsLoadOutcome> loaded = first.load();
        ASSERT_TRUE(loaded.has_value());
        // A fresh core gives an empty outcome and the default view.
        EXPECT_EQ(*loaded, (SettingsLoadOutcome{}));
        EXPECT_EQ(first.controller->state(), kDefaultSettingsViewState);

        first.controller->set(settings::asrLanguage, AsrLanguage::ko);
        first.controller->persist(settings::asrLanguage, first.notices());
        runTask(first.controller->toggleStats(true, first.notices()));
        EXPECT_EQ(runTask(first.controller->saveWorkTerms({QStringLiteral("OKR")})),
                  (SettingsNotice{SettingsNotice::Kind::success, QStringLiteral("已保存，下一场会议生效")}));
        // Without this wait the second session could load before the first session's writes reach
        // the core.
        ASSERT_TRUE(waitUntil([&] { return first.writesDone(); }));
        EXPECT_TRUE(first.shown.empty());
    }

    Session second(api);
    const std::optional<SettingsLoadOutcome> loaded = second.load();
    ASSERT_TRUE(loaded.has_value());
    // The saved work term comes back in the outcome; the other two fields keep their empty values.
    EXPECT_EQ(*loaded, (SettingsLoadOutcome{{QStringLiteral("OKR")}, false, {}}));
    SettingsViewState expected;
    expected.asrLanguage = AsrLanguage::ko;
    expected.statsEnabled = true;
    EXPECT_EQ(second.controller->state(), expected);

    // The scripted host is set to answer yes before the logout runs; afterwards the store must
    // have no current account and no notice may have been shown.
    second.host->yes = true;
    runTask(second.controller->logout(second.host));
    EXPECT_TRUE(second.shown.empty());
    EXPECT_FALSE(second.accounts->data.current.has_value());
}

} // namespace
} // namespace cf

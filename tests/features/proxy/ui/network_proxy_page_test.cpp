// The page of "/settings/network" as the route table builds it: the proxy
// panel under a title bar whose back action leads to the settings.

#include <memory>

#include <gmock/gmock.h>

#include <QToolButton>
#include <QWidget>

#include "core/port_override.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "features/proxy/ui/network_proxy_page.h"
#include "features/proxy/ui/proxy_config_panel.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_settings_port.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"

namespace cf {
namespace {

// The router starts at the settings route over the app's route table, and the port answers any
// proxy read with mode off, so the panel inside the page can load without per-test expectations.
class NetworkProxyPageTest : public testing::Test {
protected:
    NetworkProxyPageTest()
    {
        test::usePort(m_container, m_port);
        // ON_CALL only sets a default answer; it does not require the call to happen.
        ON_CALL(m_port->settings(), proxyConfigGet()).WillByDefault([] {
            return test::ready(ProxyConfig{ProxyMode::off, QString(), 0});
        });
        m_router.start();
    }

    NetworkProxyPage* open()
    {
        // The page is built as the route table builds it for the network route and is parented to
        // m_window, which the fixture owns.
        auto* page = test::buildRoutedPage<NetworkProxyPage>(m_container, m_router, QString::fromLatin1(kNetworkRoute),
                                                             &m_window);
        m_window.show();
        return page;
    }

    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    ProviderContainer m_container;
    Router m_router{appRoutes(), QString::fromLatin1(kSettingsRoute), nullptr};
    QWidget m_window;
};

TEST_F(NetworkProxyPageTest, HoldsThePanelAndGoesBack)
{
    // Pushing from the settings route leaves it beneath the network page, so the back action
    // returns there.
    spawn(m_router.push(QString::fromLatin1(kNetworkRoute)));
    NetworkProxyPage* page = open();
    EXPECT_NE(page->findChild<ProxyConfigPanel*>(), nullptr);
    page->findChild<QToolButton*>(QStringLiteral("settings-network-back"))->click();
    EXPECT_EQ(m_router.current().location, QStringLiteral("/settings"));
}

TEST_F(NetworkProxyPageTest, ReachedDirectlyGoesBackToTheSettings)
{
    // Going straight to the network route, without a push from the settings, must still make the
    // back button land on /settings.
    m_router.go(QString::fromLatin1(kNetworkRoute));
    NetworkProxyPage* page = open();
    page->findChild<QToolButton*>(QStringLiteral("settings-network-back"))->click();
    EXPECT_EQ(m_router.current().location, QStringLiteral("/settings"));
}

} // namespace
} // namespace cf

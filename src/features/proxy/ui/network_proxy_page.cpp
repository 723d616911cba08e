/*
 * Builds the network settings page: a top bar with a back button and a title, above a vertical
 * scroll area that holds the proxy panel inside the settings pages' margins. The page keeps only
 * the router pointer the back button needs. The panel gets a configuration source composed from
 * the container and handles everything the user edits.
 */
#include "features/proxy/ui/network_proxy_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/routing/route_paths.h"
#include "features/proxy/ui/proxy_config_panel.h"
#include "platform/router/router.h"
#include "ui/pages/page_navigation.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"

namespace cf {

namespace {

// The settings pages' margin around their content.
constexpr int kPageMargin = 32;

} // namespace

NetworkProxyPage::NetworkProxyPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
{
    setObjectName(QStringLiteral("page-settings-network"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    QToolButton* back = makeBackButton(QStringLiteral("settings-network-back"), bar);
    // m_router is a QPointer, so a router destroyed before the click reaches popOrGo as null
    // instead of dangling.
    connect(back, &QToolButton::clicked, this, [this] { popOrGo(m_router, QString::fromLatin1(kSettingsRoute)); });
    barLayout->addWidget(back);
    // Stretch factor 1 gives the title the bar's width left over beside the back button.
    barLayout->addWidget(makePlainLabel(QStringLiteral("网络代理"), bar,
                                        {.pixelSize = 16, .semiBold = true, .wordWrap = true, .transparentForMouse = true}),
                         1);
    layout->addWidget(bar);

    QScrollArea* scroll = makeVerticalScrollArea(this);
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(kPageMargin, 16, kPageMargin, kPageMargin);
    bodyLayout->addWidget(new ProxyConfigPanel(composeProxyConfigSource(container), body));
    // The trailing stretch keeps the panel at the top when the body is taller than the panel.
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    // Stretch 1 gives the scroll area all the height below the bar.
    layout->addWidget(scroll, 1);
}

NetworkProxyPage::~NetworkProxyPage() = default;

} // namespace cf

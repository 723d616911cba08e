#include "features/auth/ui/auth_page.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "features/auth/ui/login_card.h"
#include "features/proxy/ui/proxy_config_panel.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/slim_title_bar_slot.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_brand_logo.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"

namespace cf {

namespace {

constexpr int kColumnMaxWidth = 384;
constexpr int kLogoSize = 56;
constexpr int kCardRadius = 16;
constexpr int kMargin = 24;

} // namespace

AuthPage::AuthPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSlimTitleBar(this));
    layout->addWidget(buildPage(), 1);
}

QCoro::Task<void> AuthPage::loggedIn()
{
    // Locals: the page may be gone when the flags have been read.
    const QPointer<AuthPage> self(this);
    const QPointer<Router> router = m_router;
    QCoro::Task<void> refreshing = refreshOnboardedAfterLogin(m_container.ref());
    co_await refreshing;
    if (self && router)
        router->go(QString::fromLatin1(kHomeRoute));
}

void AuthPage::openLegal(const QString& location)
{
    if (m_router)
        m_router->go(location);
}

void AuthPage::openProxyDialog()
{
    spawn(showProxyConfigDialog(this, composeProxyConfigSource(m_container)));
}

QWidget* AuthPage::buildPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("page-auth"));
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppDesignTokens::of().surfaceSubtle);
    page->setPalette(palette);

    QScrollArea* scroll = makeVerticalScrollArea(page);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // Centred between stretches, not by alignment: an aligned item's height
    // is measured at the whole width, so a message that wraps onto more
    // lines in the narrower column would be cut.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(buildColumn(content), 1000);
    row->addStretch(1);
    centring->addStretch(1);
    centring->addLayout(row);
    centring->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills the widget it is given by default; the page's
    // own background shows through instead.
    content->setAutoFillBackground(false);

    // The scroll area fills the page; the proxy entry sits over its corner.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(scroll, 0, 0);
    grid->addWidget(new ProxyCornerEntry(composeProxyConfigSource(m_container), page), 0, 0,
                    Qt::AlignTop | Qt::AlignRight);
    return page;
}

QWidget* AuthPage::buildColumn(QWidget* parent)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* column = new QWidget(parent);
    column->setMaximumWidth(kColumnMaxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new AppBrandLogo(kLogoSize, column), 0, Qt::AlignHCenter);

    layout->addWidget(makePlainLabel(QStringLiteral("Confera"), column,
                                     {.font = appFont(AppTextStyle::pageTitle), .alignment = Qt::AlignCenter}));
    layout->addWidget(makePlainLabel(QStringLiteral("隐私优先的智能会议助手"), column,
                                     {.color = tokens.textSecondary, .alignment = Qt::AlignCenter}));

    auto* card = new ElevatedSurface(column);
    card->setSurfaceColor(Qt::white);
    card->setCornerRadius(kCardRadius);
    card->setBorder(AppColorScheme::of().outline);
    card->setShadow(tokens.shadowLg);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(kLoginCardPadding, kLoginCardPadding, kLoginCardPadding, kLoginCardPadding);
    cardLayout->addWidget(new LoginCard(composeLoginController(m_container, static_cast<LoginHost&>(*this)), card));
    layout->addWidget(card);
    // The card keeps room for its shadow inside its bounds; the column
    // grows rather than cut the login card, which does not shrink.
    layout->activate();
    column->setMaximumWidth(std::max(kColumnMaxWidth, column->minimumSizeHint().width()));
    return column;
}

} // namespace cf

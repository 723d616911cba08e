#include "features/auth/ui/auth_page.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "features/auth/ui/login_card.h"
#include "features/proxy/ui/proxy_config_panel.h"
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

// Parameters by value: the frame must not depend on the card or the page,
// either of which may be gone when the flags have been read.
QCoro::Task<void> goHomeAfterLogin(Ref ref, QPointer<QWidget> page, QPointer<Router> router)
{
    co_await refreshOnboardedAfterLogin(ref);
    if (page && router)
        router->go(QString::fromLatin1(kHomeRoute));
}

} // namespace

AuthPage::AuthPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSlimTitleBar(this));
    layout->addWidget(buildPage(container, router), 1);
}

QWidget* AuthPage::buildPage(ProviderContainer& container, Router* router)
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
    centring->addStretch(1);
    centring->addWidget(buildColumn(container, router, content), 0, Qt::AlignHCenter);
    centring->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills the widget it is given by default; the page's
    // own background shows through instead.
    content->setAutoFillBackground(false);

    // The scroll area fills the page; the proxy entry sits over its corner.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(scroll, 0, 0);
    grid->addWidget(new ProxyCornerEntry(container, page), 0, 0, Qt::AlignTop | Qt::AlignRight);
    return page;
}

QWidget* AuthPage::buildColumn(ProviderContainer& container, Router* router, QWidget* parent)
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
    const Ref ref = container.ref();
    const QPointer<QWidget> page(this);
    const QPointer<Router> pageRouter(router);
    cardLayout->addWidget(new LoginCard(
        container, router, [ref, page, pageRouter] { return goHomeAfterLogin(ref, page, pageRouter); }, card));
    layout->addWidget(card);
    // The card keeps room for its shadow inside its bounds; the column
    // grows rather than cut the login card, which does not shrink.
    layout->activate();
    column->setMaximumWidth(std::max(kColumnMaxWidth, column->minimumSizeHint().width()));
    return column;
}

} // namespace cf

/*
 * Builds the shared back button for page top bars and the rule for leaving a page.
 */
#include "ui/pages/page_navigation.h"

#include <QString>
#include <QToolButton>

#include "platform/router/router.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

constexpr int kBackIconSize = 22;

} // namespace

QToolButton* makeBackButton(const QString& key, QWidget* parent)
{
    auto* back = new QToolButton(parent);
    back->setObjectName(key);
    // The icon is drawn at the button's device pixel ratio in the current scheme's onSurface
    // colour, so it stays sharp on high-density screens.
    back->setIcon(appSvgIconSet(AppSvgIcon::chevronLeft, kBackIconSize, AppColorScheme::of().onSurface,
                                back->devicePixelRatioF()));
    back->setIconSize(QSize(kBackIconSize, kBackIconSize));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setToolTip(QStringLiteral("返回"));
    back->setAutoRaise(true);
    return back;
}

void popOrGo(Router* router, const QString& fallback)
{
    if (!router)
        return;
    // Popping is preferred whenever the router has history; only a page reached directly falls
    // back to `fallback`.
    if (router->canPop()) {
        router->pop();
        return;
    }
    router->go(fallback);
}

} // namespace cf

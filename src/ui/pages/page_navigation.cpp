#include "ui/pages/page_navigation.h"

#include <QString>
#include <QToolButton>

#include "platform/router/router.h"

namespace cf {

QToolButton* makeBackButton(const QString& key, QWidget* parent)
{
    auto* back = new QToolButton(parent);
    back->setObjectName(key);
    back->setText(QStringLiteral("‹"));
    back->setToolTip(QStringLiteral("返回"));
    back->setAutoRaise(true);
    return back;
}

void popOrGo(Router* router, const QString& fallback)
{
    if (!router)
        return;
    if (router->canPop()) {
        router->pop();
        return;
    }
    router->go(fallback);
}

} // namespace cf

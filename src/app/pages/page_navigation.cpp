/*
 * Pops the router when it can and otherwise goes to the fallback route; a null router does
 * nothing.
 */
#include "app/pages/page_navigation.h"

#include <QString>

#include "platform/router/router.h"

namespace cf {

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

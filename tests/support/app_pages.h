#pragma once

// Page tests route on the application's own table: their routers take
// appRoutes(), and they build their pages the way the router view does,
// through the table's page of a route, in the test's container with the
// test's overrides. A page test then sees the routes, parameters and
// arguments the running application has, not a copy that may drift.

#include <optional>
#include <typeinfo>
#include <utility>

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include "app/router/app_routes.h"
#include "platform/router/route_argument.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

namespace cf::test {

// The page the application's table builds for `location` (with `argument`),
// a child of `parent`. The router is the one the page navigates with; the
// page is built whatever its current location. A location without a route,
// or a page of another type than `Page`, is a mistake of the test: it stops.
template <typename Page>
Page* buildRoutedPage(ProviderContainer& container, Router& router, const QString& location, QWidget* parent,
                      RouteArgument argument = {})
{
    std::optional<RouteState> route = matchRoute(appRoutes(), location);
    if (!route)
        qFatal("no route of the application matches %s", qPrintable(location));
    route->argument = std::move(argument);
    QWidget* built = buildAppPage(container, router, *route);
    auto* page = dynamic_cast<Page*>(built);
    if (!page)
        qFatal("the page of %s is no %s", qPrintable(location), typeid(Page).name());
    if (parent)
        page->setParent(parent);
    return page;
}

} // namespace cf::test

#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "platform/router/router.h"

class QWidget;

namespace cf {

class ProviderContainer;

// Builds the page of one route.
using AppPageFactory = std::function<QWidget*(ProviderContainer& container, Router& router, const RouteState& route)>;

struct AppRoute {
    QString pattern;
    bool inShell;  // shown inside the sidebar shell
    AppPageFactory factory;
};

// The application's routes, each listed once: four pages of their own at
// the top level, the rest inside the sidebar shell, every one with its
// page. A visit to the meeting page without a meeting entry shows a
// placeholder for the moment it takes to be sent on to the meetings list.
// "/data-policy" has no page of its own: the redirect sends it on.
const QList<AppRoute>& appRouteTable();

// The table as the router matches it.
QList<RouteDefinition> appRoutes();

// The page of a matched route; nullptr when nothing matched.
QWidget* buildAppPage(ProviderContainer& container, Router& router, const RouteState& route);

} // namespace cf

#pragma once

#include <QString>

namespace cf {

// Whether the sidebar item of `path` is highlighted on `location` (a path
// without query): its own path, and for "/meetings" also every meeting,
// post-meeting and pre-meeting page.
bool isRouteActive(const QString& location, const QString& path);

// The location without its query.
QString pathOfLocation(const QString& location);

} // namespace cf

#include "app/shell/route_active.h"

namespace cf {

bool isRouteActive(const QString& location, const QString& path)
{
    if (location == path)
        return true;
    if (path != QStringLiteral("/meetings"))
        return false;
    return location.startsWith(QStringLiteral("/meeting")) || location.startsWith(QStringLiteral("/postmeeting"))
        || location.startsWith(QStringLiteral("/pre-meeting"));
}

QString pathOfLocation(const QString& location)
{
    const qsizetype query = location.indexOf(QLatin1Char('?'));
    return query < 0 ? location : location.left(query);
}

} // namespace cf

/*
 * Decides whether a sidebar path counts as active for a location, letting the meetings entry also
 * cover meeting, post-meeting and pre-meeting pages, and cuts the query off a location.
 */
#include "app/shell/route_active.h"

#include "core/routing/route_paths.h"

namespace cf {

bool isRouteActive(const QString& location, const QString& path)
{
    if (location == path)
        return true;
    if (path != QString::fromLatin1(kMeetingsRoute))
        return false;
    return location.startsWith(QString::fromLatin1(kMeetingRoute)) || location.startsWith(QString::fromLatin1(kPostMeetingPrefix))
        || location.startsWith(QString::fromLatin1(kPreMeetingRoute));
}

QString pathOfLocation(const QString& location)
{
    // With no '?' indexOf gives -1, and the location comes back whole.
    const qsizetype query = location.indexOf(QLatin1Char('?'));
    return query < 0 ? location : location.left(query);
}

} // namespace cf

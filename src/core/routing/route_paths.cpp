/*
 * Builds one meeting's minutes location: "m1" gives "/postmeeting/m1".
 */
#include "core/routing/route_paths.h"

namespace cf {

QString postMeetingRoute(const QString& meetingId)
{
    return QString::fromLatin1(kPostMeetingPrefix) + QLatin1Char('/') + meetingId;
}

} // namespace cf

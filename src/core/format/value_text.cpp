/*
 * Returns fixed words that no locale setting changes.
 */
#include "core/format/value_text.h"

namespace cf {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace cf

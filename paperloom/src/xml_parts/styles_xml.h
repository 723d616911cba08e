#pragma once

#include <QString>

namespace paperloom::StylesXml {

// fontSize is in half-points.
QString generate(const QString &fontFamily, int fontSize);

} // namespace paperloom::StylesXml

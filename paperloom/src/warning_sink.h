#pragma once

#include <functional>

#include <QString>

namespace paperloom {

// Where the library's warnings go. The default writes through qWarning; the
// application routes them into its own logger.
using WarningSink = std::function<void(const QString &message)>;

// Installs a sink; an empty function restores the default. Thread-safe.
void setWarningSink(WarningSink sink);
void warn(const QString &message);

} // namespace paperloom

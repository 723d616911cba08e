#include "core/app_paths.h"

#include <QDir>

namespace cf {

QString appDataRoot()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return appData;
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty())
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

bool isTestMode()
{
    return qEnvironmentVariableIsSet("CF_TEST_MODE");
}

} // namespace cf

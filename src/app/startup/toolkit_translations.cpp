/*
 * Loads qtbase for the zh_CN locale from Qt's translations folder into a translator owned by the
 * application and installs it. When no file is found, it logs a warning and deletes the
 * translator.
 */
#include "app/startup/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/logging/cf_log.h"

namespace cf {

bool installToolkitTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The locale, the prefix "_" and the folder make QTranslator look for files such as
    // qtbase_zh_CN.qm.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        cfWarn(QStringLiteral("boot"), QStringLiteral("toolkit translation qtbase_zh_CN not found in ") + folder);
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace cf

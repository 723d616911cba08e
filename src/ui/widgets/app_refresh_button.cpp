/*
 * Builds the shared reload button: a text-style button on the platform refresh key, with
 * autoDefault off so it does not become a dialog's default button.
 */
#include "ui/widgets/app_refresh_button.h"

#include <QKeySequence>
#include <QPushButton>

#include "ui/theme/app_theme.h"

namespace cf {

QPushButton* makeAppRefreshButton(const QString& key, QWidget* parent)
{
    auto* refresh = new QPushButton(QStringLiteral("刷新"), parent);
    refresh->setObjectName(key);
    refresh->setShortcut(QKeySequence::Refresh);
    refresh->setToolTip(QStringLiteral("刷新 (F5)"));
    setButtonVariant(refresh, AppButtonVariant::text);
    refresh->setAutoDefault(false);
    refresh->setCursor(Qt::PointingHandCursor);
    return refresh;
}

} // namespace cf

#include "ui/list/row_tool_tip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

namespace cf {

bool showRowToolTip(const QHelpEvent& event, const QString& tip, QAbstractItemView& view, const QRect& rowRect)
{
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    const QString shown = Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal) : tip;
    QToolTip::showText(event.globalPos(), shown, view.viewport(), rowRect);
    return true;
}

} // namespace cf

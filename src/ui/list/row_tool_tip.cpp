/*
 * Shows list-row tool tips so that their text always appears as plain text.
 */
#include "ui/list/row_tool_tip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

namespace cf {

QString plainToolTipText(const QString& text)
{
    // Text that Qt would take as rich text is converted to escaped markup; any other text passes
    // unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

bool showRowToolTip(const QHelpEvent& event, const QString& tip, QAbstractItemView& view, const QRect& rowRect)
{
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(event.globalPos(), plainToolTipText(tip), view.viewport(), rowRect);
    return true;
}

} // namespace cf

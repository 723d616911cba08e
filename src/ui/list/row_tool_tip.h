#pragma once

class QAbstractItemView;
class QHelpEvent;
class QRect;
#include <QString>

namespace cf {

// `text` as a tool tip that shows it as plain text: one that looks like
// markup is turned into the markup that shows it unchanged.
QString plainToolTipText(const QString& text);

// Answers a tool-tip event over a list row: shows `tip` as plain text (a
// text that looks like markup is not rendered as such) while the pointer
// stays within `rowRect`, or hides any tool tip when `tip` is empty. True
// when a tip is shown.
bool showRowToolTip(const QHelpEvent& event, const QString& tip, QAbstractItemView& view, const QRect& rowRect);

} // namespace cf

#pragma once

class QAbstractItemView;
class QHelpEvent;
class QRect;
class QString;

namespace cf {

// Answers a tool-tip event over a list row: shows `tip` as plain text (a
// text that looks like markup is not rendered as such) while the pointer
// stays within `rowRect`, or hides any tool tip when `tip` is empty. True
// when a tip is shown.
bool showRowToolTip(const QHelpEvent& event, const QString& tip, QAbstractItemView& view, const QRect& rowRect);

} // namespace cf

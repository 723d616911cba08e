#pragma once

#include <QColor>
#include <QFrame>
#include <QList>

class QLabel;
class QPixmap;
class QWidget;

namespace cf {

// The margins and spacing of a centred column; -1 keeps the layout's own.
struct CentredColumnStyle {
    int margin = -1;
    int spacing = -1;
};

// A widget that holds `content` (moved into it) in a column, each piece
// centred across and the whole in the middle from top to bottom: loading,
// error and empty states.
QWidget* makeCentredColumn(QWidget* parent, const QList<QWidget*>& content, const CentredColumnStyle& style = {});

// A plain line in the palette's mid colour, QFrame::HLine or QFrame::VLine.
// A thickness above 0 fixes the line's height (across a horizontal line) or
// width (across a vertical one).
QFrame* makeDivider(QFrame::Shape shape, QWidget* parent, int thickness = 0);

// A square tile `size` wide with `glyph` in its middle on a rounded
// background.
QLabel* makeIconTile(const QPixmap& glyph, int size, int cornerRadius, const QColor& background, QWidget* parent);

} // namespace cf

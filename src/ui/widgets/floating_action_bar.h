#pragma once

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QString;
class QWidget;

namespace cf {

class ElevatedSurface;

// A form page's raised bar of actions that floats over the bottom of the
// page, and the row its buttons go in.
struct FloatingActionBar {
    ElevatedSurface* surface;
    QHBoxLayout* row;
};
FloatingActionBar makeFloatingActionBar(QWidget* page, const QString& objectName);

// The bar's buttons: tall enough to hit, with a hand cursor.
void styleFloatingActions(std::initializer_list<QPushButton*> buttons);

// Centres the bar at the bottom of its page, at most `maxWidth` wide and
// `margin` away from the page's edges.
void placeFloatingActionBar(ElevatedSurface* bar, int maxWidth, int margin);

// Scrolls `scroll` so that whatever takes the keyboard focus inside it (a
// field reached with Tab, a row just added) stands clear of `bar`, which
// floats over the scroll area's bottom.
void keepFocusClearOfFloatingBar(QScrollArea* scroll, ElevatedSurface* bar);

} // namespace cf

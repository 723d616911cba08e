#pragma once

#include <QColor>
#include <QString>

class QProgressBar;
class QPushButton;

namespace cf {

// A small progress ring on a button, hidden until the button is busy. A
// valid `ringColor` colours the ring (white on a filled button).
QProgressBar* addButtonBusyRing(QPushButton* button, const QColor& ringColor = QColor());

// While busy the ring, centred, takes the place of the button's label;
// otherwise the button shows `label`.
void setButtonBusy(QPushButton* button, QProgressBar* ring, bool busy, const QString& label);

} // namespace cf

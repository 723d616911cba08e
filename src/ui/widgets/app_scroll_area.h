#pragma once

class QScrollArea;
class QWidget;

namespace cf {

// A frameless scroll area that scrolls up and down only; its widget takes
// the area's width.
QScrollArea* makeVerticalScrollArea(QWidget* parent);

} // namespace cf

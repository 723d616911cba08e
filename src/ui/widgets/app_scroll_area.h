#pragma once

class QScrollArea;
class QWidget;

namespace cf {

// A frameless scroll area that scrolls up and down only; its widget takes
// the area's width.
QScrollArea* makeVerticalScrollArea(QWidget* parent);

// Makes `content` the area's widget, centred between side margins of 24
// when its maximum width leaves room.
void setCentredScrollContent(QScrollArea* scroll, QWidget* content);

} // namespace cf

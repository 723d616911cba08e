#include "ui/widgets/app_scroll_area.h"

#include <QScrollArea>

#include "ui/theme/app_theme.h"

namespace cf {

QScrollArea* makeVerticalScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setScrollBarStyle(scroll);
    return scroll;
}

} // namespace cf

#include "ui/widgets/app_scroll_area.h"

#include <QHBoxLayout>
#include <QScrollArea>

#include "ui/theme/app_theme.h"

namespace cf {

QScrollArea* makeVerticalScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own: it would hold the focus without showing it.
    // It still scrolls to whichever field inside it takes the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    setScrollBarStyle(scroll);
    return scroll;
}

void setCentredScrollContent(QScrollArea* scroll, QWidget* content)
{
    auto* centring = new QWidget(scroll);
    auto* centred = new QHBoxLayout(centring);
    centred->setContentsMargins(24, 0, 24, 0);
    centred->addStretch(1);
    centred->addWidget(content, 100);
    centred->addStretch(1);
    scroll->setWidget(centring);
}

} // namespace cf

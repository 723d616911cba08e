#include "ui/widgets/app_scroll_area.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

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
    constexpr int kSideMargin = 24;
    auto* centring = new QWidget(scroll);
    auto* centred = new QHBoxLayout(centring);
    centred->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    centred->addStretch(1);
    centred->addWidget(content, 100);
    centred->addStretch(1);
    scroll->setWidget(centring);
    // Without its scroll bar the viewport is wider by the bar's width: the
    // same room on the right keeps the column where it stands, instead of
    // shifting it by half a bar as the bar comes and goes.
    QScrollBar* bar = scroll->verticalScrollBar();
    const auto keepCentre = [centred, bar](int minimum, int maximum) {
        const int room = maximum > minimum ? 0 : bar->sizeHint().width();
        centred->setContentsMargins(kSideMargin, 0, kSideMargin + room, 0);
    };
    QObject::connect(bar, &QScrollBar::rangeChanged, centring, keepCentre);
    keepCentre(bar->minimum(), bar->maximum());
}

} // namespace cf

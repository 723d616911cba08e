/*
 * Gives a push button a hidden, indeterminate QProgressBar. setButtonBusy then swaps that ring
 * with the button's text, so the caller keeps the returned ring and passes it back together with
 * the label.
 */
#include "ui/widgets/app_button_busy_ring.h"

#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

namespace cf {

namespace {

constexpr int kRingSize = 16;

} // namespace

QProgressBar* addButtonBusyRing(QPushButton* button, const QColor& ringColor)
{
    auto* ring = new QProgressBar(button);
    ring->setRange(0, 0);
    ring->setTextVisible(false);
    ring->setFixedSize(kRingSize, kRingSize);
    if (ringColor.isValid()) {
        QPalette palette = ring->palette();
        palette.setColor(QPalette::Highlight, ringColor);
        ring->setPalette(palette);
    }
    ring->hide();
    return ring;
}

void setButtonBusy(QPushButton* button, QProgressBar* ring, bool busy, const QString& label)
{
    button->setText(busy ? QString() : label);
    ring->setVisible(busy);
    // The ring is centred from the button's current size: a 100×32 button puts the 16 px ring at
    // (42, 8).
    if (busy)
        ring->move((button->width() - ring->width()) / 2, (button->height() - ring->height()) / 2);
}

} // namespace cf

#include "ui/pages/page_focus.h"

#include <QWidget>

namespace cf {

void landFocusOnPage(QWidget* page)
{
    if (!page || !page->isEnabled())
        return;
    const auto* declared = dynamic_cast<const FocusLandingPage*>(page);
    QWidget* landing = declared ? declared->focusLanding() : nullptr;
    if (landing && page->isAncestorOf(landing) && landing->isVisibleTo(page) && landing->isEnabled()) {
        landing->setFocus(Qt::OtherFocusReason);
        return;
    }
    page->setFocus(Qt::OtherFocusReason);
}

bool holdsFocus(const QWidget* page)
{
    // The window's focus, not the application's: a dialog over the window
    // has the keys for now, and closing it gives them back there.
    const QWidget* focused = page ? page->window()->focusWidget() : nullptr;
    return focused && (focused == page || page->isAncestorOf(focused)) && focused->isVisible();
}

} // namespace cf

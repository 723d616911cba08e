#pragma once

// Clicks delivered the way the window system delivers a user's click: to a
// window, where a modal dialog's blocked window drops it and an open popup
// takes it. QTest's widget overloads hand the event to the widget directly
// and would bypass both.

#include <QDialog>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace cf::test {

inline void clickWindowAt(QWidget* widget, QPoint position)
{
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, position));
}

// A click on the dimmed window beside the dialog, in its top-left corner.
inline void clickOutsideDialog(const QDialog* dialog)
{
    clickWindowAt(dialog->parentWidget()->window(), QPoint(4, 4));
}

// A click on the dialog's card, near its top edge, where no control lies.
inline void clickInsideDialog(const QDialog* dialog)
{
    auto* card = dialog->findChild<QWidget*>(QStringLiteral("app-dialog-card"));
    clickWindowAt(card, QPoint(card->width() / 2, 8));
}

} // namespace cf::test

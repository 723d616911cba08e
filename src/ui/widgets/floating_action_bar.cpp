#include "ui/widgets/floating_action_bar.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

FloatingActionBar makeFloatingActionBar(QWidget* page, const QString& objectName)
{
    auto* bar = new ElevatedSurface(page);
    bar->setObjectName(objectName);
    bar->setCornerRadius(16);
    bar->setSurfaceColor(page->palette().color(QPalette::Window));
    bar->setShadow(AppDesignTokens::of().shadowLg);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    keepSnackBarsAbove(bar);
    return {bar, layout};
}

void styleFloatingActions(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* button : buttons) {
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
    }
}

void placeFloatingActionBar(ElevatedSurface* bar, int maxWidth, int margin)
{
    const QWidget* page = bar->parentWidget();
    // The width and the margin are those of the visible bar; its shadow
    // spills beyond them.
    const QMargins shadow = bar->contentsMargins();
    const int width = std::min(maxWidth, std::max(0, page->width() - 2 * margin));
    const int height = bar->sizeHint().height();
    const int surfaceHeight = height - shadow.top() - shadow.bottom();
    bar->setGeometry((page->width() - width) / 2 - shadow.left(), page->height() - margin - surfaceHeight - shadow.top(),
                     width + shadow.left() + shadow.right(), height);
    bar->raise();
}

namespace {

void scrollClearOfBar(QScrollArea* scroll, const QWidget* bar, QWidget* focused)
{
    QWidget* content = scroll->widget();
    if (!content || !content->isAncestorOf(focused) || !focused->isVisible())
        return;
    constexpr int kGap = 12;
    QWidget* viewport = scroll->viewport();
    const QRect target(focused->mapTo(viewport, QPoint(0, 0)), focused->size());
    // The part of the viewport the bar leaves free.
    int freeBottom = viewport->height();
    if (bar->isVisible()) {
        // The bar is no child of the viewport: meet in global coordinates.
        const QRect barRect(viewport->mapFromGlobal(bar->mapToGlobal(bar->contentsRect().topLeft())),
                            bar->contentsRect().size());
        if (barRect.intersects(viewport->rect()))
            freeBottom = std::min(freeBottom, barRect.top());
    }
    QScrollBar* vertical = scroll->verticalScrollBar();
    if (target.bottom() + kGap > freeBottom)
        vertical->setValue(vertical->value() + target.bottom() + kGap - freeBottom);
    else if (target.top() - kGap < 0)
        vertical->setValue(vertical->value() + target.top() - kGap);
}

} // namespace

void keepFocusClearOfFloatingBar(QScrollArea* scroll, ElevatedSurface* bar)
{
    // Held as plain widgets and cast only while whole: the focus also moves
    // while the page is being destroyed, when the scroll area is no longer a
    // QScrollArea, and reading it as one then is undefined.
    const QPointer<QWidget> area(scroll);
    const QPointer<QWidget> floating(bar);
    const auto scrollAreaOf = [](const QPointer<QWidget>& widget) { return qobject_cast<QScrollArea*>(widget.data()); };
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [area, floating, scrollAreaOf](QWidget*, QWidget* now) {
        if (!scrollAreaOf(area) || !floating || !now)
            return;
        // A row just added has no place yet; look once the layout has run.
        const QPointer<QWidget> focused(now);
        QTimer::singleShot(0, area, [area, floating, focused, scrollAreaOf] {
            QScrollArea* scrollArea = scrollAreaOf(area);
            if (scrollArea && floating && focused && focused == QApplication::focusWidget())
                scrollClearOfBar(scrollArea, floating, focused);
        });
    });
    // The page grows only once the new row is laid out: look again then.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, [area, floating, scrollAreaOf] {
        QScrollArea* scrollArea = scrollAreaOf(area);
        if (scrollArea && floating && QApplication::focusWidget())
            scrollClearOfBar(scrollArea, floating, QApplication::focusWidget());
    });
}

} // namespace cf

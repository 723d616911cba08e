#include "ui/widgets/floating_action_bar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>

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

} // namespace cf

#include "ui/widgets/floating_action_bar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/elevated_surface.h"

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
    const int width = std::min(maxWidth, std::max(0, page->width() - 2 * margin));
    const int height = bar->sizeHint().height();
    bar->setGeometry((page->width() - width) / 2, page->height() - height - margin, width, height);
    bar->raise();
}

} // namespace cf

/*
 * Lays out a placeholder page: an optional slim title bar, then the title centred in the space
 * that remains.
 */
#include "ui/pages/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/pages/slim_title_bar_slot.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

PlaceholderPage::PlaceholderPage(const QString& title, bool withTitleBar, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("placeholder-page"));
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the title bar span the full width of the page.
    layout->setContentsMargins(0, 0, 0, 0);
    if (withTitleBar)
        layout->addWidget(makeSlimTitleBar(this));
    QLabel* label = makePlainLabel(title, this, {.alignment = Qt::AlignCenter});
    label->setObjectName(QStringLiteral("placeholder-page-title"));
    // The stretch of 1 gives the label all the height left below the bar, which centres the title
    // vertically.
    layout->addWidget(label, 1);
}

} // namespace cf

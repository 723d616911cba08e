/*
 * Builds a page that only shows its title, centred and as plain text, optionally below the slim
 * window title bar; the label takes all the remaining height.
 */
#include "app/pages/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/pages/slim_title_bar_slot.h"

namespace cf {

PlaceholderPage::PlaceholderPage(const QString& title, bool withTitleBar, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("placeholder-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (withTitleBar)
        layout->addWidget(makeSlimTitleBar(this));
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("placeholder-page-title"));
    // Plain text, so a title containing markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 1);
}

} // namespace cf

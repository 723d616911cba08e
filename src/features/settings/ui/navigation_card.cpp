/*
 * Gives a card with no title or subtitle whose rows are built by settings_ui::navigationRow and
 * appended in call order; callers connect the returned button themselves.
 */
#include "features/settings/ui/navigation_card.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace cf {

NavigationCard::NavigationCard(QWidget* parent)
    : SettingsCard(QString(), QString(), parent)
{
}

NavigationCard::~NavigationCard() = default;

QPushButton* NavigationCard::addRow(const QString& key, const QString& title, const QString& subtitle,
                                    const settings_ui::NavigationLook& look, QLabel** subtitleLabel)
{
    QPushButton* row = settings_ui::navigationRow(key, title, subtitle, look, this, subtitleLabel);
    rows()->addWidget(row);
    return row;
}

} // namespace cf

#pragma once

#include "features/settings/ui/settings_card.h"

namespace cf {

// A card of rows that each lead elsewhere.
class NavigationCard : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationCard)

public:
    explicit NavigationCard(QWidget* parent);
    ~NavigationCard() override;

    // A row named `key`; its second line is handed out when asked for.
    QPushButton* addRow(const QString& key, const QString& title, const QString& subtitle,
                        const settings_ui::NavigationLook& look, QLabel** subtitleLabel = nullptr);
};

} // namespace cf

#pragma once

#include "features/settings/ui/settings_card.h"

namespace cf {

// The cloud features switch; a meeting in progress holds it.
class CloudFeaturesCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloudFeaturesCard)

public:
    explicit CloudFeaturesCard(QWidget* parent);
    ~CloudFeaturesCard() override;

    void render(bool enabled, bool loaded, bool meeting);
    // The control a landing on this card focuses.
    QWidget* control() const;

signals:
    // The user turned the switch; not sent while the card shows a value.
    void toggled(bool on);

private:
    QLabel* m_cardSubtitle = nullptr;
    AppSwitch* m_switch = nullptr;
    QLabel* m_subtitle = nullptr;
    bool m_rendering = false;
};

} // namespace cf

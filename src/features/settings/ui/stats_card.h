#pragma once

#include "features/settings/ui/settings_card.h"

namespace cf {

// The anonymous statistics switch and the reset of their identifier.
class StatsCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatsCard)

public:
    explicit StatsCard(QWidget* parent);
    ~StatsCard() override;

    void render(bool enabled, bool loaded);

signals:
    // The user turned the switch; not sent while the card shows a value.
    void toggled(bool on);
    void resetRequested();

private:
    AppSwitch* m_switch = nullptr;
    QLabel* m_subtitle = nullptr;
    bool m_rendering = false;
};

} // namespace cf

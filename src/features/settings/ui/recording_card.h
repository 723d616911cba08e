#pragma once

#include "features/settings/ui/settings_card.h"

namespace cf {

// The local recording backup switch.
class RecordingCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingCard)

public:
    explicit RecordingCard(QWidget* parent);
    ~RecordingCard() override;

    void render(bool enabled, bool loaded);

signals:
    // The user turned the switch; not sent while the card shows a value.
    void toggled(bool on);

private:
    AppSwitch* m_switch = nullptr;
    bool m_rendering = false;
};

} // namespace cf

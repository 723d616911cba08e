#pragma once

#include "features/settings/ui/settings_card.h"

namespace cf {

// The version, what the application is, and where feedback goes.
class AboutCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutCard)

public:
    explicit AboutCard(QWidget* parent);
    ~AboutCard() override;
};

} // namespace cf

#pragma once

#include "core/close/close_behavior.h"
#include "features/settings/ui/settings_card.h"

namespace cf {

class DesktopShell;

// What the window's close button does. Without a system tray the tray
// choice stays visible (a stored one stays checked) but cannot be taken,
// and says what a close does instead.
class CloseBehaviorCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloseBehaviorCard)

public:
    CloseBehaviorCard(const DesktopShell& desktop, QWidget* parent);
    ~CloseBehaviorCard() override;

    void render(CloseBehavior behavior, bool loaded);

signals:
    void chosen(CloseBehavior behavior);

private:
    SettingsRadioGroup* m_choices = nullptr;
};

} // namespace cf

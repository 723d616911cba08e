#pragma once

#include "features/settings/ui/settings_card.h"

class QSlider;

namespace cf {

struct SettingsViewState;

// The auto pause switch with its minutes, and the pause timeout after which
// a paused meeting ends.
class AutoPauseCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoPauseCard)

public:
    explicit AutoPauseCard(QWidget* parent);
    ~AutoPauseCard() override;

    void render(const SettingsViewState& state, bool loaded);

    // None of the signals is sent while the card shows a value.
signals:
    void autoPauseToggled(bool on);
    // `settled` is false while the slider is dragged; a drag ends with the
    // released signal.
    void autoPauseMinutesChanged(int minutes, bool settled);
    void autoPauseMinutesReleased();
    void pauseTimeoutMinutesChanged(int minutes, bool settled);
    void pauseTimeoutMinutesReleased();

private:
    QSlider* minutesSlider(const QString& key, int minMinutes, int maxMinutes, QLabel** valueLabel, QWidget** row);

    AppSwitch* m_autoPauseSwitch = nullptr;
    QLabel* m_autoPauseSubtitle = nullptr;
    QWidget* m_autoPauseSliderRow = nullptr;
    QSlider* m_autoPauseSlider = nullptr;
    QLabel* m_autoPauseValue = nullptr;
    QSlider* m_pauseTimeoutSlider = nullptr;
    QLabel* m_pauseTimeoutValue = nullptr;
    bool m_rendering = false;
};

} // namespace cf

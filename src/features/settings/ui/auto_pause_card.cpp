/*
 * Builds the auto pause card from three controls: a switch, a delay slider that is visible only
 * while auto pause is on, and a pause timeout slider. Both sliders count in steps of kMinutesStep
 * and report minutes, together with a settled flag that is false during a drag. render writes a
 * SettingsViewState into the widgets while m_rendering is set, so the handlers emit nothing while
 * the card is showing a value. Every control takes its enabled state from the loaded flag.
 */
#include "features/settings/ui/auto_pause_card.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>

#include "features/settings/logic/settings_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_slider.h"
#include "ui/widgets/app_switch.h"

namespace cf {

using settings_ui::kMinutesStep;
using settings_ui::minutesText;

AutoPauseCard::AutoPauseCard(QWidget* parent)
    : SettingsCard(QStringLiteral("自动暂停"),
                   QStringLiteral("长时间无发言自动暂停转写以节约转写成本；暂停超过上限自动结束会议"), parent)
{
    m_autoPauseSwitch = settings_ui::switchRow(QStringLiteral("settings-auto-pause-enabled"),
                                               QStringLiteral("启用自动暂停"), rows(), this, &m_autoPauseSubtitle);
    connect(m_autoPauseSwitch, &AppSwitch::toggled, this, [this](bool on) {
        // Without the guard, setChecked in render would echo the shown value back out as a user's
        // choice.
        if (!m_rendering)
            emit autoPauseToggled(on);
    });

    m_autoPauseSlider = minutesSlider(QStringLiteral("settings-auto-pause-minutes"), kAutoPauseMinutesMin,
                                      kAutoPauseMinutesMax, &m_autoPauseValue, &m_autoPauseSliderRow);
    rows()->addWidget(m_autoPauseSliderRow);
    connect(m_autoPauseSlider, &QSlider::valueChanged, this, [this](int steps) {
        if (!m_rendering)
            emit autoPauseMinutesChanged(steps * kMinutesStep, !m_autoPauseSlider->isSliderDown());
    });
    connect(m_autoPauseSlider, &QSlider::sliderReleased, this, &AutoPauseCard::autoPauseMinutesReleased);

    rows()->addWidget(settings_ui::secondaryLabel(QStringLiteral("暂停超过此时长自动结束会议"), this));
    QWidget* timeoutRow = nullptr;
    m_pauseTimeoutSlider = minutesSlider(QStringLiteral("settings-pause-timeout-minutes"), kPauseTimeoutMinutesMin,
                                         kPauseTimeoutMinutesMax, &m_pauseTimeoutValue, &timeoutRow);
    rows()->addWidget(timeoutRow);
    connect(m_pauseTimeoutSlider, &QSlider::valueChanged, this, [this](int steps) {
        if (!m_rendering)
            emit pauseTimeoutMinutesChanged(steps * kMinutesStep, !m_pauseTimeoutSlider->isSliderDown());
    });
    connect(m_pauseTimeoutSlider, &QSlider::sliderReleased, this, &AutoPauseCard::pauseTimeoutMinutesReleased);
}

AutoPauseCard::~AutoPauseCard() = default;

QSlider* AutoPauseCard::minutesSlider(const QString& key, int minMinutes, int maxMinutes, QLabel** valueLabel,
                                      QWidget** row)
{
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    // The chosen value stands out and the upper bound stays quiet, so the
    // row does not read as a range from one to the other.
    *valueLabel = settings_ui::plainLabel(minutesText(minMinutes), line, 13, true, AppColorScheme::of().primary);
    (*valueLabel)->setObjectName(key + QStringLiteral("-value"));
    (*valueLabel)->setMinimumWidth(64);
    layout->addWidget(*valueLabel);
    auto* slider = new AppSlider(Qt::Horizontal, line);
    slider->setObjectName(key);
    // The range is in steps, not minutes. The bounds are divided by kMinutesStep with integer
    // division, so a maximum of 62 minutes at a step of 5 gives 12 steps.
    slider->setRange(minMinutes / kMinutesStep, maxMinutes / kMinutesStep);
    slider->setSingleStep(1);
    // Page Up/Down and clicks on the groove also move a single step.
    slider->setPageStep(1);
    layout->addWidget(slider, 1);
    QLabel* bound = settings_ui::secondaryLabel(minutesText(maxMinutes), line);
    bound->setObjectName(key + QStringLiteral("-max"));
    layout->addWidget(bound);
    // The value rides along with the handle while it is dragged.
    connect(slider, &QSlider::sliderMoved, slider, [slider](int steps) {
        QToolTip::showText(QCursor::pos(), minutesText(steps * kMinutesStep), slider);
    });
    *row = line;
    return slider;
}

void AutoPauseCard::render(const SettingsViewState& state, bool loaded)
{
    m_rendering = true;
    // Before loading, the controls already show the holder's values, but they stay disabled.
    m_autoPauseSwitch->setEnabled(loaded);
    m_autoPauseSwitch->setChecked(state.autoPauseEnabled);
    m_autoPauseSubtitle->setText(state.autoPauseEnabled
                                     ? QStringLiteral("无发言 %1 分钟后自动暂停").arg(state.autoPauseMinutes)
                                     : QStringLiteral("已关闭"));
    // Only the delay row is hidden while auto pause is off; the timeout row stays visible either
    // way.
    m_autoPauseSliderRow->setVisible(state.autoPauseEnabled);
    m_autoPauseSlider->setEnabled(loaded);
    // Integer division puts a value between steps on the step below: 23 minutes at a step of 5
    // sets 4 steps, while the label still reads 23.
    m_autoPauseSlider->setValue(state.autoPauseMinutes / kMinutesStep);
    m_autoPauseValue->setText(minutesText(state.autoPauseMinutes));
    m_pauseTimeoutSlider->setEnabled(loaded);
    m_pauseTimeoutSlider->setValue(state.pauseTimeoutMinutes / kMinutesStep);
    m_pauseTimeoutValue->setText(minutesText(state.pauseTimeoutMinutes));
    // Cleared only after every widget has been set, because setValue fires valueChanged
    // synchronously.
    m_rendering = false;
}

} // namespace cf

/*
 * Builds the recording backup card with one switch row and no second line; render shows the stored
 * value while m_rendering holds back toggled.
 */
#include "features/settings/ui/recording_card.h"

#include "ui/widgets/app_switch.h"

namespace cf {

RecordingCard::RecordingCard(QWidget* parent)
    : SettingsCard(QStringLiteral("录音本地备份"), QStringLiteral("会议录音加密存储于本地，不上传云端"), parent)
{
    m_switch = settings_ui::switchRow(QStringLiteral("settings-recording-enabled"), QStringLiteral("启用备份"), rows(),
                                      this, nullptr);
    connect(m_switch, &AppSwitch::toggled, this, [this](bool on) {
        if (!m_rendering)
            emit toggled(on);
    });
}

RecordingCard::~RecordingCard() = default;

void RecordingCard::render(bool enabled, bool loaded)
{
    m_rendering = true;
    // Until loaded the switch is disabled, yet it still shows the value passed in.
    m_switch->setEnabled(loaded);
    m_switch->setChecked(enabled);
    m_rendering = false;
}

} // namespace cf

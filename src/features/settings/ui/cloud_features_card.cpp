/*
 * Builds the cloud features card: a card-wide subtitle, then a switch row whose own second line is
 * handed back so render can rewrite it. render sets the switch and both texts from the stored
 * value, the load state and whether a meeting is running. m_rendering stays set around those
 * changes, so the toggled handler never reports them as a user's choice.
 */
#include "features/settings/ui/cloud_features_card.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/app_switch.h"

namespace cf {

CloudFeaturesCard::CloudFeaturesCard(QWidget* parent)
    : SettingsCard(QStringLiteral("云端功能"), QString(), parent)
{
    m_cardSubtitle = settings_ui::secondaryLabel(QString(), this);
    m_cardSubtitle->setObjectName(QStringLiteral("settings-cloud-features-card-subtitle"));
    rows()->addWidget(m_cardSubtitle);
    m_switch = settings_ui::switchRow(QStringLiteral("settings-cloud-features-enabled"),
                                      QStringLiteral("启用云端功能"), rows(), this, &m_subtitle);
    connect(m_switch, &AppSwitch::toggled, this, [this](bool on) {
        if (!m_rendering)
            emit toggled(on);
    });
}

CloudFeaturesCard::~CloudFeaturesCard() = default;

QWidget* CloudFeaturesCard::control() const
{
    return m_switch;
}

void CloudFeaturesCard::render(bool enabled, bool loaded, bool meeting)
{
    m_rendering = true;
    // The switch is usable only once loaded and outside a meeting; with loaded and meeting both
    // true it is disabled but still shows the stored value.
    m_switch->setEnabled(loaded && !meeting);
    m_switch->setChecked(enabled);
    if (meeting) {
        m_subtitle->setText(QStringLiteral("会议进行中，结束后可修改"));
        m_cardSubtitle->setText(QStringLiteral("会议进行中，结束后可修改（进行中的会议不受开关影响）"));
    } else {
        m_subtitle->setText(!loaded    ? settings_ui::kLoadingText
                            : enabled ? QStringLiteral("实时转写、智能纪要、问答可用")
                                      : QStringLiteral("已停用，仅本地功能可用"));
        m_cardSubtitle->setText(QStringLiteral("关闭后不再上传音频与文本到云端，实时转写、智能纪要、问答与导入转写将停用，"
                                               "本地录音与历史记录不受影响"));
    }
    m_rendering = false;
}

} // namespace cf

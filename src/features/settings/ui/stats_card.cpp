/*
 * Builds the anonymous statistics card: a switch row whose user toggles go out as toggled, and a
 * flat button row whose click goes out as resetRequested. render draws the stored value and
 * whether it has been read yet. While render runs, m_rendering is set, so a toggled signal raised
 * by its own setChecked is not passed on as a user choice.
 */
#include "features/settings/ui/stats_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/widgets/app_switch.h"

namespace cf {

StatsCard::StatsCard(QWidget* parent)
    : SettingsCard(QStringLiteral("产品改进统计"),
                   QStringLiteral("匿名使用统计（功能使用与成败、耗时区间、崩溃类型计数）——不含任何会议内容；"
                                  "关闭后不再上报任何统计事件"),
                   parent)
{
    m_switch = settings_ui::switchRow(QStringLiteral("settings-stats-enabled"), QStringLiteral("参与产品改进统计"),
                                      rows(), this, &m_subtitle);
    // If render's setChecked makes the switch fire toggled, this flag stops that echo from
    // reaching the page as a new choice to store.
    connect(m_switch, &AppSwitch::toggled, this, [this](bool on) {
        if (!m_rendering)
            emit toggled(on);
    });
    auto* reset = new QPushButton(this);
    reset->setObjectName(QStringLiteral("settings-stats-reset-anon-id"));
    reset->setFlat(true);
    reset->setMinimumHeight(56);
    reset->setAccessibleName(QStringLiteral("重置匿名统计标识"));
    auto* layout = new QHBoxLayout(reset);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(settings_ui::plainLabel(QStringLiteral("重置匿名统计标识"), reset, 14));
    QLabel* resetHint = settings_ui::secondaryLabel(QStringLiteral("生成新的随机标识，与你的账号无任何关联"), reset);
    resetHint->setWordWrap(false);
    texts->addWidget(resetHint);
    layout->addLayout(texts, 1);
    layout->addWidget(
        settings_ui::iconLabel(AppSvgIcon::refresh, settings_ui::kTrailingIconSize, AppDesignTokens::of().textSecondary, reset));
    connect(reset, &QPushButton::clicked, this, &StatsCard::resetRequested);
    rows()->addWidget(reset);
}

StatsCard::~StatsCard() = default;

void StatsCard::render(bool enabled, bool loaded)
{
    m_rendering = true;
    // Before the value has been read the switch cannot be turned, and the subtitle shows the
    // loading text in place of on or off.
    m_switch->setEnabled(loaded);
    m_switch->setChecked(enabled);
    m_subtitle->setText(!loaded    ? settings_ui::kLoadingText
                        : enabled ? QStringLiteral("匿名统计开启中")
                                  : QStringLiteral("已关闭，不再上报"));
    m_rendering = false;
}

} // namespace cf

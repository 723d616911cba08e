/*
 * Builds a strip on the subtle surface colour with a wrapping explanation that live transcription,
 * uploads and smart minutes are off. It also adds a text button, labelled from
 * kCloudFeaturesSettingsLabel, that runs the given callback. The constructor leaves the strip
 * hidden, so its owner decides when it appears.
 */
#include "features/meeting/ui/meeting_cloud_off_bar.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/consent/cloud_features_check.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

MeetingCloudOffBar::MeetingCloudOffBar(std::function<void()> onOpenSettings, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-cloud-off-bar"));
    const AppDesignTokens& tokens = AppDesignTokens::of();
    // Without auto-fill the Window colour set below would not be painted behind the label and
    // button.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, tokens.surfaceSubtle);
    setPalette(background);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(8);
    QLabel* text = makePlainLabel(
        QStringLiteral("实时转写已关闭：云端功能已关闭，本场会议的音频与文本不会上传到云端，"
                       "不显示实时转写，结束后也不会生成智能纪要。"),
        this,
        PlainLabelStyle{.font = appFont(AppTextStyle::label), .color = tokens.textSecondary,
                        .alignment = Qt::AlignLeft | Qt::AlignVCenter, .wordWrap = true});
    text->setObjectName(QStringLiteral("meeting-cloud-off-text"));
    // Stretch 1 gives the text all spare width, so the wrapped text grows while the button keeps
    // its size at the right edge.
    row->addWidget(text, 1);
    auto* settings = new QPushButton(kCloudFeaturesSettingsLabel, this);
    settings->setObjectName(QStringLiteral("meeting-cloud-off-settings"));
    settings->setCursor(Qt::PointingHandCursor);
    setButtonVariant(settings, AppButtonVariant::text);
    // The callback runs only if it is set, so an empty one makes the button inert.
    connect(settings, &QPushButton::clicked, this, [action = std::move(onOpenSettings)] {
        if (action)
            action();
    });
    row->addWidget(settings);
    setVisible(false);
}

} // namespace cf

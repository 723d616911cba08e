/*
 * A warning strip with a wrapping label and two text buttons, reconnect and end, each wired to its
 * callback. It starts hidden. setText fills the label and shows the strip only when it is given a
 * value, so its visibility follows the optional alone.
 */
#include "features/meeting/ui/meeting_degraded_bar.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

// Makes a flat text button in the given colour. A click runs the action only if it is set.
QPushButton* textButton(const QString& label, const QString& key, const QColor& color, QWidget* parent,
                        std::function<void()> action)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    setButtonVariant(button, AppButtonVariant::text);
    setButtonTextColor(button, color);
    QObject::connect(button, &QPushButton::clicked, parent, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

MeetingDegradedBar::MeetingDegradedBar(std::function<void()> onReconnect, std::function<void()> onEnd,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-degraded-bar"));
    const AppDesignTokens& tokens = AppDesignTokens::of();
    setAutoFillBackground(true);
    QPalette background = palette();
    // The background is the warning container colour, while the label and the reconnect button use
    // the warning colour. End uses the scheme's error colour so it reads as destructive.
    background.setColor(QPalette::Window, tokens.warningContainer);
    setPalette(background);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(8);
    m_text = makePlainLabel(QString(), this,
                            PlainLabelStyle{.font = appFont(AppTextStyle::label), .color = tokens.warning,
                                            .alignment = Qt::AlignLeft | Qt::AlignVCenter, .wordWrap = true});
    m_text->setObjectName(QStringLiteral("meeting-degraded-text"));
    // Stretch 1 lets the message take the spare width and wrap, keeping both buttons at the right
    // edge.
    row->addWidget(m_text, 1);
    m_reconnect = textButton(QStringLiteral("立即重连"), QStringLiteral("meeting-reconnect-btn"), tokens.warning, this,
                             std::move(onReconnect));
    row->addWidget(m_reconnect);
    m_end = textButton(QStringLiteral("结束会议"), QStringLiteral("meeting-end-degraded-btn"),
                       AppColorScheme::of().error, this, std::move(onEnd));
    row->addWidget(m_end);
    setVisible(false);
}

// std::nullopt clears the label and hides the strip. Any value shows it, even an empty string:
// setText(QString()) shows a strip with no message.
void MeetingDegradedBar::setText(const std::optional<QString>& text)
{
    m_text->setText(text.value_or(QString()));
    setVisible(text.has_value());
}

} // namespace cf

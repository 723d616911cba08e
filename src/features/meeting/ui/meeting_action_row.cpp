/*
 * Builds a row of three pill buttons (microphone, pause and end), each running the callback it was
 * given. Pause and end are painted once in the constructor. render repaints the microphone button
 * for the muted state and shows microphone and pause only while recording and not paused, so the
 * end button is the only one always visible. setValues calls render only when the values change.
 */
#include "features/meeting/ui/meeting_action_row.h"

#include <utility>

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

constexpr int kButtonHeight = 40;
constexpr int kIconSize = 18;

QPushButton* actionButton(const QString& key, QWidget* parent, std::function<void()> action)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(kButtonHeight);
    button->setFont(appFont(AppTextStyle::button));
    button->setIconSize(QSize(kIconSize, kIconSize));
    // The action runs only if it is set, so an empty std::function in the actions makes the button
    // do nothing instead of throwing bad_function_call.
    QObject::connect(button, &QPushButton::clicked, parent, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

// A pill in the colour that says what the button does, label and icon in white.
void paint(QPushButton* button, AppSvgIcon icon, const QString& label, const QColor& color)
{
    const QColor foreground = Qt::white;
    button->setText(label);
    // The icon is rasterised at the button's current device pixel ratio so it stays sharp on
    // scaled screens.
    button->setIcon(appSvgIconSet(icon, kIconSize, foreground, button->devicePixelRatioF()));
    // The pill colour is also kept on the button as #AARRGGBB text.
    button->setProperty("cfColor", color.name(QColor::HexArgb));
    setPillButtonStyle(button, color, foreground, kButtonHeight);
}

} // namespace

MeetingActionRow::MeetingActionRow(MeetingActionRowActions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-action-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_mic = actionButton(QStringLiteral("meeting-mic-btn"), this, std::move(actions.toggleMic));
    m_pause = actionButton(QStringLiteral("meeting-pause-btn"), this, std::move(actions.pause));
    m_end = actionButton(QStringLiteral("meeting-end-btn"), this, std::move(actions.end));
    row->addWidget(m_mic);
    row->addWidget(m_pause);
    row->addWidget(m_end);
    paint(m_pause, AppSvgIcon::pause, QStringLiteral("暂停"), AppDesignTokens::of().warning);
    paint(m_end, AppSvgIcon::stop, QStringLiteral("结束会议"), AppColorScheme::of().error);
    // The first render uses the default values, not recording, so only the end button is visible
    // until setValues says otherwise.
    render();
}

void MeetingActionRow::setValues(const MeetingActionRowValues& values)
{
    // Equal values return early, so repeated identical state updates cost no repaint or relayout.
    if (values == m_values)
        return;
    m_values = values;
    render();
}

void MeetingActionRow::render()
{
    const bool controls = m_values.isRecording && !m_values.isMeetingPaused;
    m_mic->setVisible(controls);
    m_pause->setVisible(controls);
    const AppColorScheme& scheme = AppColorScheme::of();
    if (m_values.isMicMuted)
        paint(m_mic, AppSvgIcon::micOff, QStringLiteral("已静音"), scheme.error);
    else
        paint(m_mic, AppSvgIcon::mic, QStringLiteral("麦克风"), scheme.primary);
    // Hiding buttons or changing the microphone label changes the size hint. Resizing here lets
    // the row shrink to the buttons it shows, for example to the end button alone when not
    // recording.
    adjustSize();
}

} // namespace cf

/*
 * Draws a 48-pixel bar and, under it, a notice strip. The bar's left group shows a paused or a
 * recording indicator and an elapsed clock; its right side shows the speech-recognition link dot
 * and label. The strip carries the degraded text with reconnect and end buttons. setValues stores
 * the values and re-renders only when they differ. render derives every visibility, colour and
 * text from the stored values and creates or deletes the clock as needed.
 */
#include "features/meeting/ui/meeting_top_bar.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_notice_strip.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/elapsed_timer_text.h"

namespace cf {

namespace {

constexpr int kBarHeight = 48;
constexpr int kRecordingDotSize = 10;
constexpr int kAsrDotSize = 8;
constexpr int kPausedIconSize = 18;

} // namespace

// The dot takes a fixed square of the given diameter.
MeetingStatusDot::MeetingStatusDot(int diameter, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(diameter, diameter);
}

void MeetingStatusDot::setColor(const QColor& color)
{
    // An unchanged colour skips the repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void MeetingStatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // The ellipse fills the whole square, so it is a circle of that diameter.
    painter.drawEllipse(QRectF(rect()));
}

MeetingTopBar::MeetingTopBar(std::function<void()> onReconnect, std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-top-bar"));
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& scheme = AppColorScheme::of();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("meeting-top-bar-row"));
    bar->setFixedHeight(kBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    // Only a bottom border is set; the bar's background comes from its parent.
    bar->setStyleSheet(QStringLiteral("#meeting-top-bar-row { border-bottom: 1px solid %1; }")
                           .arg(scheme.outlineVariant.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);

    // The group is hidden as a whole when nothing is recorded, so its children need no separate
    // handling then.
    m_leftGroup = new QWidget(bar);
    auto* left = new QHBoxLayout(m_leftGroup);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(8);
    m_pausedIcon = new QLabel(m_leftGroup);
    m_pausedIcon->setObjectName(QStringLiteral("meeting-paused-icon"));
    m_pausedIcon->setPixmap(
        appSvgIconPixmap(AppSvgIcon::pauseCircle, kPausedIconSize, tokens.warning, devicePixelRatioF()));
    left->addWidget(m_pausedIcon);
    m_pausedLabel = makePlainLabel(QStringLiteral("已暂停"), m_leftGroup,
                                   PlainLabelStyle{.font = appFont(AppTextStyle::label), .color = tokens.warningText});
    m_pausedLabel->setObjectName(QStringLiteral("meeting-paused-label"));
    left->addWidget(m_pausedLabel);
    m_recordingDot = new MeetingStatusDot(kRecordingDotSize, scheme.error, m_leftGroup);
    m_recordingDot->setObjectName(QStringLiteral("meeting-recording-indicator"));
    left->addWidget(m_recordingDot);
    m_recordingLabel = makePlainLabel(QStringLiteral("录制中"), m_leftGroup,
                                      PlainLabelStyle{.font = appFont(AppTextStyle::label), .color = scheme.error});
    m_recordingLabel->setObjectName(QStringLiteral("meeting-recording-label"));
    left->addWidget(m_recordingLabel);
    row->addWidget(m_leftGroup);
    row->addStretch(1);

    m_asrDot = new MeetingStatusDot(kAsrDotSize, tokens.success, bar);
    m_asrDot->setObjectName(QStringLiteral("meeting-asr-dot"));
    row->addWidget(m_asrDot);
    m_asrLabel = makePlainLabel(QString(), bar, PlainLabelStyle{.font = appFont(AppTextStyle::caption)});
    m_asrLabel->setObjectName(QStringLiteral("meeting-asr-label"));
    row->addWidget(m_asrLabel);
    column->addWidget(bar);

    // While speech recognition is degraded: the core's text, "立即重连" and "结束会议".
    m_degradedBar = new AppNoticeStrip(QStringLiteral("meeting-degraded-bar"), QStringLiteral("meeting-degraded-text"),
                                       {.background = tokens.warningContainer, .text = tokens.warning}, this);
    // addAction returns the button, whose click runs the action; an empty action does nothing.
    connect(m_degradedBar->addAction(QStringLiteral("立即重连"), QStringLiteral("meeting-reconnect-btn"), tokens.warning),
            &QPushButton::clicked, this, [action = std::move(onReconnect)] {
                if (action)
                    action();
            });
    connect(m_degradedBar->addAction(QStringLiteral("结束会议"), QStringLiteral("meeting-end-degraded-btn"),
                                     AppColorScheme::of().error),
            &QPushButton::clicked, this, [action = std::move(onEnd)] {
                if (action)
                    action();
            });
    column->addWidget(m_degradedBar);
    // The first render applies default values, so the widgets start in a consistent state before
    // any setValues.
    render();
}

void MeetingTopBar::setValues(const MeetingTopBarValues& values)
{
    // Equal values skip the render.
    if (values == m_values)
        return;
    m_values = values;
    render();
}

void MeetingTopBar::render()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    // Recording and paused shows the pause icon and label; recording alone shows the red dot and
    // label. Not recording hides the group, so isPaused on its own shows nothing.
    const bool paused = m_values.isRecording && m_values.isPaused;
    const bool recording = m_values.isRecording && !m_values.isPaused;
    m_leftGroup->setVisible(m_values.isRecording);
    m_pausedIcon->setVisible(paused);
    m_pausedLabel->setVisible(paused);
    m_recordingDot->setVisible(recording);
    m_recordingLabel->setVisible(recording);

    const bool showElapsed = recording && m_values.startedAtMs.has_value();
    // m_elapsed is a QPointer, so deleting the clock below resets it to null and lets this branch
    // build a new one. Example: recording with a start builds the clock; pausing deletes it;
    // resuming builds a fresh one from the stored start.
    if (showElapsed && !m_elapsed) {
        // A monospaced face keeps every figure the same width, so the time does not jitter.
        m_elapsed = new ElapsedTimerText(*m_values.startedAtMs, appMonoFont(13), m_leftGroup);
        m_elapsed->setObjectName(QStringLiteral("meeting-elapsed-time"));
        setWindowTextColor(m_elapsed, tokens.textSecondary);
        m_leftGroup->layout()->addWidget(m_elapsed);
    } else if (showElapsed) {
        // An existing clock only takes the current start, which may have changed.
        m_elapsed->setStartedAtMs(*m_values.startedAtMs);
    } else if (m_elapsed) {
        // Its timer has nothing to count while the start is unknown or the meeting is paused.
        delete m_elapsed.data();
    }

    // The dot and label show only while the link is meant to be shown.
    m_asrDot->setVisible(m_values.linkShown);
    m_asrLabel->setVisible(m_values.linkShown);
    const bool degraded = m_values.degradedText.has_value();
    // Degraded text turns the dot to the warning colour and the label to reconnecting; no text
    // gives success and connected.
    m_asrDot->setColor(degraded ? tokens.warning : tokens.success);
    m_asrLabel->setText(degraded ? QStringLiteral("ASR 重连中") : QStringLiteral("ASR 已连接"));
    setWindowTextColor(m_asrLabel, degraded ? tokens.warning : tokens.textSecondary);
    // The strip receives the optional text exactly as stored.
    m_degradedBar->setText(m_values.degradedText);
}

} // namespace cf

/*
 * Draws the recording card and its pulsing dot. RecIndicator derives its text, tint and fill from
 * its Params and its hover level, in render and paintEvent. A QTimer steps the pulse every
 * kPulseStepMs, and each step computes the dot's value from a QElapsedTimer, so the dot follows
 * elapsed time rather than the count of ticks. Warning states stop the pulse; hiding saves the
 * elapsed phase and stops the timer, and showing resumes from that phase. The dot paints its own
 * opaque backdrop, which RecIndicator keeps equal to the card fill blended onto the sidebar
 * background.
 */
#include "app/shell/rec_indicator.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/elapsed_timer_text.h"

namespace cf {

namespace {

// One half of the pulse; a full cycle takes 2 × 1400 = 2800 ms.
constexpr int kPulseMs = 1400;
// A step changes the dot's opacity by about 2 % and its radius by a
// fiftieth of a pixel: smooth to the eye at 20 steps a second.
constexpr int kPulseStepMs = 50;
constexpr int kDotSize = 8;

// `over` painted on the opaque `base`.
QColor blendOver(const QColor& base, const QColor& over)
{
    // The result is opaque; for example, a white base under pure red at alpha 0.1 gives (1, 0.9,
    // 0.9).
    const qreal a = over.alphaF();
    return QColor::fromRgbF(base.redF() * (1 - a) + over.redF() * a, base.greenF() * (1 - a) + over.greenF() * a,
                            base.blueF() * (1 - a) + over.blueF() * a);
}

} // namespace

bool platformPrefersReducedMotion()
{
    // Always reports no preference.
    return false;
}

PulsingDot::PulsingDot(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kDotSize, kDotSize);
    // With opaque painting Qt skips drawing what lies beneath, so paintEvent must fill the whole
    // square with the backdrop first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PulsingDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void PulsingDot::setBackdrop(const QColor& color)
{
    // Called on each frame of the hover animation, so an unchanged colour skips the repaint.
    if (color == m_backdrop)
        return;
    m_backdrop = color;
    update();
}

void PulsingDot::setValue(qreal t)
{
    if (t == m_t)
        return;
    m_t = t;
    update();
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    // For example, t = 0.5 gives an opacity of 0.7 and a radius of 4 × 0.925 = 3.7 px.
    painter.setOpacity(1.0 - 0.6 * m_t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    const qreal radius = kDotSize / 2.0 * (1.0 - 0.15 * m_t);
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

RecIndicator::RecIndicator(Params params, std::function<void()> onTap, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_params(params)
    , m_onTap(std::move(onTap))
    , m_reduceMotion(reduceMotion)
    , m_dot(new PulsingDot(this))
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("rec-indicator-card"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_textColumn = new QVBoxLayout;
    m_textColumn->setSpacing(2);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(appFont(12, QFont::DemiBold));
    m_textColumn->addWidget(m_label);
    row->addLayout(m_textColumn, 1);

    m_pulse.setInterval(kPulseStepMs);
    connect(&m_pulse, &QTimer::timeout, this, &RecIndicator::stepPulse);
    // A 100 ms fade between hover levels 0 and 1; each frame also updates the dot's backdrop so it
    // matches the card fill.
    m_hoverAnimation.setDuration(100);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverLevel = value.toReal();
        m_dot->setBackdrop(dotBackdrop());
        update();
    });
    render();
    // Pulses only in the normal recording state.
    if (!isWarning())
        startPulse();
}

void RecIndicator::setParams(Params params)
{
    const bool wasWarning = isWarning();
    m_params = params;
    const bool warning = isWarning();
    render();
    // The pulse toggles only on a warning transition, so updates within a state keep its phase.
    if (warning == wasWarning)
        return;
    if (warning)
        stopPulse();
    else
        startPulse();
}

int RecIndicator::pulseStepMs()
{
    return kPulseStepMs;
}

void RecIndicator::startPulse()
{
    // With reduce-motion set, the dot stays whole and no timer runs.
    if (m_reduceMotion)
        return;
    // Each start begins the cycle at t = 0.
    m_pulsePhaseMs = 0;
    if (m_hidden) {
        m_pulseHeld = true;
        return;
    }
    m_pulseClock.start();
    m_pulse.start();
}

// t runs 0 -> 1 -> 0, 1,400 ms each way.
void RecIndicator::stepPulse()
{
    // For example, with no saved phase and 2000 ms elapsed, phase is 2000, fromEnd is 2800 - 2000
    // = 800 and t is about 0.571.
    const qint64 phase = (m_pulsePhaseMs + m_pulseClock.elapsed()) % (2 * kPulseMs);
    const qint64 fromEnd = phase < kPulseMs ? phase : 2 * kPulseMs - phase;
    m_dot->setValue(static_cast<qreal>(fromEnd) / kPulseMs);
}

// The pulse would wake the process for nobody.
void RecIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_hidden = true;
    if (!m_pulse.isActive())
        return;
    // Adds this run's elapsed time to the saved phase, so showEvent resumes the cycle where it
    // stopped.
    m_pulsePhaseMs += m_pulseClock.elapsed();
    m_pulse.stop();
    m_pulseHeld = true;
}

void RecIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_hidden = false;
    // Restarts only if a pulse was running, or was started, while hidden; std::exchange clears the
    // flag in the same step.
    if (!std::exchange(m_pulseHeld, false))
        return;
    m_pulseClock.start();
    m_pulse.start();
}

void RecIndicator::stopPulse()
{
    m_pulse.stop();
    // Clearing the hold stops a later show from restarting the pulse; a value of 0 leaves the dot
    // whole.
    m_pulseHeld = false;
    m_dot->setValue(0);
}

QString RecIndicator::text() const
{
    // A persist failure outranks a pause.
    if (m_params.recordingPersistFailed)
        return QStringLiteral("录音未保存");
    if (m_params.isMeetingPaused)
        return QStringLiteral("已暂停");
    return QStringLiteral("正在录制");
}

QColor RecIndicator::tint() const
{
    return isWarning() ? AppDesignTokens::of().warning : AppColorScheme::of().error;
}

QColor RecIndicator::cardFill() const
{
    // Fill alpha rises from 0.10 when idle to 0.16 at full hover.
    return withOpacity(tint(), 0.10 + 0.06 * m_hoverLevel);
}

// The card lies on the sidebar's background.
QColor RecIndicator::dotBackdrop() const
{
    return blendOver(AppDesignTokens::of().chromeBackground, cardFill());
}

void RecIndicator::render()
{
    const QColor textColor = isWarning() ? AppDesignTokens::of().warningText : AppColorScheme::of().error;
    m_label->setText(text());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, textColor);
    m_label->setPalette(palette);
    m_dot->setColor(tint());
    m_dot->setBackdrop(dotBackdrop());
    // Elapsed time is shown only while recording normally and with a known start time; otherwise
    // any timer is deleted.
    const bool showTime = !isWarning() && m_params.startedAtMs.has_value();
    if (!showTime) {
        delete m_timer;
        m_timer = nullptr;
    } else if (m_timer) {
        m_timer->setStartedAtMs(*m_params.startedAtMs);
    } else {
        // A monospaced face: its figures are tabular already.
        m_timer = new ElapsedTimerText(*m_params.startedAtMs, appMonoFont(12), this);
        m_timer->setObjectName(QStringLiteral("rec-indicator-time"));
        m_textColumn->addWidget(m_timer);
    }
    if (m_timer) {
        QPalette timePalette = m_timer->palette();
        timePalette.setColor(QPalette::WindowText, withOpacity(tint(), 0.75));
        m_timer->setPalette(timePalette);
    }
    update();
}

void RecIndicator::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // Starts from the current level, so leaving mid-fade reverses smoothly instead of jumping.
    m_hoverAnimation.stop();
    m_hoverAnimation.setStartValue(m_hoverLevel);
    m_hoverAnimation.setEndValue(1.0);
    m_hoverAnimation.start();
    QWidget::enterEvent(event);
}

void RecIndicator::leaveEvent(QEvent* event)
{
    m_hovered = false;
    m_hoverAnimation.stop();
    m_hoverAnimation.setStartValue(m_hoverLevel);
    m_hoverAnimation.setEndValue(0.0);
    m_hoverAnimation.start();
    QWidget::leaveEvent(event);
}

void RecIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    // The same release-inside rule as the sidebar rows.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void RecIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint();
    painter.setPen(QPen(withOpacity(color, 0.20 + 0.15 * m_hoverLevel), 1));
    painter.setBrush(cardFill());
    // The half-pixel inset puts the 1 px pen on pixel centres inside the widget; border alpha goes
    // from 0.20 to 0.35 with hover.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace cf

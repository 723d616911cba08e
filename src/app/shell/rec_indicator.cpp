#include "app/shell/rec_indicator.h"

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

constexpr int kPulseMs = 1400;
constexpr int kDotSize = 8;

} // namespace

bool platformPrefersReducedMotion()
{
    return false;
}

PulsingDot::PulsingDot(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kDotSize, kDotSize);
}

void PulsingDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void PulsingDot::setValue(qreal t)
{
    m_t = t;
    update();
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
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

    // t runs 0 -> 1 -> 0, 1,400 ms each way.
    m_pulse.setDuration(2 * kPulseMs);
    m_pulse.setStartValue(0.0);
    m_pulse.setKeyValueAt(0.5, 1.0);
    m_pulse.setEndValue(0.0);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { m_dot->setValue(value.toReal()); });
    m_hoverAnimation.setDuration(100);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverLevel = value.toReal();
        update();
    });
    render();
    if (!isWarning())
        startPulse();
}

void RecIndicator::setParams(Params params)
{
    const bool wasWarning = isWarning();
    m_params = params;
    const bool warning = isWarning();
    render();
    if (warning == wasWarning)
        return;
    if (warning)
        stopPulse();
    else
        startPulse();
}

void RecIndicator::startPulse()
{
    if (m_reduceMotion)
        return;
    m_pulse.start();
    if (m_hidden)
        m_pulse.pause();
}

// The animation would wake the process sixty times a second for nobody.
void RecIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_hidden = true;
    if (m_pulse.state() == QAbstractAnimation::Running)
        m_pulse.pause();
}

void RecIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_hidden = false;
    if (m_pulse.state() == QAbstractAnimation::Paused)
        m_pulse.resume();
}

void RecIndicator::stopPulse()
{
    m_pulse.stop();
    m_dot->setValue(0);
}

QString RecIndicator::text() const
{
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

void RecIndicator::render()
{
    const QColor textColor = isWarning() ? AppDesignTokens::of().warningText : AppColorScheme::of().error;
    m_label->setText(text());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, textColor);
    m_label->setPalette(palette);
    m_dot->setColor(tint());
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void RecIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint();
    painter.setPen(QPen(withOpacity(color, 0.20 + 0.15 * m_hoverLevel), 1));
    painter.setBrush(withOpacity(color, 0.10 + 0.06 * m_hoverLevel));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace cf

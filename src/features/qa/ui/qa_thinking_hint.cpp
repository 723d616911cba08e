#include "features/qa/ui/qa_thinking_hint.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_icons.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kDotSize = 4;
constexpr int kDotGap = 4;
constexpr int kFadeMs = 200;

class BlinkDots final : public QWidget {
public:
    BlinkDots(const QVariantAnimation* blink, QWidget* parent)
        : QWidget(parent)
        , m_blink(blink)
    {
        setFixedSize(3 * kDotSize + 2 * kDotGap, kDotSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor color = AppDesignTokens::of().textSecondary;
        const double t = m_blink->currentValue().toDouble();
        for (int i = 0; i < 3; ++i) {
            painter.setOpacity(thinkingDotOpacity(t, i));
            painter.setBrush(color);
            painter.drawEllipse(QRectF(i * (kDotSize + kDotGap), 0, kDotSize, kDotSize));
        }
    }

private:
    const QVariantAnimation* m_blink;
};

class SparkleIcon final : public QWidget {
public:
    explicit SparkleIcon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppIcon(painter, QRectF(rect()), AppIcon::sparkle, AppDesignTokens::of().textSecondary);
    }
};

} // namespace

double thinkingDotOpacity(double t, int index)
{
    return 0.3 + 0.7 * (1.0 - std::min(1.0, std::abs(3.0 * t - index)));
}

QaThinkingHint::QaThinkingHint(QWidget* parent)
    : QWidget(parent)
    , m_blink(new QVariantAnimation(this))
    , m_fade(new QVariantAnimation(this))
{
    const QColor secondary = AppDesignTokens::of().textSecondary;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    layout->addWidget(new SparkleIcon(this));
    m_word = makePlainLabel(QString(), this, {.pixelSize = 13, .color = secondary});
    auto* opacity = new QGraphicsOpacityEffect(m_word);
    opacity->setOpacity(1.0);
    m_word->setGraphicsEffect(opacity);
    layout->addWidget(m_word);
    m_dots = new BlinkDots(m_blink, this);
    layout->addWidget(m_dots, 0, Qt::AlignVCenter);
    layout->addStretch();

    m_blink->setStartValue(0.0);
    m_blink->setEndValue(1.0);
    m_blink->setDuration(kCycleMs);
    m_blink->setLoopCount(-1);
    connect(m_blink, &QVariantAnimation::valueChanged, m_dots, qOverload<>(&QWidget::update));

    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toDouble()); });
}

void QaThinkingHint::setWord(const QString& word)
{
    if (word == m_word->text())
        return;
    m_word->setText(word);
    if (isVisible())
        m_fade->start();
}

QString QaThinkingHint::word() const
{
    return m_word->text();
}

double QaThinkingHint::phase() const
{
    return m_blink->currentValue().toDouble();
}

void QaThinkingHint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_blink->start();
}

void QaThinkingHint::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_blink->stop();
}

} // namespace cf

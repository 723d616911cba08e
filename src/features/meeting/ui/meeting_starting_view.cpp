#include "features/meeting/ui/meeting_starting_view.h"

#include <utility>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kSpinnerSize = 40;
constexpr int kSpinnerStepMs = 16;
constexpr int kSpinnerDegreesPerStep = 6;

// A turning arc; it turns only while it is on screen.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kSpinnerSize, kSpinnerSize);
        m_timer.setInterval(kSpinnerStepMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + kSpinnerDegreesPerStep) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppColorScheme::of().primary, 4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QRectF arc = QRectF(rect()).adjusted(3, 3, -3, -3);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise.
        painter.drawArc(arc, -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace

MeetingStartingView::MeetingStartingView(std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-starting-view"));
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);

    auto* spinner = new Spinner(this);
    spinner->setObjectName(QStringLiteral("meeting-starting-indicator"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);

    m_status = makePlainLabel(QString(), this,
                              PlainLabelStyle{.font = appFont(AppTextStyle::secondary),
                                              .color = AppDesignTokens::of().textSecondary,
                                              .alignment = Qt::AlignCenter,
                                              .wordWrap = true});
    m_status->setObjectName(QStringLiteral("meeting-starting-status"));
    column->addWidget(m_status, 0, Qt::AlignHCenter);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("meeting-starting-cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    setButtonVariant(cancel, AppButtonVariant::text);
    connect(cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
}

void MeetingStartingView::setStatusText(const QString& text)
{
    m_status->setText(text);
}

} // namespace cf

/*
 * Supplies the frame shared by the onboarding steps. OnboardingStepView::buildFrame makes a column
 * topped by the brand logo and wraps it in an OnboardingStepScaffold. The scaffold centres the
 * column in a vertical scroll area over a subtle background and shows a step indicator of painted
 * bars and a step count at the bottom. It can also pin a corner widget to the top right. fitColumn
 * widens the column to fit its content once the view is polished. The free helpers build the text,
 * title, card and link widgets the steps share, and ButtonBusyRing ties a busy ring to a button
 * and its label.
 */
#include "features/onboarding/ui/onboarding_step_scaffold.h"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_brand_logo.h"
#include "ui/widgets/app_button_busy_ring.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"

namespace cf {

namespace {

constexpr int kBarGap = 8;
constexpr int kBarHeight = 7;
constexpr qreal kBarRadius = 4;
constexpr int kCurrentBarWidth = 20;
constexpr int kOtherBarWidth = 7;
constexpr int kIndicatorTextGap = 10;
constexpr int kIndicatorBottom = 24;
constexpr int kColumnWidth = 384;
constexpr int kColumnMargin = 24;
constexpr int kLogoSize = 56;
constexpr int kCardRadius = 16;
constexpr qreal kFadedBarOpacity = 0.35;

// The cards keep room for their shadow inside their own bounds; the column
// is that much wider so that the cards themselves get the column's width.
int columnWidth()
{
    const QMargins shadow = shadowMargins(AppDesignTokens::of().shadowLg);
    return kColumnWidth + shadow.left() + shadow.right();
}

// The bars of the indicator, painted.
class IndicatorBars final : public QWidget {
    Q_DISABLE_COPY_MOVE(IndicatorBars)

public:
    IndicatorBars(int currentStep, QWidget* parent)
        : QWidget(parent)
        , m_currentStep(currentStep)
    {
        // One wide current bar plus kStepCount−1 narrow bars, each after a gap: the width is 20 +
        // (n−1)·15, so three bars take 50 px.
        const int width = kCurrentBarWidth + (OnboardingStepIndicator::kStepCount - 1) * (kOtherBarWidth + kBarGap);
        setFixedSize(width, kBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor primary = AppColorScheme::of().primary;
        const QColor secondary = AppDesignTokens::of().textSecondary;
        // The radius is capped at half the bar height, 3.5 px for the 7 px bars, so the 4 px
        // radius never exceeds it.
        const qreal radius = std::min(kBarRadius, kBarHeight / 2.0);
        int x = 0;
        for (int bar = 0; bar < OnboardingStepIndicator::kStepCount; ++bar) {
            // Bars before the current one are faded primary, bars after it are faded secondary,
            // and the current one is wide and full primary. On index 1, for example, the bars read
            // faded primary, wide primary, faded secondary.
            const bool current = bar == m_currentStep;
            const int width = current ? kCurrentBarWidth : kOtherBarWidth;
            QColor color = primary;
            if (bar > m_currentStep)
                color = withOpacity(secondary, kFadedBarOpacity);
            else if (bar < m_currentStep)
                color = withOpacity(primary, kFadedBarOpacity);
            painter.setBrush(color);
            painter.drawRoundedRect(QRectF(x, 0, width, kBarHeight), radius, radius);
            x += width + kBarGap;
        }
    }

private:
    int m_currentStep;
};

} // namespace

OnboardingStepIndicator::OnboardingStepIndicator(int currentStep, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboarding-step-indicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kIndicatorTextGap);
    row->addWidget(new IndicatorBars(currentStep, this), 0, Qt::AlignVCenter);
    // currentStep is zero-based, so index 0 reads as step 1.
    const QString text = QStringLiteral("第 %1 步 / 共 %2 步").arg(currentStep + 1).arg(kStepCount);
    auto* label = onboardingText(text, this, 12, AppDesignTokens::of().textSecondary);
    label->setObjectName(QStringLiteral("onboarding-step-text"));
    row->addWidget(label, 0, Qt::AlignVCenter);
}

OnboardingStepScaffold::OnboardingStepScaffold(const QString& key, OnboardingStep step, QWidget* content,
                                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(key);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppDesignTokens::of().surfaceSubtle);
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    // Only a bottom margin, leaving kIndicatorBottom pixels below the indicator.
    column->setContentsMargins(0, 0, 0, kIndicatorBottom);
    column->setSpacing(0);

    QScrollArea* scroll = makeVerticalScrollArea(this);
    auto* holder = new QWidget(scroll);
    auto* centring = new QVBoxLayout(holder);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // A stretch of 1000 against 1 on each side gives the content nearly all the width up to its
    // maximum, and the side stretches split the rest to centre it. The vertical stretches around
    // the row centre it in height.
    row->addWidget(content, 1000);
    row->addStretch(1);
    centring->addStretch(1);
    centring->addLayout(row);
    centring->addStretch(1);
    scroll->setWidget(holder);
    // The holder and the viewport paint nothing, so the scaffold's background shows through.
    holder->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addWidget(new OnboardingStepIndicator(onboardingStepIndex(step), this), 0, Qt::AlignHCenter);
}

void OnboardingStepScaffold::setCornerWidget(QWidget* corner)
{
    m_corner = corner;
    // Reparented straight to the scaffold and kept out of any layout, so it floats over the scroll
    // area. raise keeps it above the children built earlier.
    corner->setParent(this);
    corner->raise();
    corner->show();
    placeCorner();
}

void OnboardingStepScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the corner pinned to the top right on each resize.
    placeCorner();
}

void OnboardingStepScaffold::placeCorner()
{
    if (!m_corner)
        return;
    // adjustSize gives the corner its size hint before its width sets the x position.
    m_corner->adjustSize();
    m_corner->move(width() - m_corner->width(), 0);
}

OnboardingStepView::OnboardingStepView(OnboardingPageController& page, QWidget* parent)
    : QWidget(parent)
    , m_page(page)
{
}

OnboardingStepView::~OnboardingStepView() = default;

QVBoxLayout* OnboardingStepView::buildFrame(const QString& key, OnboardingStep step)
{
    // Built without a parent; the scaffold's row layout adopts it.
    auto* content = new QWidget;
    m_column = content;
    content->setMaximumWidth(columnWidth());
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kColumnMargin, kColumnMargin, kColumnMargin, kColumnMargin);
    column->setSpacing(12);
    column->addWidget(new AppBrandLogo(kLogoSize, content), 0, Qt::AlignHCenter);

    m_scaffold = new OnboardingStepScaffold(key, step, content, this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_scaffold);
    return column;
}

bool OnboardingStepView::event(QEvent* event)
{
    // The base handler runs first, so the polish is done when fitColumn measures.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Polish && m_fitPending) {
        m_fitPending = false;
        fitColumn();
    }
    return handled;
}

void OnboardingStepView::fitColumn()
{
    // Measuring polishes the column's widgets under the application's
    // style sheet; done before the view is in its window, each move into
    // the next parent on the way there polishes them all again. So a view
    // not yet polished measures when it is, before it is first shown.
    if (!testAttribute(Qt::WA_WState_Polished)) {
        m_fitPending = true;
        return;
    }
    if (QLayout* column = m_column->layout())
        column->activate();
    // The column never gets narrower than columnWidth. Content whose minimum is wider raises the
    // maximum to that minimum, so it is not squeezed.
    m_column->setMaximumWidth(std::max(columnWidth(), m_column->minimumSizeHint().width()));
}

QLabel* onboardingText(const QString& text, QWidget* parent, int pixelSize, const QColor& color, bool bold)
{
    return makePlainLabel(text, parent, {.pixelSize = pixelSize, .semiBold = bold, .color = color, .wordWrap = true});
}

QLabel* onboardingTitle(const QString& text, QWidget* parent, AppTextStyle style)
{
    auto* title = makePlainLabel(
        text, parent, {.font = appFont(style), .color = AppColorScheme::of().onSurface, .wordWrap = true});
    title->setAlignment(Qt::AlignHCenter);
    return title;
}

ElevatedSurface* onboardingCard(QWidget* parent, bool raised, int padding)
{
    auto* card = new ElevatedSurface(parent);
    card->setCornerRadius(kCardRadius);
    card->setSurfaceColor(Qt::white);
    card->setBorder(AppColorScheme::of().outline);
    if (raised)
        card->setShadow(AppDesignTokens::of().shadowLg);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(padding, padding, padding, padding);
    return card;
}

QPushButton* onboardingLink(const QString& text, QWidget* parent)
{
    auto* link = new QPushButton(text, parent);
    setButtonVariant(link, AppButtonVariant::text);
    link->setCursor(Qt::PointingHandCursor);
    link->setFlat(true);
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, AppColorScheme::of().primary);
    link->setPalette(palette);
    return link;
}

ButtonBusyRing::ButtonBusyRing(QPushButton* button, QString label)
    : m_button(button)
    , m_ring(addButtonBusyRing(button, Qt::white))
    , m_label(std::move(label))
{
}

void ButtonBusyRing::setBusy(bool busy)
{
    setButtonBusy(m_button, m_ring, busy, m_label);
}

} // namespace cf

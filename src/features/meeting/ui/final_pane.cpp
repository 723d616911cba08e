/*
 * Shows the settled transcript lines. It swaps an empty-state label for the list and floats a
 * scroll-to-bottom button over it. Transcript feed updates go through render, which refreshes the
 * model and, while the pane follows the bottom, queues a scroll. The scroll runs on a zero timer,
 * after the new rows are laid out. Scroll bar signals track whether the user is scrolling, so only
 * the user's own moves can stop following. A change in the bar's range pins the view back to the
 * bottom. Star clicks from the view run the injected KeyToggle as a coroutine.
 */
#include "features/meeting/ui/final_pane.h"

#include <exception>
#include <memory>

#include <QEasingCurve>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/providers/core_providers.h"
#include "features/meeting/ui/final_pane_view.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/transcript/logic/final_list_model.h"
#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/transcript_pane_style.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

// A scroll gesture counts as over once the bar has been still this long.
constexpr int kUserScrollIdleMs = 150;
// Gap between the floating button and the pane's bottom and right edges.
constexpr int kButtonMargin = 16;

// Cubic curve that starts fast and settles gently onto the target value.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

FinalPane::FinalPane(std::shared_ptr<const LiveMeetingFeeds> feeds, KeyToggle keyToggle, QWidget* parent)
    : QWidget(parent)
    , m_feeds(std::move(feeds))
    , m_toggleKey(std::move(keyToggle))
    , m_model(new FinalListModel(this))
{
    setObjectName(QStringLiteral("final-pane"));
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_empty = makePlainLabel(QStringLiteral("等待转写…"), this,
                             PlainLabelStyle{appFont(AppTextStyle::body), 0, false, tokens.textSecondary,
                                             Qt::AlignCenter, false});
    m_empty->setObjectName(QStringLiteral("final-empty"));
    layout->addWidget(m_empty);

    m_view = new FinalPaneView(m_model, this);
    layout->addWidget(m_view);

    // The button is kept out of the layout and positioned by hand in placeScrollButton.
    m_scrollButton = new QPushButton(QStringLiteral("回到底部"), this);
    m_scrollButton->setObjectName(QStringLiteral("final-scroll-to-bottom"));
    m_scrollButton->setIcon(QIcon(transcriptPaneIcon(QStringLiteral("arrow_downward"), 16, tokens.textPrimary,
                                                     devicePixelRatioF())));
    m_scrollButton->setCursor(Qt::PointingHandCursor);
    m_scrollButton->hide();
    // Following is set before the scroll starts, which hides the button and lets later lines
    // scroll in again.
    connect(m_scrollButton, &QPushButton::clicked, this, [this] {
        setFollowing(true);
        scrollToBottom(true);
    });

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(kFinalScrollMs);
    m_scrollAnimation->setEasingCurve(easeOut());
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_view->verticalScrollBar()->setValue(value.toInt()); });

    m_userScrollIdle.setSingleShot(true);
    m_userScrollIdle.setInterval(kUserScrollIdleMs);
    // A drag that is still held keeps the gesture alive past the idle time.
    connect(&m_userScrollIdle, &QTimer::timeout, this, [this] {
        if (!m_view->verticalScrollBar()->isSliderDown())
            m_userScrolling = false;
    });

    QScrollBar* bar = m_view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &FinalPane::onScrolled);
    // Any bar action or slider press counts as the user scrolling. Release starts the idle
    // countdown instead of ending the gesture at once.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { markUserScrolling(); });
    connect(bar, &QScrollBar::sliderPressed, this, [this] { markUserScrolling(); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] { m_userScrollIdle.start(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { keepAtBottomLater(); });

    connect(m_view, &FinalPaneView::starClicked, this, [this](const QString& segmentId) { spawn(toggleKey(segmentId)); });

    m_feeds->followTranscript(this, [this](const TranscriptViewState& next) {
        // Drafts come and go without this pane.
        if (!next.finals.isSharedWith(m_shownFinals))
            render(next.finals);
    });
    m_feeds->followSpeakers(
        this, [this](const SpeakersViewState& next) { m_model->setSpeakerLabels(speakerLabelMap(next.speakers)); });
    // Speaker labels are seeded before the first render, so the first rows already show names.
    m_model->setSpeakerLabels(speakerLabelMap(m_feeds->speakers().speakers));
    render(m_feeds->transcript().finals);
}

FinalPane::~FinalPane() = default;

bool FinalPane::isScrollAnimating() const
{
    return m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void FinalPane::setLiveTranscriptionOff(bool off)
{
    if (off == m_liveTranscriptionOff)
        return;
    m_liveTranscriptionOff = off;
    // Renders the same list again, which only re-decides whether the empty label shows.
    render(m_shownFinals);
}

void FinalPane::render(const TranscriptSegmentList& finals)
{
    m_shownFinals = finals;
    m_model->setFinals(finals);
    // With no lines, the count is reset so the next arrival counts as a first fill. The empty
    // label stays hidden when live transcription is off.
    if (finals.isEmpty()) {
        m_lastCount = 0;
        m_scrollAnimation->stop();
        m_view->hide();
        m_scrollButton->hide();
        m_empty->setVisible(!m_liveTranscriptionOff);
        return;
    }
    const bool firstFill = m_lastCount == 0;
    const qsizetype previous = m_lastCount;
    m_lastCount = finals.size();
    m_empty->hide();
    m_view->show();
    m_scrollButton->setVisible(!m_following);
    // Counts 0→5 jump straight down, and 5→6 animates. An update that keeps the count, such as a
    // replaced line, does not scroll.
    if (previous < finals.size() && m_following)
        scheduleScroll(firstFill ? PendingScroll::jump : PendingScroll::animate);
}

void FinalPane::scheduleScroll(PendingScroll scroll)
{
    const bool queued = m_pendingScroll != PendingScroll::none;
    // The enum order is none < animate < jump, so a jump queued in the same turn wins over an
    // animation. Only the first request posts the timer.
    if (scroll > m_pendingScroll)
        m_pendingScroll = scroll;
    if (!queued)
        QTimer::singleShot(0, this, [this] { performScroll(); });
}

void FinalPane::performScroll()
{
    // Resetting the pending scroll before scrolling lets keepAtBottomLater act on range changes
    // that happen during the scroll.
    const PendingScroll scroll = std::exchange(m_pendingScroll, PendingScroll::none);
    if (scroll == PendingScroll::none)
        return;
    // After the new rows are laid out, so the extent counts them.
    m_model->flush();
    m_view->layOutNow();
    scrollToBottom(scroll == PendingScroll::animate);
}

void FinalPane::scrollToBottom(bool animated)
{
    QScrollBar* bar = m_view->verticalScrollBar();
    m_scrollAnimation->stop();
    // With no animation, or when already at the bottom, the bar is set directly. Otherwise the
    // animation runs from the current value to the current maximum.
    if (!animated || bar->value() == bar->maximum()) {
        bar->setValue(bar->maximum());
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->maximum());
    m_scrollAnimation->start();
}

void FinalPane::keepAtBottomLater()
{
    // Outside the view's own layout pass: a place it keeps during a layout
    // would otherwise win over the bottom.
    if (m_keepAtBottomQueued)
        return;
    m_keepAtBottomQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_keepAtBottomQueued = false;
        // Nothing is done when not following, when a queued scroll will already land at the
        // bottom, or when there are no lines.
        if (!m_following || m_pendingScroll != PendingScroll::none || m_lastCount == 0)
            return;
        QScrollBar* bar = m_view->verticalScrollBar();
        if (isScrollAnimating()) {
            // A running animation is retargeted to the new maximum, so it ends at the grown bottom
            // instead of the old one.
            m_scrollAnimation->setEndValue(bar->maximum());
            return;
        }
        bar->setValue(bar->maximum());
    });
}

void FinalPane::markUserScrolling()
{
    m_userScrolling = true;
    // Stops any scroll animation so it does not fight the user's drag.
    m_scrollAnimation->stop();
    m_userScrollIdle.start();
}

void FinalPane::onScrolled(int value)
{
    const QScrollBar* bar = m_view->verticalScrollBar();
    // Near the bottom means less than kFollowBottomMargin from the maximum. Reaching the bottom
    // always resumes following. Leaving it only stops following while the user is scrolling, so
    // value changes made by code never turn following off.
    const bool nearBottom = bar->maximum() - value < kFollowBottomMargin;
    if (nearBottom != m_following && (nearBottom || m_userScrolling))
        setFollowing(nearBottom);
}

void FinalPane::setFollowing(bool following)
{
    m_following = following;
    // The button is never shown over an empty pane.
    m_scrollButton->setVisible(!following && m_lastCount > 0);
    placeScrollButton();
}

void FinalPane::placeScrollButton()
{
    m_scrollButton->adjustSize();
    const QSize size = m_scrollButton->sizeHint();
    // Anchored to the bottom-right corner. raise keeps it above the list, which comes earlier in
    // the child order.
    m_scrollButton->setGeometry(width() - size.width() - kButtonMargin, height() - size.height() - kButtonMargin,
                                size.width(), size.height());
    m_scrollButton->raise();
}

void FinalPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeScrollButton();
}

QCoro::Task<void> FinalPane::toggleKey(QString segmentId)
{
    if (!m_toggleKey)
        co_return;
    // The pane may be destroyed while the save is awaited, so the pointer is checked before the
    // snack bar is shown.
    QPointer<FinalPane> self(this);
    QCoro::Task<bool> toggling = m_toggleKey(std::move(segmentId));
    const bool saved = co_await toggling;
    if (!saved && self)
        AppSnackBar::error(self, QStringLiteral("标记保存失败，请重试"));
}

} // namespace cf

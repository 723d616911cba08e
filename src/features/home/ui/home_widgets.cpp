/*
 * Widgets of the home page. ClickableCard turns a completed left click or an activation key into
 * one callback and draws a focus ring; CtaCard and RecentMeetingItem only lay their content out on
 * top of it. RecoveryBanner is a separate frame whose busy flag gates its two buttons and whose
 * action button is restyled on hover through an event filter. Each widget builds all of its
 * content in its constructor; only RecoveryBanner changes afterwards, through setBusy and
 * setMeeting.
 */
#include "features/home/ui/home_widgets.h"

#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/meeting_time.h"
#include "core/meetings/meeting_card_rules.h"
#include "core/meetings/meeting_duration.h"
#include "features/home/logic/home_page_rules.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_keys.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/meeting_status_widgets.h"

namespace cf {

namespace {

QLabel* iconTile(AppIcon icon, const QColor& background, const QColor& color, int size, QWidget* parent)
{
    // The icon is drawn at half the tile and the corners rounded by a quarter: a 48 px tile gets a
    // 24 px icon and a 12 px radius. The parent's device pixel ratio is read, so parent must not
    // be null.
    return makeIconTile(appIconPixmap(icon, size / 2, color, parent->devicePixelRatioF()), size, size / 4, background,
                        parent);
}

// A title as wide as its whole text asks, down to a few ellipses.
class RecentTitleLabel final : public ElidedLabel {
public:
    using ElidedLabel::ElidedLabel;

    QSize sizeHint() const override
    {
        // Asking for the whole text width plus 2 px lets the layout give the full title when there
        // is room; the minimum of three ellipsis widths is as far as it can squeeze it.
        return {fontMetrics().horizontalAdvance(fullText()) + 2, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::sizeHint().height()};
    }
};

void styleCard(QFrame* card, const QString& name)
{
    const AppColorScheme& colors = AppColorScheme::of();
    card->setObjectName(name);
    // The selector names only this object, so child labels keep their own look instead of
    // inheriting the border.
    card->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                            .arg(name, colors.surface.name(), colors.outlineVariant.name()));
}

} // namespace

ClickableCard::ClickableCard(std::function<void()> onTap, QWidget* parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

ClickableCard::~ClickableCard() = default;

void ClickableCard::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the card; a right or middle press clears the flag.
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void ClickableCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs a left press and a left release inside the card, so dragging off the card before
    // releasing cancels it.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (tapped && m_onTap)
        m_onTap();
}

void ClickableCard::keyPressEvent(QKeyEvent* event)
{
    // Keys that do not trigger the callback go on to QFrame.
    if (!tapOnActivationKey(event, m_onTap))
        QFrame::keyPressEvent(event);
}

void ClickableCard::focusInEvent(QFocusEvent* event)
{
    // Repaints so paintEvent draws the focus ring.
    update();
    QFrame::focusInEvent(event);
}

void ClickableCard::focusOutEvent(QFocusEvent* event)
{
    // Repaints so the ring is erased.
    update();
    QFrame::focusOutEvent(event);
}

void ClickableCard::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    // Radius 12 matches styleCard's border radius.
    paintFocusRing(painter, QRectF(rect()), 12);
}

CtaCard::CtaCard(const CtaCardOptions& options, QWidget* parent)
    : ClickableCard(options.onTap, parent)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // 48 px tile: a 24 px icon with 12 px corners.
    column->addWidget(iconTile(options.icon, options.iconBackground, options.iconColor, 48, this));
    column->addSpacing(8);
    column->addWidget(makePlainLabel(options.title, this, {.font = appFont(AppTextStyle::title)}));
    column->addWidget(
        makePlainLabel(options.subtitle, this,
                       {.font = appFont(AppTextStyle::secondary), .color = tokens.textSecondary, .wordWrap = true}));
    column->addStretch(1);
    column->addWidget(makePlainLabel(options.actionLabel + QStringLiteral(" →"), this,
                                     {.font = appFont(AppTextStyle::button), .color = AppColorScheme::of().primary}));
}

CtaCard::~CtaCard() = default;

RecentMeetingItem::RecentMeetingItem(const Meeting& meeting, bool isCurrentRecording,
                                     const std::optional<QString>& importFailureReason, std::function<void()> onTap,
                                     QWidget* parent)
    : ClickableCard(std::move(onTap), parent)
{
    // The object name, and with it the style rule, is "home-recent-" followed by the meeting id.
    styleCard(this, QStringLiteral("home-recent-") + meeting.id);
    const QString toolTip = plainToolTipText(meetingCardToolTip(meeting, importFailureReason));
    setToolTip(toolTip);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new MeetingStatusIcon(meeting.status, isCurrentRecording, meeting.source, this));

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new RecentTitleLabel(meetingDisplayTitle(meeting), this);
    QFont titleFont = appFont(AppTextStyle::body);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setObjectName(QStringLiteral("home-recent-title"));
    // Over the title too, in place of the title alone.
    title->setToolTip(toolTip);
    titleRow->addWidget(title);
    if (showsAiBadge(meeting))
        titleRow->addWidget(new MeetingAiBadge(this));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    QString timeLine = formatMeetingTime(meeting.startedAtMs);
    // The duration is added only when meetingDurationText gives one, as in "<time> · <duration>".
    if (const std::optional<QString> duration = meetingDurationText(meeting))
        timeLine += QStringLiteral(" · ") + *duration;
    QLabel* time =
        makePlainLabel(timeLine, this, {.font = appFont(AppTextStyle::caption), .color = tokens.textSecondary});
    time->setObjectName(QStringLiteral("home-recent-time"));
    column->addWidget(time);
    row->addLayout(column, 1);

    QLabel* clock = makePlainLabel(recentMeetingClock(meeting), this,
                                   {.font = appFont(AppTextStyle::secondary), .color = tokens.textSecondary});
    clock->setObjectName(QStringLiteral("home-recent-clock"));
    row->addWidget(clock);
    // hasNote is an integer; only exactly 1 counts as having a note.
    row->addWidget(new MeetingStatusBadge(meeting.status, isCurrentRecording, meeting.hasNote == 1, meeting.source, this));
    row->addWidget(makePlainLabel(QStringLiteral("›"), this, {.pixelSize = 20, .color = tokens.textSecondary}));
}

RecentMeetingItem::~RecentMeetingItem() = default;

RecoveryBanner::RecoveryBanner(Meeting meeting, std::function<void()> onTap, std::function<void()> onDismiss,
                               QWidget* parent)
    : QFrame(parent)
    , m_meeting(std::move(meeting))
    , m_onTap(std::move(onTap))
    , m_onDismiss(std::move(onDismiss))
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    setObjectName(QStringLiteral("home-recovery-banner"));
    // HexArgb keeps the alpha of the warning colours, which the default name() would drop.
    setStyleSheet(QStringLiteral("#home-recovery-banner{background:%1;border:1px solid %2;border-radius:10px;}")
                      .arg(tokens.warningContainer.name(QColor::HexArgb), tokens.warningBorder.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::warningRounded, 20, tokens.warning, devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(
        makePlainLabel(QStringLiteral("你有一场未完成的会议"), this, {.font = appFont(AppTextStyle::label)}));
    row->addStretch(1);

    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("home-recovery-action"));
    m_action->setFlat(true);
    m_action->setAutoDefault(false);
    // The filter watches the action button's Enter and Leave events to drive the underline.
    m_action->installEventFilter(this);
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Checked here as well as by disabling the button, so a busy banner never calls back.
        if (!m_busy && m_onTap)
            m_onTap();
    });
    row->addWidget(m_action);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("home-recovery-close"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (!m_busy && m_onDismiss)
            m_onDismiss();
    });
    row->addWidget(m_close);
    updateAction();
}

RecoveryBanner::~RecoveryBanner() = default;

void RecoveryBanner::setBusy(bool busy)
{
    // An unchanged value returns early, so the button is not restyled for nothing.
    if (m_busy == busy)
        return;
    m_busy = busy;
    updateAction();
}

bool RecoveryBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_action && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_hovering = event->type() == QEvent::Enter;
        updateAction();
    }
    // The event is passed on, not swallowed, so the button still gets its own Enter and Leave.
    return QFrame::eventFilter(watched, event);
}

void RecoveryBanner::updateAction()
{
    // Everything is rebuilt from m_busy and m_hovering: underline only when hovered and not busy,
    // secondary text colour while busy, primary otherwise.
    m_action->setText(m_busy ? QStringLiteral("处理中...") : QStringLiteral("恢复会议"));
    m_action->setEnabled(!m_busy);
    m_close->setEnabled(!m_busy);
    m_action->setCursor(m_busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QFont font = appFont(AppTextStyle::button);
    font.setUnderline(m_hovering && !m_busy);
    m_action->setFont(font);
    const QColor color = m_busy ? AppDesignTokens::of().textSecondary : AppColorScheme::of().primary;
    m_action->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;border:none;background:transparent;padding:4px 8px;}").arg(color.name()));
}

} // namespace cf

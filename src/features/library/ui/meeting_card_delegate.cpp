/*
 * Paints and hit-tests the rows of the meetings list: a row holding a meeting draws a card, any
 * other row draws a day heading from LabelRole. cardGeometry lays out a card from its row and
 * status inputs, so paint, partAt and the view's own hit tests share one layout when given the
 * same inputs. The view feeds hover through setHovered, and paintCard reads it back for button
 * fills. Busy and deletable states come from the model at paint time.
 */
#include "features/library/ui/meeting_card_delegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/format/meeting_time.h"
#include "core/meetings/meeting_card_rules.h"
#include "core/meetings/meeting_duration.h"
#include "features/library/logic/meeting_list_model.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/meeting_status_appearance.h"
#include "ui/widgets/meeting_status_widgets.h"

namespace cf {

namespace {

// Row heights: a heading is 36 px; a meeting row is the 12 px gap above its card plus the 76 px
// card, 88 px in all.
constexpr int kHeaderHeight = 36;
constexpr int kCardGap = 12;
constexpr int kCardHeight = 76;
constexpr int kPadding = 16;
constexpr int kSpacing = 12;
constexpr int kIconSize = 40;
constexpr int kButtonSize = 32;
constexpr int kResumeWidth = 64;
constexpr int kChevronWidth = 16;

// Null when the index belongs to another model; the code below reaches the model only after
// meetingOf returned a meeting, which implies a non-null model.
const MeetingListModel* modelOf(const QModelIndex& index)
{
    return qobject_cast<const MeetingListModel*>(index.model());
}

// Null for a heading row or a foreign model; a non-null result is what marks a row as a card
// throughout this delegate.
const Meeting* meetingOf(const QModelIndex& index)
{
    const MeetingListModel* model = modelOf(index);
    return model ? model->meetingAt(index.row()) : nullptr;
}

QString detailsText(const Meeting& meeting)
{
    QString text = formatMeetingTime(meeting.startedAtMs);
    if (const std::optional<QString> duration = meetingDurationText(meeting))
        text += QStringLiteral(" · ") + *duration;
    return text;
}

// An 8% onSurface wash with 6 px corners, drawn only when `hovered`, so callers pass their whole
// hover condition in.
void paintHoverFill(QPainter* painter, const QRect& box, bool hovered)
{
    if (!hovered)
        return;
    QColor fill = AppColorScheme::of().onSurface;
    fill.setAlphaF(0.08);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(box), 6, 6);
}

// A small ring in place of a button's icon while its action runs.
void paintBusyRing(QPainter* painter, const QPointF& centre, const QColor& color)
{
    painter->setPen(QPen(color, 2));
    painter->setBrush(Qt::NoBrush);
    // Qt arcs are given in sixteenths of a degree: this one starts at 12 o'clock (90°) and sweeps
    // 270° clockwise in a 14 px circle, leaving a quarter open.
    painter->drawArc(QRectF(centre.x() - 7, centre.y() - 7, 14, 14), 90 * 16, -270 * 16);
}

// Line art centred in the box: a 14 px lid, a short handle above it and a tapering can, about 15
// px tall whatever the box size.
void paintTrash(QPainter* painter, const QRect& box, const QColor& color)
{
    const QPointF c = QRectF(box).center();
    painter->setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(QPointF(c.x() - 7, c.y() - 5), QPointF(c.x() + 7, c.y() - 5));
    painter->drawLine(QPointF(c.x() - 2, c.y() - 7.5), QPointF(c.x() + 2, c.y() - 7.5));
    QPainterPath can;
    can.moveTo(c.x() - 5.5, c.y() - 5);
    can.lineTo(c.x() - 4.5, c.y() + 7);
    can.lineTo(c.x() + 4.5, c.y() + 7);
    can.lineTo(c.x() + 5.5, c.y() - 5);
    painter->drawPath(can);
}

void paintChevron(QPainter* painter, const QRect& box, const QColor& color)
{
    const QPointF c = QRectF(box).center();
    painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPolyline(QList<QPointF>{{c.x() - 3, c.y() - 6}, {c.x() + 3, c.y()}, {c.x() - 3, c.y() + 6}});
}

} // namespace

MeetingCardDelegate::MeetingCardDelegate(QObject* parent)
    : CachedSizeDelegate(parent)
{
}

MeetingCardDelegate::~MeetingCardDelegate() = default;

// Lays the card out right to left from its right padding: chevron, badge, delete, 4 px, the
// optional resume, and the text takes what is left after the icon. Example with a 600 px row at x
// 0 and a 60 px badge: right starts at 584, the chevron spans 568–583, the badge 496–555, delete
// 452–483 and resume 384–447, so the text runs from 68 to 371 and is 304 px wide.
MeetingCardGeometry MeetingCardDelegate::cardGeometry(const QRect& row, const Meeting& meeting, bool isCurrentRecording,
                                                      bool showsResume)
{
    MeetingCardGeometry g;
    g.card = QRect(row.left(), row.top() + kCardGap, row.width(), kCardHeight);
    const int middle = g.card.top() + kCardHeight / 2;
    g.icon = QRect(g.card.left() + kPadding, middle - kIconSize / 2, kIconSize, kIconSize);
    int right = g.card.right() + 1 - kPadding;
    g.chevron = QRect(right - kChevronWidth, middle - 8, kChevronWidth, 16);
    right = g.chevron.left() - kSpacing;
    // The badge's width follows its text, so the status inputs passed here must match those
    // paintCard uses, or hit tests drift from the drawing.
    const QSize badge = MeetingStatusBadge::badgeSize(
        meetingStatusBadgeAppearance(meeting.status, isCurrentRecording, meeting.hasNote == 1, meeting.source).text);
    g.badge = QRect(right - badge.width(), middle - badge.height() / 2, badge.width(), badge.height());
    right = g.badge.left() - kSpacing;
    g.deleteButton = QRect(right - kButtonSize, middle - kButtonSize / 2, kButtonSize, kButtonSize);
    right = g.deleteButton.left() - 4;
    if (showsResume) {
        g.resumeButton = QRect(right - kResumeWidth, middle - kButtonSize / 2, kResumeWidth, kButtonSize);
        right = g.resumeButton.left() - kSpacing;
    }
    const int textLeft = g.icon.right() + 1 + kSpacing;
    // Clamped at zero so a narrow row gives an empty text box rather than a negative width; the
    // box is inset 12 px at the top and bottom.
    g.text = QRect(textLeft, g.card.top() + 12, std::max(0, right - textLeft), kCardHeight - 24);
    return g;
}

// Rebuilds the same geometry paintCard builds from the row's model, so a press lands on what was
// drawn. Resume is tested before delete; the rest of the card, including the icon, badge and
// chevron, counts as body, and the 12 px gap above the card counts as none.
MeetingCardPart MeetingCardDelegate::partAt(const QModelIndex& index, const QRect& row, QPoint position)
{
    const MeetingListModel* model = modelOf(index);
    const Meeting* meeting = meetingOf(index);
    if (!meeting)
        return MeetingCardPart::none;
    const std::optional<QString>& current = model->currentRecordingId();
    const MeetingCardGeometry g =
        cardGeometry(row, *meeting, isCurrentRecording(*meeting, current), showsResumeButton(*meeting, current));
    if (!g.card.contains(position))
        return MeetingCardPart::none;
    if (g.resumeButton.contains(position))
        return MeetingCardPart::resumeButton;
    if (g.deleteButton.contains(position))
        return MeetingCardPart::deleteButton;
    return MeetingCardPart::body;
}

// Kept as a persistent index so it follows its row through model changes; the view repaints after
// each call.
void MeetingCardDelegate::setHovered(const QModelIndex& index, MeetingCardPart part)
{
    m_hovered = index;
    m_hoveredPart = part;
}

// The height depends only on whether the row is a card (88 px) or a heading (36 px); the width is
// whatever was asked for.
QSize MeetingCardDelegate::measure(const QStyleOptionViewItem&, const QModelIndex& index, int width) const
{
    return {width, meetingOf(index) ? kCardGap + kCardHeight : kHeaderHeight};
}

void MeetingCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Saved and restored so the pen, brush, font and antialiasing set for one row don't leak into
    // the painting of the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (meetingOf(index))
        paintCard(painter, option.rect, index);
    else
        paintHeader(painter, option.rect, index.data(MeetingListModel::LabelRole).toString());
    painter->restore();
}

void MeetingCardDelegate::paintHeader(QPainter* painter, const QRect& row, const QString& label) const
{
    painter->setFont(appFont(AppTextStyle::label));
    painter->setPen(AppDesignTokens::of().textSecondary);
    painter->drawText(row.adjusted(4, 12, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
}

void MeetingCardDelegate::paintCard(QPainter* painter, const QRect& row, const QModelIndex& index) const
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& scheme = AppColorScheme::of();
    const MeetingListModel* model = modelOf(index);
    const Meeting& meeting = *meetingOf(index);
    const std::optional<QString>& current = model->currentRecordingId();
    const bool currentRecording = isCurrentRecording(meeting, current);
    const MeetingCardGeometry g = cardGeometry(row, meeting, currentRecording, showsResumeButton(meeting, current));
    const bool hoveredRow = index == m_hovered;

    // A faint 6% shadow 2 px below, then the card itself, inset by half a pixel so its 1 px
    // outline falls on whole pixels.
    QColor shadow = scheme.shadow;
    shadow.setAlphaF(0.06);
    painter->setPen(Qt::NoPen);
    painter->setBrush(shadow);
    painter->drawRoundedRect(QRectF(g.card).translated(0, 2), 12, 12);
    painter->setPen(QPen(scheme.outlineVariant, 1));
    painter->setBrush(scheme.surface);
    painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    MeetingStatusIcon::paintTile(*painter, QRectF(g.icon),
                                 meetingStatusIconAppearance(meeting.status, currentRecording, meeting.source));

    // Titles come from users and the core: drawn as plain text.
    const QFont titleFont = appFont(15, QFont::DemiBold);
    const QFont detailsFont = appFont(AppTextStyle::caption);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics detailsMetrics(detailsFont);
    // The title, a 4 px gap and the details line are centred as one block within the text box.
    const int textHeight = titleMetrics.height() + 4 + detailsMetrics.height();
    const int top = g.text.top() + (g.text.height() - textHeight) / 2;
    const bool aiBadge = showsAiBadge(meeting);
    const QSize aiSize = aiBadge ? MeetingAiBadge::badgeSize() : QSize();
    // When the AI badge shows, the title gives up the badge's width plus a 6 px gap, so the badge
    // still fits after an elided title.
    const int titleRoom = std::max(0, g.text.width() - (aiBadge ? aiSize.width() + 6 : 0));
    const QString title = titleMetrics.elidedText(meetingDisplayTitle(meeting), Qt::ElideRight, titleRoom);
    painter->setFont(titleFont);
    painter->setPen(scheme.onSurface);
    painter->drawText(QRect(g.text.left(), top, titleRoom, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      title);
    if (aiBadge) {
        // Placed after the title's drawn width rather than its room, so a short title keeps the
        // badge right beside it.
        const int left = g.text.left() + titleMetrics.horizontalAdvance(title) + 6;
        MeetingAiBadge::paintBadge(*painter, QRectF(left, top + (titleMetrics.height() - aiSize.height()) / 2.0,
                                                    aiSize.width(), aiSize.height()));
    }
    painter->setFont(detailsFont);
    painter->setPen(tokens.textSecondary);
    painter->drawText(QRect(g.text.left(), top + titleMetrics.height() + 4, g.text.width(), detailsMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      detailsMetrics.elidedText(detailsText(meeting), Qt::ElideRight, g.text.width()));

    // While the model marks the resume busy, there is no hover fill, the label fades to half
    // opacity and shifts 22 px right, and a ring is drawn 14 px in from the button's left edge.
    if (!g.resumeButton.isEmpty()) {
        const bool busy = model->isResumeBusy(meeting.id);
        paintHoverFill(painter, g.resumeButton, !busy && hoveredRow && m_hoveredPart == MeetingCardPart::resumeButton);
        QColor color = scheme.primary;
        if (busy)
            color.setAlphaF(0.5);
        if (busy)
            paintBusyRing(painter, QPointF(g.resumeButton.left() + 14, g.resumeButton.center().y() + 0.5), color);
        painter->setFont(appFont(AppTextStyle::button));
        painter->setPen(color);
        painter->drawText(g.resumeButton.adjusted(busy ? 22 : 0, 0, 0, 0), Qt::AlignCenter, QStringLiteral("恢复"));
    }

    // A delete that canDeleteMeeting refuses is drawn in the secondary colour at 45%; a busy one
    // keeps the error colour at 45% with a ring; the hover fill shows only when the button is
    // deletable and idle.
    const bool deletable = canDeleteMeeting(meeting, current);
    const bool deleteBusy = model->isDeleteBusy(meeting.id);
    paintHoverFill(painter, g.deleteButton,
                   deletable && !deleteBusy && hoveredRow && m_hoveredPart == MeetingCardPart::deleteButton);
    QColor deleteColor = deletable ? scheme.error : tokens.textSecondary;
    if (!deletable || deleteBusy)
        deleteColor.setAlphaF(0.45);
    if (deleteBusy)
        paintBusyRing(painter, QRectF(g.deleteButton).center(), deleteColor);
    else
        paintTrash(painter, g.deleteButton, deleteColor);

    MeetingStatusBadge::paintBadge(*painter, QRectF(g.badge),
                                   meetingStatusBadgeAppearance(meeting.status, currentRecording, meeting.hasNote == 1,
                                                                meeting.source));
    paintChevron(painter, g.chevron, tokens.textSecondary);
}

// Only tooltips on valid indexes are handled here. partAt returns none for headings, so `meeting`
// is non-null in every case that reads it, and none leaves an empty tip for showRowToolTip.
bool MeetingCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return CachedSizeDelegate::helpEvent(event, view, option, index);
    QString tip;
    const Meeting* meeting = meetingOf(index);
    switch (partAt(index, option.rect, event->pos())) {
    case MeetingCardPart::deleteButton:
        tip = deleteButtonTooltip(*meeting, modelOf(index)->currentRecordingId());
        break;
    case MeetingCardPart::resumeButton:
        tip = QStringLiteral("恢复");
        break;
    case MeetingCardPart::body:
        tip = meetingCardToolTip(*meeting, modelOf(index)->importFailureReason(meeting->id));
        break;
    case MeetingCardPart::none:
        break;
    }
    return showRowToolTip(*event, tip, *view, option.rect);
}

} // namespace cf

/*
 * Lays out and paints the to-do list's rows, which are meeting headings and to-do cards set in a
 * centred column. The static geometry functions work only from a row rectangle and the index's
 * model roles. measure(), paint(), clickableRect() and helpEvent() all call them, so a row's
 * height, its painting, its hit area and its tooltips agree. The hover row is a persistent index
 * set from outside. Card shadows are rendered once per card size and device pixel ratio and kept
 * in a small cache.
 */
#include "features/todos/ui/todo_row_delegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/priority_pill.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_keys.h"

namespace cf {

namespace {

// Layout metrics in pixels. Each heading or card is pushed down by its gap (kHeaderGap, kCardGap)
// from the top of its row, and the measured row height includes that gap.
constexpr int kMaxListWidth = 820;
constexpr int kSidePadding = 24;
constexpr int kHeaderGap = 16;
constexpr int kCardGap = 8;
constexpr int kHeaderPaddingX = 8;
constexpr int kHeaderPaddingY = 6;
constexpr int kCardPaddingX = 16;
constexpr int kCardPaddingY = 12;
constexpr int kSpacing = 12;
constexpr int kCircleSize = 18;
constexpr int kChevronSize = 18;
constexpr int kTextLines = 2;
constexpr qreal kCardRadius = 12;
constexpr qreal kHeaderRadius = 8;
constexpr qreal kHoverOpacity = 0.04;
constexpr int kMaxShadowSizes = 32;

QFont titleFont()
{
    return appFont(AppTextStyle::title);
}

QFont captionFont()
{
    return appFont(AppTextStyle::caption);
}

QFont bodyFont()
{
    return appFont(AppTextStyle::body);
}

// The centred column the rows paint in.
QRect columnOf(const QRect& row)
{
    // The column is centred in the row less 24 pixels on each side, and is at most 820 wide.
    // Example: a 1000-wide row gives room 952, width 820 and a left edge at left+24+66. A row 40
    // wide gives room 0 and an empty column.
    const int room = std::max(0, row.width() - 2 * kSidePadding);
    const int width = std::min(kMaxListWidth, room);
    return {row.left() + kSidePadding + (room - width) / 2, row.top(), width, row.height()};
}

// Plain text over at most maxLines lines at this width, the last cut with
// an ellipsis when the text does not fit.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    // With no width to lay out in, a single empty line is returned so that a card still keeps one
    // text line's height.
    if (width <= 0)
        return {QString()};
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Once maxLines-1 lines are taken, the line reached now holds all the remaining text, cut
        // to one line with an ellipsis. With kTextLines of 2, the first line is kept as laid out
        // and everything after it goes into the elided second line.
        if (lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    // This fallback guarantees at least one line, whatever the layout produced for the text.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

bool isGroup(const QModelIndex& index)
{
    return index.data(TodoListModel::IsGroupRole).toBool();
}

void paintHover(QPainter* painter, const QRect& box, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(box), radius, radius);
    // The hover look is a rounded overlay of the onSurface colour at 4 percent opacity, laid over
    // whatever is already painted.
    painter->fillPath(path, withOpacity(AppColorScheme::of().onSurface, kHoverOpacity));
}

void paintChevron(QPainter* painter, const QRect& box, const QColor& color)
{
    const QPointF c = QRectF(box).center();
    painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    // A right-pointing chevron 6 wide and 12 tall, centred in its box.
    painter->drawPolyline(QList<QPointF>{{c.x() - 3, c.y() - 6}, {c.x() + 3, c.y()}, {c.x() - 3, c.y() + 6}});
}

} // namespace

TodoRowDelegate::TodoRowDelegate(QObject* parent)
    : CachedSizeDelegate(parent)
{
}

TodoRowDelegate::~TodoRowDelegate() = default;

TodoGroupHeaderGeometry TodoRowDelegate::headerGeometry(const QRect& row, const QModelIndex& index)
{
    const QRect column = columnOf(row);
    const QFontMetrics title(titleFont());
    const QFontMetrics caption(captionFont());
    TodoGroupHeaderGeometry g;
    // Box height is the two paddings plus the title line, a 2-pixel gap and the caption line. With
    // a 22-pixel title and a 17-pixel caption that is 12+22+2+17 = 53, so measure() gives a row of
    // 16+53 = 69.
    g.box = QRect(column.left(), row.top() + kHeaderGap, column.width(),
                  2 * kHeaderPaddingY + title.height() + 2 + caption.height());
    const int textLeft = g.box.left() + kHeaderPaddingX;
    const int textWidth = std::max(0, g.box.width() - 2 * kHeaderPaddingX);
    g.title = QRect(textLeft, g.box.top() + kHeaderPaddingY, textWidth, title.height());
    // QRect::bottom() is top+height-1, so the +1 reaches the first pixel below the title and the
    // +2 leaves a 2-pixel gap.
    g.summary = QRect(textLeft, g.title.bottom() + 1 + 2, textWidth, caption.height());
    g.shownTitle = title.elidedText(index.data(TodoListModel::TitleRole).toString(), Qt::ElideRight, textWidth);
    return g;
}

TodoCardGeometry TodoRowDelegate::cardGeometry(const QRect& row, const QModelIndex& index)
{
    const QRect column = columnOf(row);
    const QFont body = bodyFont();
    const QFont caption = captionFont();
    const QFontMetrics bodyMetrics(body);
    const QFontMetrics captionMetrics(caption);
    const PriorityPill pill(index.data(TodoListModel::PriorityRole).toString());
    const QSize pillSize = pill.sizeHint();

    TodoCardGeometry g;
    // Places items from the right edge inwards: the chevron at the inner right, the pill 12 pixels
    // to its left, and the text between the circle and the pill. Example: a column 820 wide at L
    // with a 60-wide pill gives chevronLeft L+786, pillLeft L+714, textLeft L+46 and textWidth
    // 714-12-46 = 656.
    const int innerLeft = column.left() + kCardPaddingX;
    const int innerRight = column.left() + column.width() - kCardPaddingX;
    const int chevronLeft = innerRight - kChevronSize;
    const int pillLeft = chevronLeft - kSpacing - pillSize.width();
    const int textLeft = innerLeft + kCircleSize + kSpacing;
    const int textWidth = std::max(0, pillLeft - kSpacing - textLeft);

    g.textLines = wrappedLines(index.data(TodoListModel::TitleRole).toString(), body, textWidth, kTextLines);
    const int textHeight = static_cast<int>(g.textLines.size()) * bodyMetrics.height();
    // Card height is the two paddings, the wrapped text lines, a 4-pixel gap and one caption line.
    // A two-line title therefore makes the card taller by one body line.
    const int cardHeight = 2 * kCardPaddingY + textHeight + 4 + captionMetrics.height();
    g.card = QRect(column.left(), row.top() + kCardGap, column.width(), cardHeight);
    const int innerTop = g.card.top() + kCardPaddingY;
    // The pill and the chevron are centred on the card's middle, while the circle is aligned with
    // the top of the first text line.
    const int middle = g.card.top() + cardHeight / 2;
    g.circle = QRect(innerLeft, innerTop, kCircleSize, kCircleSize);
    g.text = QRect(textLeft, innerTop, textWidth, textHeight);
    g.pill = QRect(QPoint(pillLeft, middle - pillSize.height() / 2), pillSize);
    g.chevron = QRect(chevronLeft, middle - kChevronSize / 2, kChevronSize, kChevronSize);

    const bool overdue = index.data(TodoListModel::OverdueRole).toBool();
    g.deadlineFont = caption;
    if (overdue)
        g.deadlineFont.setWeight(QFont::DemiBold);
    g.deadlineColor = overdue ? AppColorScheme::of().error : AppDesignTokens::of().textSecondary;

    // Owner and deadline as stored, also when empty; the owner gives way
    // first when the line is short.
    const int metaTop = g.text.bottom() + 1 + 4;
    const QString separator = QStringLiteral(" · 截止 ");
    const QString deadline = index.data(TodoListModel::DeadlineRole).toString();
    const QFontMetrics deadlineMetrics(g.deadlineFont);
    const int separatorWidth = captionMetrics.horizontalAdvance(separator);
    // The deadline gets its full width first, capped at the text width minus the separator, and
    // the owner gets only what is left. Example: textWidth 300, separator 50, deadline 80 and
    // owner 250 give a deadline of 80 and an owner cut to 170.
    const int deadlineWidth =
        std::min(deadlineMetrics.horizontalAdvance(deadline), std::max(0, textWidth - separatorWidth));
    const QString owner = index.data(TodoListModel::OwnerRole).toString();
    const int ownerWidth =
        std::min(captionMetrics.horizontalAdvance(owner), std::max(0, textWidth - separatorWidth - deadlineWidth));
    g.shownOwner = captionMetrics.elidedText(owner, Qt::ElideRight, ownerWidth);
    g.owner = QRect(textLeft, metaTop, ownerWidth, captionMetrics.height());
    // The separator is always laid out, even when the owner or the deadline is empty. It is
    // measured in the caption font, and paintCard draws the same literal in that font.
    g.separator = QRect(g.owner.left() + ownerWidth, metaTop, separatorWidth, captionMetrics.height());
    g.deadline = QRect(g.separator.left() + separatorWidth, metaTop, deadlineWidth, captionMetrics.height());
    g.shownDeadline = deadlineMetrics.elidedText(deadline, Qt::ElideRight, deadlineWidth);
    return g;
}

QRect TodoRowDelegate::clickableRect(const QRect& row, const QModelIndex& index)
{
    // Only the heading box or the card is clickable, not the gap above it. An invalid index yields
    // an empty rectangle.
    if (!index.isValid())
        return {};
    return isGroup(index) ? headerGeometry(row, index).box : cardGeometry(row, index).card;
}

void TodoRowDelegate::setHovered(const QModelIndex& index)
{
    m_hovered = index;
}

QSize TodoRowDelegate::measure(const QStyleOptionViewItem&, const QModelIndex& index, int width) const
{
    // The layout is done at top 0, so bottom()+1 is the row height including the gap above the box
    // or card.
    const QRect row(0, 0, width, 0);
    if (isGroup(index))
        return {width, headerGeometry(row, index).box.bottom() + 1};
    return {width, cardGeometry(row, index).card.bottom() + 1};
}

void TodoRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Saving and restoring keeps the antialiasing, pens and fonts set for this row from leaking
    // into the next row painted.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (isGroup(index))
        paintHeader(painter, option, index);
    else
        paintCard(painter, option, index);
    painter->restore();
}

void TodoRowDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const TodoGroupHeaderGeometry g = headerGeometry(option.rect, index);
    // The comparison is against the persistent index set by setHovered(), so the hover follows the
    // row when rows move.
    if (index == m_hovered)
        paintHover(painter, g.box, kHeaderRadius);
    if (option.state & QStyle::State_HasFocus)
        paintFocusRing(*painter, QRectF(g.box), kHeaderRadius);
    // Titles come from users and the core: drawn as plain text.
    painter->setFont(titleFont());
    painter->setPen(tokens.textPrimary);
    painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.shownTitle);
    painter->setFont(captionFont());
    painter->setPen(tokens.textSecondary);
    const QFontMetrics caption(captionFont());
    painter->drawText(
        g.summary, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        caption.elidedText(index.data(TodoListModel::SummaryRole).toString(), Qt::ElideRight, g.summary.width()));
}

void TodoRowDelegate::paintCardShadow(QPainter* painter, const QRect& card) const
{
    // Shadow images are rendered for one pixel ratio, so a change of ratio clears the cache. The
    // ratio starts at 0, so the first call always sets it.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (ratio != m_shadowRatio) {
        m_shadows.clear();
        m_shadowRatio = ratio;
    }
    // The key packs the width into the high 32 bits and the height into the low 32 bits. A card
    // 820 by 96 gives (820 << 32) | 96.
    const quint64 key = (quint64(quint32(card.width())) << 32) | quint32(card.height());
    auto found = m_shadows.find(key);
    if (found == m_shadows.end()) {
        // Once 32 sizes are cached, the whole cache is emptied before the new size is inserted,
        // which bounds its memory.
        if (m_shadows.size() >= kMaxShadowSizes)
            m_shadows.clear();
        std::vector<ShadowImage> layers;
        for (const AppBoxShadow& layer : AppDesignTokens::of().shadowSm)
            layers.push_back(renderShadowLayer(QSizeF(card.size()), kCardRadius, layer, ratio));
        found = m_shadows.insert(key, std::move(layers));
    }
    for (const ShadowImage& layer : *found) {
        if (!layer.image.isNull())
            painter->drawImage(QPointF(card.topLeft()) + layer.origin, layer.image);
    }
}

void TodoRowDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const TodoCardGeometry g = cardGeometry(option.rect, index);

    // Paint order matters here: shadow, surface, hover overlay, focus ring, then content. Each
    // layer must lie over the one before it.
    paintCardShadow(painter, g.card);
    QPainterPath surface;
    surface.addRoundedRect(QRectF(g.card), kCardRadius, kCardRadius);
    painter->fillPath(surface, AppColorScheme::of().surface);
    if (index == m_hovered)
        paintHover(painter, g.card, kCardRadius);
    if (option.state & QStyle::State_HasFocus)
        paintFocusRing(*painter, QRectF(g.card), kCardRadius);

    painter->setPen(QPen(tokens.textSecondary, 1.5));
    painter->setBrush(Qt::NoBrush);
    // Inset by 2 on each side, the 18-pixel box gives a 14-pixel outline circle.
    painter->drawEllipse(QRectF(g.circle).adjusted(2, 2, -2, -2));

    // Every text here is the core's or a user's: drawn as plain text.
    const QFontMetrics body(bodyFont());
    painter->setFont(bodyFont());
    painter->setPen(tokens.textPrimary);
    int y = g.text.top();
    // Each wrapped line gets its own strip, one body line tall, stacked down from the top of the
    // text area.
    for (const QString& line : g.textLines) {
        painter->drawText(QRect(g.text.left(), y, g.text.width(), body.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += body.height();
    }
    painter->setFont(captionFont());
    painter->setPen(tokens.textSecondary);
    painter->drawText(g.owner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.shownOwner);
    // This literal must match the separator that cardGeometry measured, or the deadline will not
    // sit right after it.
    painter->drawText(g.separator, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral(" · 截止 "));
    painter->setFont(g.deadlineFont);
    painter->setPen(g.deadlineColor);
    painter->drawText(g.deadline, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.shownDeadline);

    PriorityPill(index.data(TodoListModel::PriorityRole).toString()).paint(*painter, g.pill);
    paintChevron(painter, g.chevron, tokens.textSecondary);
}

bool TodoRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    // Only tooltip events on a valid row are handled here; every other help event goes to the base
    // delegate.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return CachedSizeDelegate::helpEvent(event, view, option, index);
    const QPoint at = event->pos();
    QString tip;
    // The full, uncut text is offered only when the pointer is over the title or the owner;
    // elsewhere the tip stays empty.
    if (isGroup(index)) {
        if (headerGeometry(option.rect, index).title.contains(at))
            tip = index.data(TodoListModel::TitleRole).toString();
    } else {
        const TodoCardGeometry g = cardGeometry(option.rect, index);
        if (g.text.contains(at))
            tip = index.data(TodoListModel::TitleRole).toString();
        else if (g.owner.contains(at))
            tip = index.data(TodoListModel::OwnerRole).toString();
    }
    return showRowToolTip(*event, tip, *view, option.rect);
}

} // namespace cf

/*
 * Paints recording rows for a list view and supplies the rectangles the view hit-tests with, so
 * each button is drawn exactly where a press on it is detected. The view pushes state in through
 * setHovered and setSwiped, and paint reads it back; only the index last given to each is drawn
 * hovered or displaced. Each row is 64 px of content plus a 1 px divider below. A swipe moves only
 * the content over a red backdrop, while the divider stays put. Tooltips are chosen by the part
 * under the pointer.
 */
#include "features/recordings/ui/recording_row_delegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>

#include "features/recordings/logic/recording_list_model.h"
#include "features/recordings/ui/recording_glyphs.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

// 64 for the row and 1 for the divider under it.
constexpr int kRowHeight = 65;
constexpr int kContentHeight = 64;
constexpr int kLeftPadding = 16;
constexpr int kRightPadding = 8;
constexpr int kSpacing = 12;
constexpr int kTileSize = 40;
constexpr int kTileIconSize = 22;
constexpr int kButtonSize = 32;
constexpr int kButtonIconSize = 20;
constexpr int kSwipeIconSize = 22;
constexpr int kDividerInset = 72;

// The top 64 px of a row; the row's last pixel line holds the divider.
QRect contentRect(const QRect& row)
{
    return {row.left(), row.top(), row.width(), kContentHeight};
}

// A hovered button gets an 8% onSurface rounded fill. The icon is centred, so a 20 px icon in a 32
// px box sits 6 px in on each side.
void paintButton(QPainter* painter, const QRect& box, RecordingGlyph glyph, const QColor& color, bool hovered,
                 qreal devicePixelRatio)
{
    if (hovered) {
        QColor fill = AppColorScheme::of().onSurface;
        fill.setAlphaF(0.08);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(box), 6, 6);
    }
    const QPixmap icon = recordingGlyphPixmap(glyph, kButtonIconSize, color, devicePixelRatio);
    painter->drawPixmap(box.left() + (box.width() - kButtonIconSize) / 2, box.top() + (box.height() - kButtonIconSize) / 2,
                        icon);
}

} // namespace

RecordingRowDelegate::RecordingRowDelegate(QObject* parent)
    : CachedSizeDelegate(parent)
{
}

RecordingRowDelegate::~RecordingRowDelegate() = default;

// right() + 1 is the row's exclusive right edge. Example: a row at x 0 that is 400 wide gives a
// delete box at x 360 (400 - 8 - 32) and y 16 ((64 - 32) / 2), with the export box 44 px further
// left at x 316.
QRect RecordingRowDelegate::deleteButtonRect(const QRect& row)
{
    const QRect content = contentRect(row);
    return {content.right() + 1 - kRightPadding - kButtonSize, content.top() + (kContentHeight - kButtonSize) / 2,
            kButtonSize, kButtonSize};
}

QRect RecordingRowDelegate::exportButtonRect(const QRect& row)
{
    return deleteButtonRect(row).translated(-(kButtonSize + kSpacing), 0);
}

// Uses the at-rest rectangles whatever the swipe offset, and the position must be in the same
// coordinates as row. A point on the divider line lies inside row and counts as body.
RecordingRowPart RecordingRowDelegate::partAt(const QRect& row, QPoint position)
{
    if (!row.contains(position))
        return RecordingRowPart::none;
    if (exportButtonRect(row).contains(position))
        return RecordingRowPart::exportButton;
    if (deleteButtonRect(row).contains(position))
        return RecordingRowPart::deleteButton;
    return RecordingRowPart::body;
}

// Only stores the values; nothing is repainted here, so the view must update the affected rows.
void RecordingRowDelegate::setHovered(const QModelIndex& index, RecordingRowPart part)
{
    m_hovered = index;
    m_hoveredPart = part;
}

void RecordingRowDelegate::setSwiped(const QModelIndex& index, int offset)
{
    m_swiped = index;
    m_swipeOffset = offset;
}

// Every row has the same height whatever its text; the given width is passed through.
QSize RecordingRowDelegate::measure(const QStyleOptionViewItem&, const QModelIndex&, int width) const
{
    return {width, kRowHeight};
}

void RecordingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& scheme = AppColorScheme::of();
    // Falls back to a ratio of 1 when the painter has no device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect atRest = contentRect(option.rect);
    const int offset = index == m_swiped ? m_swipeOffset : 0;
    // The backdrop is filled on the at-rest rectangle only while this row is displaced; the
    // shifted surface fill then covers all of it except the revealed strip.
    if (offset != 0) {
        painter->fillRect(atRest, scheme.error);
        const QPixmap trash = recordingGlyphPixmap(RecordingGlyph::trash, kSwipeIconSize, Qt::white, dpr);
        painter->drawPixmap(atRest.right() + 1 - 24 - kSwipeIconSize, atRest.top() + (kContentHeight - kSwipeIconSize) / 2,
                            trash);
    }
    const QRect content = atRest.translated(offset, 0);
    painter->fillRect(content, scheme.surface);

    const QRectF tile(content.left() + kLeftPadding, content.top() + (kContentHeight - kTileSize) / 2.0, kTileSize,
                      kTileSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tokens.successContainer);
    painter->drawRoundedRect(tile, 10, 10);
    paintAppIcon(*painter,
                 QRectF(tile.center().x() - kTileIconSize / 2.0, tile.center().y() - kTileIconSize / 2.0, kTileIconSize,
                        kTileIconSize),
                 AppIcon::audioFile, tokens.success);

    const QRect exportBox = exportButtonRect(option.rect).translated(offset, 0);
    const int textLeft = content.left() + kLeftPadding + kTileSize + kSpacing;
    // The text column runs from just after the tile to 12 px before the export button, clamped at
    // 0 on narrow rows. Example: a 400 px row at rest gives textLeft 68 and a width of 316 - 12 -
    // 68 = 236.
    const int textWidth = std::max(0, exportBox.left() - kSpacing - textLeft);
    const QFont labelFont = appFont(AppTextStyle::body);
    const QFont detailsFont = appFont(AppTextStyle::caption);
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics detailsMetrics(detailsFont);
    const int textHeight = labelMetrics.height() + 2 + detailsMetrics.height();
    const int top = content.top() + (kContentHeight - textHeight) / 2;
    // Text is drawn as plain text: a meeting id is never markup.
    painter->setFont(labelFont);
    painter->setPen(scheme.onSurface);
    painter->drawText(QRect(textLeft, top, textWidth, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      labelMetrics.elidedText(index.data(RecordingListModel::LabelRole).toString(), Qt::ElideRight,
                                              textWidth));
    painter->setFont(detailsFont);
    painter->setPen(tokens.textSecondary);
    painter->drawText(QRect(textLeft, top + labelMetrics.height() + 2, textWidth, detailsMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      detailsMetrics.elidedText(index.data(RecordingListModel::DetailsRole).toString(), Qt::ElideRight,
                                                textWidth));

    // Hover highlights are suppressed while the row is displaced.
    const bool hoveredRow = index == m_hovered && offset == 0;
    paintButton(painter, exportBox, RecordingGlyph::download, scheme.primary,
                hoveredRow && m_hoveredPart == RecordingRowPart::exportButton, dpr);
    paintButton(painter, deleteButtonRect(option.rect).translated(offset, 0), RecordingGlyph::trash, scheme.error,
                hoveredRow && m_hoveredPart == RecordingRowPart::deleteButton, dpr);

    // The divider is drawn under every row but the last, at the at-rest position, so it does not
    // move with a swipe.
    if (index.row() + 1 < index.model()->rowCount())
        painter->fillRect(QRect(option.rect.left() + kDividerInset, atRest.bottom() + 1,
                                option.rect.width() - kDividerInset, 1),
                          scheme.outlineVariant);
    // save and restore keep this row's pen, brush, font and hints from leaking into the next row's
    // paint.
    painter->restore();
}

// Only tooltip events on a valid index are handled here; all others go to the base. A point on no
// part gives an empty tip, which is still passed to showRowToolTip.
bool RecordingRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return CachedSizeDelegate::helpEvent(event, view, option, index);
    QString tip;
    switch (partAt(option.rect, event->pos())) {
    case RecordingRowPart::exportButton:
        tip = QStringLiteral("导出");
        break;
    case RecordingRowPart::deleteButton:
        tip = QStringLiteral("删除");
        break;
    case RecordingRowPart::body:
        tip = index.data(Qt::ToolTipRole).toString();
        break;
    case RecordingRowPart::none:
        break;
    }
    return showRowToolTip(*event, tip, *view, option.rect);
}

} // namespace cf

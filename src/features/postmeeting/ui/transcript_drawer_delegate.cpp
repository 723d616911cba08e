/*
 * Measures and paints the rows of the transcript drawer's list, which come in three kinds: gap
 * tiles, segments, and the segment whose inline editor is open. measure derives each row's height.
 * For a gap it uses the wrapped message. For an editing row it uses editorTop, the height set
 * through setEditorHeight and the editor's buttons. For a segment it uses a QTextLayout holding
 * time, speaker prefix and text. paint draws the key or selection background first, then the same
 * cached layout, then the star and edit icons in the fixed button slots that starRect and editRect
 * return. Layouts are cached per row identity, and icons are rebuilt whenever the device pixel
 * ratio changes.
 */
#include "features/postmeeting/ui/transcript_drawer_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "platform/list/list_roles.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/transcript_pane_style.h"

namespace cf {

namespace {

// Equal to the editor's horizontal padding, so a row's painted text and its open editor start at
// the same inset.
constexpr int kPaddingX = TranscriptDrawerDelegate::kEditorPaddingX;
constexpr int kPaddingY = 6;
constexpr int kButtonSize = 28;
constexpr int kIconSize = 16;
constexpr int kButtonGap = 2;
constexpr int kGapMarginY = 4;
constexpr int kGapPadding = 10;
constexpr int kGapIconSize = 18;
// About the rows of two screens.
constexpr int kCachedLayouts = 200;

enum Icon { starOutline, starFilled, editPencil, cloudOff };

// Text gets the row less padding on both sides, the button column and one more gap. A 400 px
// editable row leaves 400 - 24 - 58 - 2 = 316 px, and a read-only one 346 px; qMax keeps at least
// 1 px for very narrow rows.
int textWidth(int rowWidth, bool editable)
{
    const int buttons = editable ? 2 * kButtonSize + kButtonGap : kButtonSize;
    return qMax(1, rowWidth - 2 * kPaddingX - buttons - kButtonGap);
}

QString plainLine(QString text)
{
    // Breaks inside a segment would otherwise show as boxes.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

// Lines are stacked at the fixed width, each placed below the previous by its own height, so the
// layout's bounding rect afterwards is the full wrapped height that measure uses.
void layOut(QTextLayout& layout, int lineWidth)
{
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

} // namespace

// A cached layout is reused only while all four of these still match the row being drawn.
struct TranscriptDrawerDelegate::CachedLayout {
    int width = 0;
    QString text;
    int speakerId = 0;
    bool editing = false;
    QTextLayout layout;
};

TranscriptDrawerDelegate::TranscriptDrawerDelegate(bool editable, QObject* parent)
    : CachedSizeDelegate(parent)
    , m_editable(editable)
    , m_layouts(kCachedLayouts)
{
}

TranscriptDrawerDelegate::~TranscriptDrawerDelegate() = default;

// The star takes the left of the two button slots at the right edge. For a row whose right edge is
// x = 399, it spans x 330 to 357, and the edit slot spans 360 to 387.
QRect TranscriptDrawerDelegate::starRect(const QRect& row)
{
    return {row.right() - kPaddingX - 2 * kButtonSize - kButtonGap + 1, row.top() + kPaddingY, kButtonSize,
            kButtonSize};
}

QRect TranscriptDrawerDelegate::editRect(const QRect& row)
{
    return {row.right() - kPaddingX - kButtonSize + 1, row.top() + kPaddingY, kButtonSize, kButtonSize};
}

// Two vertical paddings plus one body-font line, which is the room for the time and speaker above
// the editor.
int TranscriptDrawerDelegate::editorTop()
{
    return 2 * kPaddingY + QFontMetrics(appFont(AppTextStyle::body)).height();
}

// Gap and editing rows never show a star; a key segment always shows its filled star, and in the
// editable drawer the hovered row also shows the outline.
bool TranscriptDrawerDelegate::isStarShown(const QModelIndex& index) const
{
    if (index.data(TranscriptDrawerListModel::IsGapRole).toBool()
        || index.data(TranscriptDrawerListModel::IsEditingRole).toBool())
        return false;
    return index.data(TranscriptDrawerListModel::IsKeyRole).toBool()
        || (m_editable && m_hovered.isValid() && m_hovered == index);
}

bool TranscriptDrawerDelegate::isEditShown(const QModelIndex& index) const
{
    return m_editable && !m_replacing && m_hovered.isValid() && m_hovered == index
        && !index.data(TranscriptDrawerListModel::IsGapRole).toBool()
        && !index.data(TranscriptDrawerListModel::IsEditingRole).toBool();
}

// The row text is time, a space, the prefix, a space and the text with line breaks converted;
// editing rows drop the text because the editor shows it. The cache is keyed by RowIdentityRole.
// QCache owns each entry and drops older ones beyond kCachedLayouts, so callers use the returned
// reference at once and never keep it.
const QTextLayout& TranscriptDrawerDelegate::layoutFor(const QModelIndex& index, int width) const
{
    const bool editing = index.data(TranscriptDrawerListModel::IsEditingRole).toBool();
    const QString timestamp = index.data(TranscriptDrawerListModel::TimestampRole).toString() + QLatin1Char(' ');
    const QString prefix = index.data(TranscriptDrawerListModel::PrefixRole).toString() + QLatin1Char(' ');
    const QString body = editing ? QString() : plainLine(index.data(TranscriptDrawerListModel::TextRole).toString());
    const QString text = timestamp + prefix + body;
    const int speakerId = index.data(TranscriptDrawerListModel::SpeakerIdRole).toInt();
    const quint64 identity = index.data(RowIdentityRole).toULongLong();

    if (CachedLayout* cached = m_layouts.object(identity); cached && cached->width == width
        && cached->speakerId == speakerId && cached->editing == editing && cached->text == text)
        return cached->layout;

    auto* cached = new CachedLayout{width, text, speakerId, editing, {}};
    QTextLayout& layout = cached->layout;
    layout.setText(text);
    layout.setFont(appFont(AppTextStyle::body));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The formats cover three spans in order: the time and the prefix, each counted with its
    // trailing space, then the body.
    const auto timestampLength = static_cast<int>(timestamp.size());
    const auto prefixLength = static_cast<int>(prefix.size());
    layout.setFormats(finalLineFormats(timestampLength, prefixLength, static_cast<int>(body.size()), speakerId));
    layOut(layout, textWidth(width, m_editable));
    m_layouts.insert(identity, cached);
    return cached->layout;
}

// All four icons are rebuilt together when the ratio differs from the last one, for example when
// the list moves to a 2.0 screen; m_iconRatio starts at 0, so the first call always builds them.
const QPixmap& TranscriptDrawerDelegate::icon(int which, qreal devicePixelRatio) const
{
    if (devicePixelRatio != m_iconRatio) {
        m_iconRatio = devicePixelRatio;
        const AppDesignTokens& tokens = AppDesignTokens::of();
        m_icons[starOutline] =
            transcriptPaneIcon(QStringLiteral("star_outline"), kIconSize, finalStarColor(false), devicePixelRatio);
        m_icons[starFilled] =
            transcriptPaneIcon(QStringLiteral("star"), kIconSize, finalStarColor(true), devicePixelRatio);
        m_icons[editPencil] =
            transcriptPaneIcon(QStringLiteral("edit_outline"), kIconSize, tokens.textSecondary, devicePixelRatio);
        m_icons[cloudOff] =
            transcriptPaneIcon(QStringLiteral("cloud_off"), kGapIconSize, tokens.warning, devicePixelRatio);
    }
    return m_icons[which];
}

QSize TranscriptDrawerDelegate::measure(const QStyleOptionViewItem&, const QModelIndex& index, int width) const
{
    // Gap height is the wrapped message (at least the icon's height) plus inner padding and outer
    // margin. At width 400 the text gets 400 - 24 - 30 - 18 = 328 px, and a single 20 px line
    // gives 20 + 20 + 8 = 48.
    if (index.data(TranscriptDrawerListModel::IsGapRole).toBool()) {
        QFontMetrics metrics(appFont(AppTextStyle::body));
        const int textRoom = qMax(1, width - 2 * kPaddingX - 3 * kGapPadding - kGapIconSize);
        const QRect bounds = metrics.boundingRect(QRect(0, 0, textRoom, 100000), Qt::TextWordWrap,
                                                  index.data(TranscriptDrawerListModel::GapMessageRole).toString());
        return {width, qMax(bounds.height(), kGapIconSize) + 2 * kGapPadding + 2 * kGapMarginY};
    }
    // The editor's height comes from setEditorHeight, so the row grows as the editor asks for more
    // room.
    if (index.data(TranscriptDrawerListModel::IsEditingRole).toBool())
        return {width, editorTop() + m_editorHeight + kEditorButtonsHeight + kPaddingY};
    const QTextLayout& layout = layoutFor(index, width);
    // A segment is never shorter than a button, so its star fits: one 20 px line still gives 28 +
    // 12 = 40.
    const int textHeight = qCeil(layout.boundingRect().height());
    return {width, qMax(textHeight, kButtonSize) + 2 * kPaddingY};
}

void TranscriptDrawerDelegate::paintGap(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    // Inset by the side padding and vertical margin, then by half a pixel, so the 1 px border
    // falls on pixel centres under antialiasing.
    const QRectF tile = QRectF(rect.adjusted(kPaddingX, kGapMarginY, -kPaddingX, -kGapMarginY)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(tile, 8, 8);
    painter->fillPath(path, tokens.warningContainer);
    painter->setPen(QPen(tokens.warningBorder, 1));
    painter->drawPath(path);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPoint iconAt(static_cast<int>(tile.left()) + kGapPadding, static_cast<int>(tile.top()) + kGapPadding);
    painter->drawPixmap(iconAt, icon(cloudOff, ratio));
    // The message sits right of the icon, with padding kept on both of its sides and below it.
    const QRect textRect(iconAt.x() + kGapIconSize + kGapPadding, iconAt.y(),
                         static_cast<int>(tile.right()) - iconAt.x() - kGapIconSize - 2 * kGapPadding,
                         static_cast<int>(tile.height()) - 2 * kGapPadding);
    painter->setFont(appFont(AppTextStyle::body));
    painter->setPen(tokens.warningText);
    painter->drawText(textRect, Qt::TextWordWrap, index.data(TranscriptDrawerListModel::GapMessageRole).toString());
}

void TranscriptDrawerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // The state is saved here and restored on both exits, because the gap path changes render
    // hints, pen and font.
    painter->save();
    if (index.data(TranscriptDrawerListModel::IsGapRole).toBool()) {
        paintGap(painter, option.rect, index);
        painter->restore();
        return;
    }
    const bool editing = index.data(TranscriptDrawerListModel::IsEditingRole).toBool();
    const bool isKey = index.data(TranscriptDrawerListModel::IsKeyRole).toBool();
    // An editing row skips the key background even when the segment is starred.
    if (!editing && isKey)
        painter->fillRect(option.rect, finalRestingBackground(true));
    // The segment a citation opened the drawer at.
    if (option.state & QStyle::State_Selected) {
        const QColor mark = option.palette.color(QPalette::Highlight);
        painter->fillRect(option.rect, withOpacity(mark, 0.14));
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), mark);
    }

    // Painting asks for the layout at the row's width; when measure laid the row out at that same
    // width, the cached layout is reused.
    const QTextLayout& layout = layoutFor(index, rowWidth(option));
    layout.draw(painter, QPointF(option.rect.left() + kPaddingX, option.rect.top() + kPaddingY));

    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Centres the 16 px icon in the 28 px button, 6 px in from each side.
    const QPoint iconOffset((kButtonSize - kIconSize) / 2, (kButtonSize - kIconSize) / 2);
    if (isStarShown(index))
        painter->drawPixmap(starRect(option.rect).topLeft() + iconOffset, icon(isKey ? starFilled : starOutline, ratio));
    if (isEditShown(index))
        painter->drawPixmap(editRect(option.rect).topLeft() + iconOffset, icon(editPencil, ratio));
    painter->restore();
}

} // namespace cf

/*
 * Measures and paints one final line. Timestamp, speaker prefix and text are joined into a single
 * QTextLayout, with a format range for each part. The layout is cached per row identity and reused
 * by both measure and paint until the width, speaker or text changes. Star pixmaps are built once
 * per device pixel ratio. The star shows on starred rows or on the hovered row kept in m_hovered.
 */
#include "features/meeting/ui/final_pane_delegate.h"

#include <QPainter>
#include <QTextLayout>

#include "features/transcript/logic/final_list_model.h"
#include "platform/list/list_roles.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/transcript_pane_style.h"

namespace cf {

namespace {

constexpr int kPaddingX = 12;
constexpr int kPaddingY = 6;
constexpr int kStarSize = 20;
constexpr int kStarGap = 8;
// About the rows of two screens.
constexpr int kCachedLayouts = 200;

// Room left beside the padding and the star column: a 400 px row gives 400 − 24 − 20 − 8 = 348 px,
// never less than 1.
int textWidth(int rowWidth)
{
    return qMax(1, rowWidth - 2 * kPaddingX - kStarSize - kStarGap);
}

QString plainLine(QString text)
{
    // Breaks inside a line of the core would otherwise show as boxes.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

} // namespace

// Width, text and speaker are kept with the layout so a cached entry is reused only while all
// three still match the row.
struct FinalPaneDelegate::CachedLayout {
    int width = 0;
    QString text;
    int speakerId = 0;
    QTextLayout layout;
};

// Each insert costs 1, so the cache holds up to 200 layouts and evicts the least recently used
// beyond that.
FinalPaneDelegate::FinalPaneDelegate(QObject* parent)
    : CachedSizeDelegate(parent)
    , m_layouts(kCachedLayouts)
{
}

FinalPaneDelegate::~FinalPaneDelegate() = default;

QRect FinalPaneDelegate::starRect(const QRect& row)
{
    // Right-aligned inside the padding: for a row whose right edge is 399, the star spans x 368 to
    // 387, which leaves 12 px to the edge. Its top sits 6 px below the row's top.
    return {row.right() - kPaddingX - kStarSize + 1, row.top() + kPaddingY, kStarSize, kStarSize};
}

bool FinalPaneDelegate::isStarShown(const QModelIndex& index, const QModelIndex& hovered)
{
    return index.data(FinalListModel::IsKeyRole).toBool() || (hovered.isValid() && hovered == index);
}

const QTextLayout& FinalPaneDelegate::layoutFor(const QModelIndex& index, int width) const
{
    const QString timestamp = index.data(FinalListModel::TimestampRole).toString() + QLatin1Char(' ');
    const QString prefix = index.data(FinalListModel::PrefixRole).toString() + QLatin1Char(' ');
    const QString text = timestamp + prefix + plainLine(index.data(FinalListModel::TextRole).toString());
    const int speakerId = index.data(FinalListModel::SpeakerIdRole).toInt();
    const quint64 identity = index.data(RowIdentityRole).toULongLong();

    // The returned reference belongs to the cache and is only valid until a later insert evicts
    // it, so callers use it at once.
    if (CachedLayout* cached = m_layouts.object(identity);
        cached && cached->width == width && cached->speakerId == speakerId && cached->text == text)
        return cached->layout;

    const QFont body = appFont(AppTextStyle::body);
    auto* cached = new CachedLayout{width, text, speakerId, {}};
    QTextLayout& layout = cached->layout;
    layout.setText(text);
    layout.setFont(body);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const auto timestampLength = static_cast<int>(timestamp.size());
    const auto prefixLength = static_cast<int>(prefix.size());
    // The three lengths split the joined text into timestamp, prefix and body, so each part gets
    // its own format. The speaker id is passed along with them.
    layout.setFormats(finalLineFormats(timestampLength, prefixLength,
                                       static_cast<int>(text.size()) - timestampLength - prefixLength, speakerId));
    layout.beginLayout();
    qreal y = 0;
    const int lineWidth = textWidth(width);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // The cache takes ownership of the new entry.
    m_layouts.insert(identity, cached);
    return cached->layout;
}

const QPixmap& FinalPaneDelegate::starPixmap(bool isKey, qreal devicePixelRatio) const
{
    // Both pixmaps are rebuilt when the ratio changes, for example when the window moves to a
    // screen with a different scale. They are 18 px, drawn 1 px in so they sit centred in the 20
    // px star box.
    if (devicePixelRatio != m_starRatio) {
        m_starRatio = devicePixelRatio;
        m_stars[0] = transcriptPaneIcon(QStringLiteral("star_outline"), kStarSize - 2, finalStarColor(false),
                                        devicePixelRatio);
        m_stars[1] = transcriptPaneIcon(QStringLiteral("star"), kStarSize - 2, finalStarColor(true), devicePixelRatio);
    }
    return m_stars[isKey ? 1 : 0];
}

QSize FinalPaneDelegate::measure(const QStyleOptionViewItem&, const QModelIndex& index, int width) const
{
    const QTextLayout& layout = layoutFor(index, width);
    const int textHeight = qCeil(layout.boundingRect().height());
    // The height is at least the star's height, so a short one-line row still fits the star, plus
    // 6 px padding above and below.
    return {width, qMax(textHeight, kStarSize) + 2 * kPaddingY};
}

void FinalPaneDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = dynamic_cast<const FinalListModel*>(index.model());
    const bool isKey = index.data(FinalListModel::IsKeyRole).toBool();
    const bool justReplaced = index.data(FinalListModel::JustReplacedRole).toBool();
    const QVariant arrivedAt = index.data(FinalListModel::ArrivedAtRole);
    // Rows without an arrival time pass nullopt to animationProgress.
    const std::optional<qint64> arrived =
        arrivedAt.isValid() ? std::optional<qint64>(arrivedAt.toLongLong()) : std::nullopt;
    const qreal t = animationProgress(arrived, model ? model->nowMs() : 0, kFinalFlashMs);

    painter->save();
    const QColor background = finalBackgroundAt(isKey, justReplaced, t);
    // Fully transparent backgrounds are skipped rather than filled.
    if (background.alpha() > 0)
        painter->fillRect(option.rect, background);

    const QTextLayout& layout = layoutFor(index, rowWidth(option));
    layout.draw(painter, QPointF(option.rect.left() + kPaddingX, option.rect.top() + kPaddingY));

    if (isStarShown(index, m_hovered)) {
        // Falls back to a ratio of 1.0 when the painter has no device.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(starRect(option.rect).topLeft() + QPoint(1, 1), starPixmap(isKey, ratio));
    }
    painter->restore();
}

} // namespace cf

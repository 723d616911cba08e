/*
 * Lays out, paints and hit-tests the rows of a question-and-answer chat list without a widget per
 * row. geometry() turns a row rectangle and the model's mode, content, streaming, citation, error
 * and stage roles into a QaMessageGeometry of card, content, icons, buttons and chips. measure(),
 * paint(), actions(), actionRect(), actionAt() and helpEvent() all go through geometry(), so
 * sizes, drawing and clicks agree. Rendered text is cached per row identity: an answer is kept as
 * settled Markdown documents that are never rebuilt, plus a tail that is re-rendered as the stream
 * grows. Hover and focus set by setHovered() and setFocused() are only read while painting.
 */
#include "features/qa/ui/qa_message_delegate.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "features/qa/ui/qa_citation_chip.h"
#include "features/qa/ui/qa_citations.h"
#include "features/qa/ui/qa_thinking_hint.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_keys.h"
#include "ui/widgets/app_markdown_body.h"

namespace cf {

namespace {

// The list's side and top margins, the card's padding and the gaps of the
// bubble's layouts.
constexpr int kListSide = 16;
constexpr int kListTop = 12;
constexpr int kRowGap = 8;
constexpr int kCardPaddingX = 12;
constexpr int kCardPaddingY = 8;
constexpr int kCardSpacing = 6;
// The copy button is a 24 px square with a 14 px icon centred in it, so the icon sits 5 px in from
// each edge.
constexpr int kCopySize = 24;
constexpr int kCopyIcon = 14;
constexpr int kChipSpacing = 6;
constexpr int kHintIcon = 14;
constexpr int kHintSpacing = 6;
// The three thinking dots are 4 px wide with 4 px between them, so the dot strip is 3*4 + 2*4 = 20
// px wide.
constexpr int kDotSize = 4;
constexpr int kDotGap = 4;
constexpr int kErrorIcon = 16;
constexpr int kErrorSpacing = 6;
// Error-row buttons are 40 px high; their text is padded 13 px on each side and counts as at least
// 38 px wide.
constexpr int kButtonHeight = 40;
constexpr int kButtonPadding = 13;
constexpr int kButtonMinText = 38;
constexpr qreal kButtonRadius = 10;
constexpr qreal kCopyRadius = 4;
constexpr qreal kCardRadius = 10;
// Only the bottom corner on the sender's side uses this small radius; the other three corners use
// kCardRadius.
constexpr qreal kCardSenderRadius = 2;

// Keeps the application font's family and other settings and only fixes the pixel size, plus a
// DemiBold weight when asked.
QFont pixelFont(int pixels, bool semiBold = false)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    if (semiBold)
        font.setWeight(QFont::DemiBold);
    return font;
}

QFont questionFont()
{
    return pixelFont(14);
}

QFont hintFont()
{
    return pixelFont(13);
}

QFont buttonFont()
{
    return pixelFont(13, true);
}

QaMessageMode modeOf(const QModelIndex& index)
{
    return static_cast<QaMessageMode>(index.data(QaMessageListModel::ModeRole).toInt());
}

// Shared by labelHeight() and paintError(), so the height measured for an error text is the height
// it wraps to when drawn.
constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

// The height a word-wrapping label of this width takes for `text`.
int labelHeight(const QString& text, const QFont& font, int width)
{
    // The width is clamped to at least 1 so an empty or negative width still gives a box, and the
    // 2000 px height is only the bound the text is wrapped within.
    return QFontMetrics(font).boundingRect(0, 0, std::max(1, width), 2000, kWrapFlags, text).height();
}

int buttonWidth(const QString& label)
{
    // A label is never counted narrower than kButtonMinText; for example, a label 26 px wide gives
    // max(38, 26) + 2*13 = 64 px.
    return std::max(kButtonMinText, QFontMetrics(buttonFont()).horizontalAdvance(label)) + 2 * kButtonPadding;
}

const QString& proxyLabel()
{
    static const QString label = QStringLiteral("代理设置");
    return label;
}

const QString& retryLabel()
{
    static const QString label = QStringLiteral("重试");
    return label;
}

// Each call builds a fresh inert document, renders the Markdown in the scheme's onSurface and
// surface colours and wraps it at `width`; the caller owns the result.
std::unique_ptr<QTextDocument> renderedPart(const QString& source, int width)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    std::unique_ptr<QTextDocument> document = makeInertTextDocument();
    renderInertMarkdown(*document, source, scheme.onSurface, scheme.surface);
    document->setTextWidth(width);
    return document;
}

int documentHeight(const QTextDocument& document)
{
    // Rounds up so documents stacked one under another each start on a whole pixel, and the
    // heights summed in answerOf() match the offsets paintAnswer() steps by.
    return static_cast<int>(std::ceil(document.documentLayout()->documentSize().height()));
}

// A bubble's card: rounded on every corner but the one towards the
// sender's side (bottom right for a question, bottom left for an answer).
void paintBubbleCard(QPainter& painter, const QRectF& box, const QColor& fill, bool question)
{
    // Each corner is a quadratic curve with the box corner as its control point, which stands in
    // for a circular arc; the painter state is saved so the antialiasing hint does not leak to the
    // caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal bottomLeft = question ? kCardRadius : kCardSenderRadius;
    const qreal bottomRight = question ? kCardSenderRadius : kCardRadius;
    QPainterPath path;
    path.moveTo(box.left() + kCardRadius, box.top());
    path.lineTo(box.right() - kCardRadius, box.top());
    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + kCardRadius));
    path.lineTo(box.right(), box.bottom() - bottomRight);
    path.quadTo(box.bottomRight(), QPointF(box.right() - bottomRight, box.bottom()));
    path.lineTo(box.left() + bottomLeft, box.bottom());
    path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - bottomLeft));
    path.lineTo(box.left(), box.top() + kCardRadius);
    path.quadTo(box.topLeft(), QPointF(box.left() + kCardRadius, box.top()));
    painter.fillPath(path, fill);
    painter.restore();
}

} // namespace

QaMessageDelegate::QaMessageDelegate(QObject* parent)
    : CachedSizeDelegate(parent)
{
}

QaMessageDelegate::~QaMessageDelegate() = default;

// Setting the same width again keeps the cached row sizes; any new width drops them, because every
// card's width and wrapping depend on it.
void QaMessageDelegate::setMaximumBubbleWidth(int width)
{
    if (width == m_maxBubbleWidth)
        return;
    m_maxBubbleWidth = width;
    invalidateSizes();
}

// Keyed by the row's identity, not its position, so an entry survives rows being inserted above
// it. `width` is the content width inside the card. The entry is rebuilt only when the text, the
// streaming flag or the width changed.
const QaMessageDelegate::Answer& QaMessageDelegate::answerOf(const QModelIndex& index, int width) const
{
    Answer& a = m_answers[index.data(RowIdentityRole).toULongLong()];
    const QString content = index.data(QaMessageListModel::ContentRole).toString();
    const bool streaming = index.data(QaMessageListModel::StreamingRole).toBool();
    // Comparing sizes first and then data pointers lets text that is still shared with the cached
    // copy skip the full string comparison.
    const bool changed = a.width < 0 || a.streaming != streaming || a.content.size() != content.size()
                         || (a.content.constData() != content.constData() && a.content != content);
    if (changed) {
        const bool wasStreaming = a.streaming;
        // An answer replaced by another text, not grown, starts over, and so
        // does a finished answer that did not stream here.
        const bool replaced =
            a.settledLength > 0
            && QStringView(content).left(a.settledLength) != QStringView(a.content).left(a.settledLength);
        // Text shorter than what the scanner has already read cannot be a continuation, so the
        // paragraph scan starts over together with the settled parts.
        if (replaced || content.size() < a.scan.scanned || (!streaming && !wasStreaming)) {
            a.settled.clear();
            a.settledLength = 0;
            a.segmented = false;
            a.scan = {};
        }
        a.content = content;
        a.streaming = streaming;
        // Splitting into settled parts only starts once the answer has streamed here; it stays on
        // after the stream ends, because finishing keeps wasStreaming true and skips the reset.
        if (streaming)
            a.segmented = true;
        if (a.segmented) {
            a.scan.advance(content);
            // The settled paragraphs go into documents of about a frame's
            // reading each, which are never read again.
            auto next = std::upper_bound(a.scan.cuts.cbegin(), a.scan.cuts.cend(), a.settledLength);
            // The first cut past the settled text is always taken, even beyond the frame budget.
            // Later cuts join while they stay within kAnswerCharactersPerFrame of its start. With
            // cuts at 100, 300 and 900 and a budget of 500, the parts are 0..300 and 300..900.
            while (next != a.scan.cuts.cend()) {
                qsizetype target = *next++;
                while (next != a.scan.cuts.cend() && *next - a.settledLength <= kAnswerCharactersPerFrame)
                    target = *next++;
                a.settled.push_back(renderedPart(content.mid(a.settledLength, target - a.settledLength), width));
                a.settledLength = target;
            }
        }
        // The unsettled rest, with the cursor glyph while streaming, is re-rendered only when that
        // text differs from the last tail, so a width-only change reuses the tail document.
        QString tail = content.mid(a.settledLength);
        if (streaming)
            tail += answerCursorGlyph();
        if (!a.tail || tail != a.tailSource) {
            a.tail = renderedPart(tail, width);
            a.tailSource = tail;
        }
    }
    // Parts settled in this call are already laid out at `width`, so older parts are only
    // re-wrapped when the width itself changed. The height is the sum of the part heights, rounded
    // up part by part.
    if (a.width != width || changed) {
        a.height = 0;
        for (const auto& part : a.settled) {
            if (a.width != width)
                part->setTextWidth(width);
            a.height += documentHeight(*part);
        }
        a.tail->setTextWidth(width);
        a.height += documentHeight(*a.tail);
        a.width = width;
    }
    return a;
}

const QaMessageDelegate::Question& QaMessageDelegate::questionOf(const QModelIndex& index, int maxWidth) const
{
    // A question is shown as plain text in the question font, never as Markdown. The document is
    // rebuilt only when the text changes; a new maximum width only re-lays it out.
    Question& q = m_questions[index.data(RowIdentityRole).toULongLong()];
    const QString content = index.data(QaMessageListModel::ContentRole).toString();
    if (q.document && q.maxWidth == maxWidth && q.content == content)
        return q;
    if (!q.document || q.content != content) {
        q.document = makeInertTextDocument();
        q.document->setDefaultFont(questionFont());
        q.document->setPlainText(content);
        q.content = content;
    }
    // As a selectable word-wrapping label sizes its text: a shape the
    // document picks for itself, no wider than the bubble allows.
    q.document->adjustSize();
    // A short question keeps its natural width, so its card shrinks to fit. A longer one wraps at
    // maxWidth, and a zero width is clamped to 1.
    if (q.document->size().width() > maxWidth)
        q.document->setTextWidth(std::max(1, maxWidth));
    q.maxWidth = maxWidth;
    q.size = QSize(static_cast<int>(std::ceil(q.document->size().width())),
                   static_cast<int>(std::ceil(q.document->size().height())));
    return q;
}

// Returns the text as it is currently rendered: the settled prefix plus the tail source, which
// includes the cursor glyph while streaming. A row never laid out as an answer gives an empty
// string.
QString QaMessageDelegate::shownAnswer(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const auto found = m_answers.find(index.data(RowIdentityRole).toULongLong());
    if (found == m_answers.end())
        return {};
    return found->second.content.left(found->second.settledLength) + found->second.tailSource;
}

// The pointers belong to the cache. They stay valid only until this row's entry is re-rendered or
// forgotten, and the settled parts come first, in painting order.
QList<const QTextDocument*> QaMessageDelegate::answerDocuments(const QModelIndex& index) const
{
    QList<const QTextDocument*> documents;
    if (!index.isValid())
        return documents;
    const auto found = m_answers.find(index.data(RowIdentityRole).toULongLong());
    if (found == m_answers.end())
        return documents;
    for (const auto& part : found->second.settled)
        documents.append(part.get());
    if (found->second.tail)
        documents.append(found->second.tail.get());
    return documents;
}

// Builds one document of the whole shown answer so that a selection can run across paragraphs. It
// is rebuilt on every call and owned by the caller.
std::unique_ptr<QTextDocument> QaMessageDelegate::selectableAnswer(const QModelIndex& index, int width) const
{
    const Answer& a = answerOf(index, width);
    std::unique_ptr<QTextDocument> whole = renderedPart(a.content.left(a.settledLength) + a.tailSource, width);
    if (a.settled.empty())
        return whole;
    std::vector<const QTextDocument*> parts;
    int blocks = 0;
    for (const auto& part : a.settled)
        parts.push_back(part.get());
    parts.push_back(a.tail.get());
    for (const QTextDocument* part : parts)
        blocks += part->blockCount();
    // If splitting the text changed how many blocks the Markdown makes, the parts cannot be
    // matched block by block, so the whole document is returned unaligned.
    if (blocks != whole->blockCount())
        return whole;
    // Parts painted one under the other start at whole pixels and keep the
    // margins at their edges, which one document may let meet: the first
    // paragraph of each later part is moved to where it is painted.
    QTextBlock block = whole->begin();
    int partTop = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A part that starts inside a table is left alone, because its first block's margin is not
        // the part's top.
        if (i > 0 && block.isValid() && !QTextCursor(block).currentTable()) {
            const QTextDocument& part = *parts[i];
            const qreal painted = partTop + part.documentLayout()->blockBoundingRect(part.begin()).top();
            // Changing a margin re-lays out the document and can move the block by a different
            // amount than asked, so up to three corrections are tried. Trying stops once the block
            // is within 0.01 px, or when the margin would become negative.
            for (int attempt = 0; attempt < 3; ++attempt) {
                const qreal off = painted - whole->documentLayout()->blockBoundingRect(block).top();
                QTextBlockFormat format = block.blockFormat();
                if (std::abs(off) < 0.01 || format.topMargin() + off < 0)
                    break;
                format.setTopMargin(format.topMargin() + off);
                QTextCursor(block).setBlockFormat(format);
            }
        }
        partTop += documentHeight(*parts[i]);
        // Steps past exactly as many blocks as the part holds, so `block` is the first block of
        // the next part at the top of the next round.
        for (int n = 0; n < parts[i]->blockCount() && block.isValid(); ++n)
            block = block.next();
    }
    return whole;
}

// Reads each row's identity from the model, so it has to run while rows first..last are still
// present, before they are removed.
void QaMessageDelegate::forgetAnswers(const QAbstractItemModel* model, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const quint64 identity = model->index(row, 0).data(RowIdentityRole).toULongLong();
        m_answers.erase(identity);
        m_questions.erase(identity);
    }
}

// Drops every cached document, for example after the whole model is reset, since identities that
// are no longer in the model could not be found row by row.
void QaMessageDelegate::forgetAllAnswers()
{
    m_answers.clear();
    m_questions.clear();
}

// Row 0 gets an extra kListTop above its card. The card is never wider than the list minus its
// side margins, nor wider than m_maxBubbleWidth when that is positive.
QaMessageGeometry QaMessageDelegate::geometry(const QRect& row, const QModelIndex& index) const
{
    QaMessageGeometry g;
    g.mode = modeOf(index);
    const int available = std::max(0, row.width() - 2 * kListSide);
    const int maxCard = m_maxBubbleWidth > 0 ? std::min(m_maxBubbleWidth, available) : available;
    const int top = row.top() + (index.row() == 0 ? kListTop : 0);
    const int left = row.left() + kListSide;
    const int inner = std::max(0, maxCard - 2 * kCardPaddingX);
    int contentHeight = 0;
    switch (g.mode) {
    case QaMessageMode::question: {
        const QSize text = questionOf(index, inner).size;
        const int width = std::min(maxCard, text.width() + 2 * kCardPaddingX);
        // A question card hugs its text and is pushed to the right edge. With a 600 px row, a
        // 100x20 question gives a 124x36 card at x = 16 + 568 - 124 = 460.
        g.card = QRect(left + available - width, top, width, text.height() + 2 * kCardPaddingY);
        g.content = g.card.adjusted(kCardPaddingX, kCardPaddingY, -kCardPaddingX, -kCardPaddingY);
        break;
    }
    case QaMessageMode::answer: {
        const Answer& answer = answerOf(index, inner);
        const QPoint origin(left + kCardPaddingX, top + kCardPaddingY);
        g.content = QRect(origin, QSize(inner, answer.height));
        contentHeight = answer.height;
        // The copy button and citation chips appear only once the answer has finished streaming;
        // while it streams, the card holds the text alone.
        if (!index.data(QaMessageListModel::StreamingRole).toBool()) {
            const int copyTop = origin.y() + contentHeight + kCardSpacing;
            g.copy = QRect(origin.x() + inner - kCopySize, copyTop, kCopySize, kCopySize);
            contentHeight += kCardSpacing + kCopySize;
            const auto citations = index.data(QaMessageListModel::CitationsRole).value<QList<RagCitation>>();
            const QList<int> cited =
                citedIndices(index.data(QaMessageListModel::ContentRole).toString(), citations.size());
            if (!cited.isEmpty()) {
                const QFont chipFont = citationChipFont(QApplication::font());
                const int flowTop = g.copy.bottom() + 1 + kCardSpacing;
                int x = 0;
                int y = 0;
                int lineHeight = 0;
                for (const int n : cited) {
                    // Citation numbers are 1-based, so number n shows the citation at n - 1.
                    const RagCitation& citation = citations.at(n - 1);
                    QaChipBox chip{n, citation, citationChipLabel(n, citation), {}};
                    const QSize size = citationChipSize(chip.label, chipFont).boundedTo(QSize(inner, QWIDGETSIZE_MAX));
                    // A chip wraps to a new line only when it is not first on its line. A chip
                    // wider than `inner` was clamped to it, so it sits alone on a line.
                    if (x > 0 && x + size.width() > inner) {
                        x = 0;
                        y += lineHeight + kChipSpacing;
                        lineHeight = 0;
                    }
                    chip.rect = QRect(QPoint(origin.x() + x, flowTop + y), size);
                    x += size.width() + kChipSpacing;
                    lineHeight = std::max(lineHeight, size.height());
                    g.chips.append(chip);
                }
                contentHeight += kCardSpacing + y + lineHeight;
            }
        }
        g.card = QRect(left, top, maxCard, contentHeight + 2 * kCardPaddingY);
        break;
    }
    case QaMessageMode::hint: {
        const QFontMetrics metrics(hintFont());
        // The line is as tall as the icon or the font, whichever is taller. The +2 on the top and
        // the +4 on the card height leave 2 px more space above and below it.
        const int line = std::max(kHintIcon, metrics.height());
        const int x = left + kCardPaddingX;
        const int y = top + kCardPaddingY + 2;
        g.hintIcon = QRect(x, y + (line - kHintIcon) / 2, kHintIcon, kHintIcon);
        const QString word =
            thinkingStageWord(static_cast<RagThinkingStage>(index.data(QaMessageListModel::ThinkingStageRole).toInt()));
        g.content = QRect(g.hintIcon.right() + 1 + kHintSpacing, y, metrics.horizontalAdvance(word), line);
        g.hintDots = QRect(g.content.right() + 1 + kHintSpacing, y + (line - kDotSize) / 2, 3 * kDotSize + 2 * kDotGap,
                           kDotSize);
        g.card = QRect(left, top, maxCard, line + 4 + 2 * kCardPaddingY);
        break;
    }
    case QaMessageMode::error: {
        const bool proxy = index.data(QaMessageListModel::OffersProxyRole).toBool();
        const int retryWidth = buttonWidth(retryLabel());
        const int proxyWidth = proxy ? buttonWidth(proxyLabel()) : 0;
        // The items are the icon, the text, an optional proxy button and the retry button, with
        // one gap between each pair. Without the proxy button, an inner width of 544 and a 64 px
        // retry button leave 544 - 16 - 64 - 2*6 = 452 px for the text.
        const int items = proxy ? 4 : 3;
        const int textWidth = std::max(0, inner - kErrorIcon - retryWidth - proxyWidth - (items - 1) * kErrorSpacing);
        const int textHeight =
            labelHeight(index.data(QaMessageListModel::ErrorTextRole).toString(), questionFont(), textWidth);
        // The error icon keeps to the top of the line, while the buttons are centred vertically
        // within it.
        const int line = std::max({kButtonHeight, textHeight, kErrorIcon});
        const int x = left + kCardPaddingX;
        const int y = top + kCardPaddingY;
        g.errorIcon = QRect(x, y, kErrorIcon, kErrorIcon);
        g.content = QRect(g.errorIcon.right() + 1 + kErrorSpacing, y, textWidth, line);
        int buttonLeft = g.errorIcon.right() + 1 + kErrorSpacing + textWidth + kErrorSpacing;
        if (proxy) {
            g.proxy = QRect(buttonLeft, y + (line - kButtonHeight) / 2, proxyWidth, kButtonHeight);
            buttonLeft += proxyWidth + kErrorSpacing;
        }
        g.retry = QRect(buttonLeft, y + (line - kButtonHeight) / 2, retryWidth, kButtonHeight);
        g.card = QRect(left, top, maxCard, line + 2 * kCardPaddingY);
        break;
    }
    }
    // The row height runs from the row's top to just past the card, plus kRowGap. With a card from
    // y 12 to 47, that is 47 + 1 + 8 = 56.
    g.height = g.card.bottom() + 1 + kRowGap - row.top();
    return g;
}

// The list runs text, proxy, retry, copy and then the chips in flow order. Every call recomputes
// the geometry, which the per-row caches keep cheap.
QList<QaRowAction> QaMessageDelegate::actions(const QRect& row, const QModelIndex& index) const
{
    QList<QaRowAction> out;
    if (!index.isValid())
        return out;
    const QaMessageGeometry g = geometry(row, index);
    if (g.mode == QaMessageMode::question)
        out.append({QaRowAction::Kind::text, 0});
    if (!g.proxy.isNull())
        out.append({QaRowAction::Kind::proxy, 0});
    if (!g.retry.isNull())
        out.append({QaRowAction::Kind::retry, 0});
    if (!g.copy.isNull())
        out.append({QaRowAction::Kind::copy, 0});
    for (const QaChipBox& chip : g.chips)
        out.append({QaRowAction::Kind::citation, chip.number});
    return out;
}

QRect QaMessageDelegate::actionRect(const QRect& row, const QModelIndex& index, const QaRowAction& action) const
{
    if (!index.isValid())
        return {};
    const QaMessageGeometry g = geometry(row, index);
    switch (action.kind) {
    case QaRowAction::Kind::none:
        return {};
    case QaRowAction::Kind::copy:
        return g.copy;
    case QaRowAction::Kind::text:
        // Only a question's content counts as a text action. For any other mode this gives an
        // empty rectangle.
        return g.mode == QaMessageMode::question ? g.content : QRect();
    case QaRowAction::Kind::retry:
        return g.retry;
    case QaRowAction::Kind::proxy:
        return g.proxy;
    case QaRowAction::Kind::citation:
        for (const QaChipBox& chip : g.chips) {
            if (chip.number == action.citation)
                return chip.rect;
        }
        // A citation number that matches no chip in the current layout gives an empty rectangle.
        return {};
    }
    return {};
}

QaRowAction QaMessageDelegate::actionAt(const QRect& row, const QModelIndex& index, QPoint point) const
{
    for (const QaRowAction& action : actions(row, index)) {
        // The text is selected by a press, not pressed.
        if (action.kind != QaRowAction::Kind::text && actionRect(row, index, action).contains(point))
            return action;
    }
    // A point over no action gives a default-built action.
    return {};
}

bool QaMessageDelegate::hasSelectableText(const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    const QaMessageMode mode = modeOf(index);
    // A question can always be selected; an answer only once it has stopped streaming.
    return mode == QaMessageMode::question
           || (mode == QaMessageMode::answer && !index.data(QaMessageListModel::StreamingRole).toBool());
}

// Only records the state that paint() reads. Nothing is repainted here, so the caller has to
// update the view.
void QaMessageDelegate::setHovered(const QModelIndex& index, const QaRowAction& action)
{
    m_hoveredIndex = index;
    m_hoveredAction = action;
}

void QaMessageDelegate::setFocused(const QModelIndex& index, const QaRowAction& action)
{
    m_focusedIndex = index;
    m_focusedAction = action;
}

QSize QaMessageDelegate::measure(const QStyleOptionViewItem&, const QModelIndex& index, int width) const
{
    // Lays the row out at y 0. Only the row's width and whether it is row 0 affect the height.
    return {width, geometry(QRect(0, 0, width, 0), index).height};
}

void QaMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QaMessageGeometry g = geometry(option.rect, index);
    const AppColorScheme& scheme = AppColorScheme::of();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool question = g.mode == QaMessageMode::question;
    // The card is painted before the contents: the primary colour for a question, the highest
    // surface container colour for everything else.
    paintBubbleCard(*painter, QRectF(g.card), question ? scheme.primary : scheme.surfaceContainerHighest, question);
    switch (g.mode) {
    case QaMessageMode::question:
        paintQuestion(painter, g, index);
        break;
    case QaMessageMode::answer:
        paintAnswer(painter, g, index);
        break;
    case QaMessageMode::hint:
        paintHint(painter, g, index);
        break;
    case QaMessageMode::error:
        paintError(painter, g, index);
        break;
    }
    painter->restore();
}

void QaMessageDelegate::paintActionLook(QPainter* painter, const QModelIndex& index, const QaRowAction& action,
                                        const QRect& box, qreal radius) const
{
    // The chips show the hand only, as they did; the buttons light up.
    if (index == m_hoveredIndex && action == m_hoveredAction && action.kind != QaRowAction::Kind::citation) {
        const QColor hover =
            action.kind == QaRowAction::Kind::copy ? AppColorScheme::of().onSurface : AppColorScheme::of().primary;
        QPainterPath path;
        path.addRoundedRect(QRectF(box), radius, radius);
        painter->fillPath(path, withOpacity(hover, 0.08));
    }
    if (index == m_focusedIndex && action == m_focusedAction)
        paintFocusRing(*painter, QRectF(box), radius);
}

void QaMessageDelegate::paintQuestion(QPainter* painter, const QaMessageGeometry& g, const QModelIndex& index) const
{
    // The user's words, as plain text.
    // Laid out by geometry() for this row just before.
    const auto found = m_questions.find(index.data(RowIdentityRole).toULongLong());
    // Draws the document that geometry() just laid out for this row, so a row that was never
    // measured is skipped.
    if (found == m_questions.end() || !found->second.document)
        return;
    const Question& question = found->second;
    // The row at m_overlaidIndex keeps its card but not its text here.
    if (index == m_overlaidIndex)
        return;
    QAbstractTextDocumentLayout::PaintContext context;
    // White text, to stand against the primary-coloured card.
    context.palette.setColor(QPalette::Text, Qt::white);
    painter->save();
    painter->translate(g.content.topLeft());
    question.document->documentLayout()->draw(painter, context);
    painter->restore();
}

void QaMessageDelegate::paintAnswer(QPainter* painter, const QaMessageGeometry& g, const QModelIndex& index) const
{
    // `g.content.width()` is the same inner width geometry() used, so this finds the cached layout
    // instead of rebuilding it.
    const Answer& answer = answerOf(index, g.content.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, AppColorScheme::of().onSurface);
    int y = g.content.top();
    const auto drawPart = [&](const QTextDocument& part) {
        painter->save();
        painter->translate(g.content.left(), y);
        part.documentLayout()->draw(painter, context);
        painter->restore();
        // Each part is drawn one document height below the last, the same offsets
        // selectableAnswer() aligns its blocks to.
        y += documentHeight(part);
    };
    // Only the text is left out for the row at m_overlaidIndex; its copy button and chips are
    // still painted.
    if (index != m_overlaidIndex) {
        for (const auto& part : answer.settled)
            drawPart(*part);
        drawPart(*answer.tail);
    }
    if (g.copy.isNull())
        return;
    // Falls back to a ratio of 1 when the painter has no device, so the icons are still rendered.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    paintActionLook(painter, index, {QaRowAction::Kind::copy, 0}, g.copy, kCopyRadius);
    painter->drawPixmap(g.copy.left() + (kCopySize - kCopyIcon) / 2, g.copy.top() + (kCopySize - kCopyIcon) / 2,
                        appSvgIconPixmap(AppSvgIcon::copy, kCopyIcon, AppDesignTokens::of().textSecondary, ratio));
    const QFont chipFont = citationChipFont(QApplication::font());
    for (const QaChipBox& chip : g.chips) {
        paintCitationChip(*painter, chip.rect, chip.label, chipFont, ratio);
        // The action look is painted after the chip, so the focus ring lies on top of it.
        paintActionLook(painter, index, {QaRowAction::Kind::citation, chip.number}, chip.rect, 6);
    }
}

void QaMessageDelegate::paintHint(QPainter* painter, const QaMessageGeometry& g, const QModelIndex& index) const
{
    const QColor secondary = AppDesignTokens::of().textSecondary;
    paintAppIcon(*painter, QRectF(g.hintIcon), AppIcon::sparkle, secondary);
    painter->setFont(hintFont());
    painter->setPen(secondary);
    // The stage word fades by m_hintWordOpacity, and each dot takes its own opacity from
    // m_hintPhase and its position.
    painter->setOpacity(m_hintWordOpacity);
    painter->drawText(
        g.content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        thinkingStageWord(static_cast<RagThinkingStage>(index.data(QaMessageListModel::ThinkingStageRole).toInt())));
    painter->setOpacity(1.0);
    painter->setPen(Qt::NoPen);
    painter->setBrush(secondary);
    for (int i = 0; i < 3; ++i) {
        painter->setOpacity(thinkingDotOpacity(m_hintPhase, i));
        painter->drawEllipse(
            QRectF(g.hintDots.left() + i * (kDotSize + kDotGap), g.hintDots.top(), kDotSize, kDotSize));
    }
    // Opacity is set back to 1 because paint() restores the painter only after this returns.
    painter->setOpacity(1.0);
}

void QaMessageDelegate::paintError(QPainter* painter, const QaMessageGeometry& g, const QModelIndex& index) const
{
    const AppColorScheme& scheme = AppColorScheme::of();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(g.errorIcon.topLeft(), appSvgIconPixmap(AppSvgIcon::error, kErrorIcon, scheme.error, ratio));
    // The failure's text may quote the core: plain text.
    painter->setFont(questionFont());
    painter->setPen(scheme.error);
    // Uses the same font and wrap flags that labelHeight() measured with, so the text fits the
    // line height geometry() reserved.
    painter->drawText(g.content, kWrapFlags, index.data(QaMessageListModel::ErrorTextRole).toString());
    painter->setFont(buttonFont());
    const auto paintButton = [&](const QRect& box, const QString& label, QaRowAction::Kind kind) {
        // A button that geometry() did not lay out, such as the proxy button when none is offered,
        // has a null rectangle and is skipped.
        if (box.isNull())
            return;
        paintActionLook(painter, index, {kind, 0}, box, kButtonRadius);
        painter->setPen(scheme.primary);
        painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label);
    };
    paintButton(g.proxy, proxyLabel(), QaRowAction::Kind::proxy);
    paintButton(g.retry, retryLabel(), QaRowAction::Kind::retry);
}

bool QaMessageDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    // Anything other than a tooltip, or a tooltip over no row, goes to the base class.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return CachedSizeDelegate::helpEvent(event, view, option, index);
    const QaRowAction action = actionAt(option.rect, index, event->pos());
    QString tip;
    QRect area;
    if (action.kind == QaRowAction::Kind::copy) {
        tip = QStringLiteral("复制回答");
    } else if (action.kind == QaRowAction::Kind::citation) {
        for (const QaChipBox& chip : geometry(option.rect, index).chips) {
            if (chip.number == action.citation)
                tip = citationToolTipText(chip.citation);
        }
    }
    // The tooltip stays up over the action's own rectangle. When there is none, it stays up over
    // the whole row. Actions other than copy and citations pass an empty tip text.
    if (action.isValid())
        area = actionRect(option.rect, index, action);
    return showRowToolTip(*event, tip, *view, area.isNull() ? option.rect : area);
}

} // namespace cf

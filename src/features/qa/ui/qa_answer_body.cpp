/*
 * Shows a streaming Markdown answer as a column of AppMarkdownBody widgets: settled paragraphs,
 * each frozen in its own body, followed by one tail body that is rewritten on every render.
 * setAnswer stores the text and then either schedules a frame-limited render while streaming or
 * renders at once when finished. render advances the MarkdownSettledScan over the content, moves
 * text up to the chosen cuts into new settled bodies, and puts the rest, plus a cursor while
 * streaming, into the tail. clearBodies drops the settled bodies and resets the scan when the text
 * shrinks or is replaced.
 */
#include "features/qa/ui/qa_answer_body.h"

#include <algorithm>

#include <QStringView>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"
#include "ui/widgets/app_markdown_body.h"

namespace cf {

namespace {

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

bool startsOrderedItem(QStringView line)
{
    // Reads the leading digits; for example "12. x" gives "12" followed by '.', so it is an item,
    // while a bare "12" is not, because nothing follows the digits.
    qsizetype i = 0;
    while (i < line.size() && line[i].isDigit())
        ++i;
    return i > 0 && i < line.size() && (line[i] == u'.' || line[i] == u')');
}

// Whether a line still arriving has shown enough to judge a cut before
// it: an ordered-list marker needs its digits and the mark after them.
bool leadKnown(QStringView line)
{
    if (line.isEmpty())
        return false;
    qsizetype i = 0;
    while (i < line.size() && line[i].isDigit())
        ++i;
    // "3" still arriving is not known yet, since "3." may follow; "3x" or "A" is known.
    return i < line.size();
}

// A fence of at least three backticks or tildes after at most three spaces.
std::pair<QChar, qsizetype> fenceOf(QStringView line)
{
    qsizetype i = 0;
    // Four leading spaces make indented code rather than a fence; "  ```cpp" gives ('`', 3).
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    if (i >= line.size() || (line[i] != u'`' && line[i] != u'~'))
        return {QChar(), 0};
    const QChar mark = line[i];
    qsizetype length = 0;
    while (i + length < line.size() && line[i + length] == mark)
        ++length;
    return length >= 3 ? std::pair{mark, length} : std::pair{QChar(), qsizetype(0)};
}

} // namespace

void MarkdownSettledScan::advance(const QString& text)
{
    const QStringView all(text);
    while (scanned < all.size()) {
        const qsizetype end = all.indexOf(u'\n', scanned);
        const QStringView line = all.mid(scanned, end < 0 ? all.size() - scanned : end - scanned);
        // Trace for "A\n\nB": line "A" has no blank line before it, the empty line sets
        // previousBlank, and the partial line "B" at offset 3 passes leadKnown, so a cut is made
        // at 3.
        if (previousBlank && fenceLength == 0 && (end >= 0 || leadKnown(line)) && !line.isEmpty()
            && !line.front().isSpace() && !startsOrderedItem(line))
            if (scanned > lastCut) {
                lastCut = scanned;
                cuts.append(scanned);
            }
        // An incomplete last line leaves scanned at its start, so the next call reads that line
        // again in full.
        if (end < 0)
            return;
        const auto [mark, length] = fenceOf(line);
        // An open fence closes only on the same mark, at least as long, with only blanks after it.
        // So "````" closes "```", but "```js" inside the block does not.
        if (fenceLength == 0 && length > 0) {
            fenceChar = mark;
            fenceLength = length;
        } else if (fenceLength > 0 && mark == fenceChar && length >= fenceLength
                   && isBlank(line.mid(line.indexOf(mark) + length))) {
            fenceLength = 0;
        }
        previousBlank = isBlank(line);
        scanned = end + 1;
    }
}

QaAnswerBody::QaAnswerBody(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &QaAnswerBody::render);
    m_tail = addBody();
}

void QaAnswerBody::setAnswer(const QString& content, bool streaming)
{
    const bool wasStreaming = m_streaming;
    // A finished answer that is identical to the last render needs no work.
    if (!streaming && !wasStreaming && m_renderCount > 0 && content == m_shownContent)
        return;
    // Text shorter than what was scanned cannot be a continuation. An answer that is finished and
    // was never streamed here is shown whole rather than in parts.
    if (content.size() < m_scan.scanned || (!streaming && !wasStreaming))
        clearBodies();
    m_content = content;
    m_streaming = streaming;
    if (streaming) {
        scheduleRender();
        return;
    }
    // A finished answer shows at once; one that streamed here keeps its
    // settled paragraphs and renders the rest of it.
    m_frameTimer.stop();
    render();
}

QString QaAnswerBody::renderedText() const
{
    QString text;
    for (const AppMarkdownBody* body : m_settled)
        text += body->data();
    return text + m_tail->data();
}

void QaAnswerBody::scheduleRender()
{
    if (m_frameTimer.isActive())
        return;
    // With no earlier render the delay is 0. If the last render was 5 ms ago, the timer fires
    // after 11 ms.
    const qint64 since = m_sinceRender.isValid() ? m_sinceRender.elapsed() : kFrameMs;
    m_frameTimer.start(static_cast<int>(std::max<qint64>(0, kFrameMs - since)));
}

void QaAnswerBody::render()
{
    // An answer replaced by another text, not grown, starts over.
    if (m_settledLength > 0
        && QStringView(m_content).left(m_settledLength) != QStringView(m_shownContent).left(m_settledLength))
        clearBodies();
    qsizetype shownEnd = m_content.size();
    // Segmenting sticks until clearBodies, so the final render after streaming still uses the
    // cuts.
    if (m_streaming)
        m_segmented = true;
    if (m_segmented) {
        m_scan.advance(m_content);
        // Settle the paragraphs that fit this frame's budget (at least one),
        // and show the tail only up to the next paragraph when more waits.
        auto next = std::upper_bound(m_scan.cuts.cbegin(), m_scan.cuts.cend(), m_settledLength);
        qsizetype target = m_settledLength;
        // Example with nothing settled and cuts at 500, 1800, 2600 and 5000: 500 is always taken,
        // 1800 is taken because 1800 is at most 2000, and 2600 stops the loop. The target becomes
        // 1800 and next points at 2600.
        while (next != m_scan.cuts.cend()
               && (target == m_settledLength || *next - m_settledLength <= kCharactersPerFrame))
            target = *next++;
        if (target > m_settledLength) {
            AppMarkdownBody* settled = addBody();
            // Removing and re-adding the tail keeps it below the newly settled body.
            m_layout->removeWidget(m_tail);
            m_layout->addWidget(m_tail);
            settled->setData(m_content.mid(m_settledLength, target - m_settledLength));
            m_settled.append(settled);
            m_settledLength = target;
        }
        // Continuing the example with 6000 characters: more than 2000 remain after 1800, so the
        // tail shows only up to 2600, and the rest follows in later frames.
        if (next != m_scan.cuts.cend() && shownEnd - m_settledLength > kCharactersPerFrame)
            shownEnd = *next;
    }
    QString tail = m_content.mid(m_settledLength, shownEnd - m_settledLength);
    if (m_streaming)
        tail += cursorGlyph();
    m_tail->setData(tail);
    m_shownContent = m_content;
    ++m_renderCount;
    m_sinceRender.start();
    // Schedules the remainder even if setAnswer is not called again.
    if (shownEnd < m_content.size())
        scheduleRender();
}

AppMarkdownBody* QaAnswerBody::addBody()
{
    const AppColorScheme& scheme = AppColorScheme::of();
    // Parented to this widget, so Qt deletes it along with the widget.
    auto* body = new AppMarkdownBody(QString(), scheme.onSurface, scheme.surface, this);
    m_layout->addWidget(body);
    return body;
}

void QaAnswerBody::clearBodies()
{
    // Only settled bodies are deleted; the tail body stays and is overwritten by the next render.
    qDeleteAll(m_settled);
    m_settled.clear();
    m_settledLength = 0;
    m_segmented = false;
    m_scan = {};
}

} // namespace cf

#include "features/qa/ui/qa_answer_settle.h"

#include <utility>

#include <QStringView>

namespace cf {

namespace {

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

bool startsOrderedItem(QStringView line)
{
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
    return i < line.size();
}

// A fence of at least three backticks or tildes after at most three spaces.
std::pair<QChar, qsizetype> fenceOf(QStringView line)
{
    qsizetype i = 0;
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
        if (previousBlank && fenceLength == 0 && (end >= 0 || leadKnown(line)) && !line.isEmpty()
            && !line.front().isSpace() && !startsOrderedItem(line))
            if (scanned > lastCut) {
                lastCut = scanned;
                cuts.append(scanned);
            }
        if (end < 0)
            return;
        const auto [mark, length] = fenceOf(line);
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

} // namespace cf

/*
 * Counts non-overlapping, case-sensitive matches of a search string, either in one text or summed
 * over transcript segments. Both public overloads apply the same guard on the search string before
 * sharing one counting helper.
 */
#include "features/postmeeting/logic/postmeeting_transcript_match.h"

namespace cf {

namespace {

// Rejects broken UTF-16: false when a high surrogate is not followed by a low one, or when a low
// surrogate stands alone. A valid pair is stepped over as one unit.
bool isWholeUtf16(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

qsizetype occurrences(QStringView text, QStringView find)
{
    // A single code unit can never overlap itself, so QStringView::count gives the same answer as
    // the loop.
    if (find.size() == 1)
        return text.count(find.front(), Qt::CaseSensitive);
    qsizetype count = 0;
    // Each search resumes after the end of the previous match, so "aaaa" with "aa" counts 2, not
    // 3.
    for (qsizetype at = text.indexOf(find, 0, Qt::CaseSensitive); at >= 0;
         at = text.indexOf(find, at + find.size(), Qt::CaseSensitive))
        ++count;
    return count;
}

} // namespace

qsizetype transcriptMatchCount(QStringView text, QStringView find)
{
    if (find.isEmpty() || !isWholeUtf16(find))
        return 0;
    return occurrences(text, find);
}

qsizetype transcriptMatchCount(const QList<TranscriptSegment>& segments, QStringView find)
{
    if (find.isEmpty() || !isWholeUtf16(find))
        return 0;
    qsizetype count = 0;
    for (const TranscriptSegment& segment : segments)
        count += occurrences(segment.text, find);
    return count;
}

} // namespace cf

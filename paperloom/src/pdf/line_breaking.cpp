/*
 * Lists the positions inside a text where QTextBoundaryFinder finds line-break opportunities or
 * grapheme boundaries, leaving out the start and the end.
 */
#include "pdf/line_breaking.h"

#include <QTextBoundaryFinder>

namespace paperloom::pdf {

namespace {

std::vector<qsizetype> innerBoundaries(QTextBoundaryFinder::BoundaryType type, QStringView text)
{
    std::vector<qsizetype> positions;
    QTextBoundaryFinder finder(type, text.data(), text.size());
    // A return of -1 (no further boundary) or the end of the text stops the loop. For "ab", the
    // grapheme boundaries come out as [1].
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        positions.push_back(at);
    return positions;
}

} // namespace

std::vector<qsizetype> lineBreakOpportunities(QStringView text)
{
    return innerBoundaries(QTextBoundaryFinder::Line, text);
}

std::vector<qsizetype> graphemeBoundaries(QStringView text)
{
    return innerBoundaries(QTextBoundaryFinder::Grapheme, text);
}

} // namespace paperloom::pdf

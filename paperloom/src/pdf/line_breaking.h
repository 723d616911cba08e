#pragma once

#include <vector>

#include <QStringView>

namespace paperloom::pdf {

// Positions inside the text (neither 0 nor its end) where a line may break
// by the Unicode line breaking rules; Chinese text has one between most
// characters.
std::vector<qsizetype> lineBreakOpportunities(QStringView text);

// Positions inside the text between grapheme clusters, for breaking a piece
// that has no line-break opportunity yet is wider than a line.
std::vector<qsizetype> graphemeBoundaries(QStringView text);

} // namespace paperloom::pdf

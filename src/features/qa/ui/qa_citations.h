#pragma once

#include <QList>
#include <QString>

namespace cf {

// The citation numbers an answer's text cites as "[n]", each once in order
// of first appearance, kept only when 1 <= n <= citationCount.
QList<int> citedIndices(const QString& content, qsizetype citationCount);

} // namespace cf

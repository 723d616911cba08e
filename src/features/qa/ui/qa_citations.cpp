/*
 * Extracts "[n]" citation numbers from an answer's text with a regular expression, keeping each
 * valid number once in order of first appearance.
 */
#include "features/qa/ui/qa_citations.h"

#include <QRegularExpression>

namespace cf {

QList<int> citedIndices(const QString& content, qsizetype citationCount)
{
    static const QRegularExpression cited(QStringLiteral("\\[(\\d+)\\]"));
    QList<int> numbers;
    for (auto it = cited.globalMatch(content); it.hasNext();) {
        bool parsed = false;
        const int n = it.next().capturedView(1).toInt(&parsed);
        // toInt fails on digit runs too long for an int, so those are skipped. With 3 citations,
        // "[2][5][2][1]" yields 2 then 1.
        if (!parsed || n < 1 || n > citationCount || numbers.contains(n))
            continue;
        numbers.append(n);
    }
    return numbers;
}

} // namespace cf

/*
 * Implements the term rules: where typed text splits into terms, how long a term counts as, and
 * the ordered checks that refuse one. The too-long message quotes the term through
 * quotedTermForMessage so that a long paste stays short in the message, while the duplicate
 * message quotes it whole.
 */
#include "features/terms/logic/terms_rules.h"

namespace cf {

namespace {

bool isWideIdeograph(char32_t codePoint)
{
    return (codePoint >= 0x4E00 && codePoint <= 0x9FFF) || (codePoint >= 0x3400 && codePoint <= 0x4DBF);
}

} // namespace

QString quotedTermForMessage(const QString& term)
{
    qsizetype end = 0;
    int codePoints = 0;
    // Counts code points, not UTF-16 units. For example, a 25-letter ASCII term stops with end =
    // 20, and a term of emoji pairs moves end by 2 for each one, so the cut never falls inside a
    // pair.
    while (end < term.size() && codePoints < kTermQuoteMaxCodePoints) {
        // A high surrogate followed by its low half is one character; step over both.
        end += (term.at(end).isHighSurrogate() && end + 1 < term.size() && term.at(end + 1).isLowSurrogate()) ? 2 : 1;
        ++codePoints;
    }
    // The loop reached the end within the limit: the term has at most 20 code points and is
    // returned without "…".
    if (end >= term.size())
        return term;
    return term.left(end) + QStringLiteral("…");
}

const QRegularExpression kTermSplitRegex(QStringLiteral("[,，、；;]|\n"));

int termScore(const QString& term)
{
    // Example: "张总KPI" scores 2 + 2 + 1 + 1 + 1 = 7, within kTermMaxScore; six ideographs score 12
    // and are refused.
    int score = 0;
    // Code points, not UTF-16 units: a character beyond the Basic
    // Multilingual Plane counts once.
    for (const char32_t codePoint : term.toUcs4())
        score += isWideIdeograph(codePoint) ? 2 : 1;
    return score;
}

std::optional<QString> validateTerm(const QString& term, const QList<QString>& existing)
{
    if (term.trimmed().isEmpty())
        return QStringLiteral("术语不能为空");
    if (existing.size() >= kTermMaxCount)
        return QStringLiteral("最多添加 %1 个术语").arg(kTermMaxCount);
    if (termScore(term) > kTermMaxScore)
        return QStringLiteral("「%1」太长：术语限 5 个汉字或 10 个字母以内").arg(quotedTermForMessage(term));
    // The match is exact, so "AI" and "ai" both get in.
    if (existing.contains(term))
        return QStringLiteral("「%1」已添加，已自动去重").arg(term);
    return std::nullopt;
}

QList<QString> splitTerms(const QString& text)
{
    QList<QString> terms;
    for (const QString& piece : text.split(kTermSplitRegex)) {
        QString term = piece.trimmed();
        if (!term.isEmpty())
            terms.append(std::move(term));
    }
    return terms;
}

} // namespace cf

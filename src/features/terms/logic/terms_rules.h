#pragma once

#include <optional>

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace cf {

// The longest term allowed, as a termScore: five ideographs or ten letters.
inline constexpr int kTermMaxScore = 10;
// The most terms one list holds.
inline constexpr int kTermMaxCount = 60;

// The most code points of a term quoted in a message; a long paste would
// otherwise make the message (and the card showing it) thousands of pixels tall.
inline constexpr int kTermQuoteMaxCodePoints = 20;

// `term` as a message quotes it: whole when it has at most
// kTermQuoteMaxCodePoints code points, else that many followed by "…"
// (never half of a surrogate pair).
QString quotedTermForMessage(const QString& term);

// Where typed or pasted text splits into terms: ASCII and full-width commas,
// the ideographic comma, ASCII and full-width semicolons, and line breaks.
// Spaces do not split, so "张 总" stays one term.
extern const QRegularExpression kTermSplitRegex;

// The term's length as the limit counts it, per Unicode code point: 2 for a
// CJK unified ideograph (U+4E00..U+9FFF) or one of extension A
// (U+3400..U+4DBF), 1 for anything else.
int termScore(const QString& term);

// The message why `term` may not join `existing`, or none when it may.
// Checks run in a fixed order (empty, list full, too long, already present)
// and the first failing one answers; callers pass trimmed terms.
std::optional<QString> validateTerm(const QString& term, const QList<QString>& existing);

// The terms in `text`: split at kTermSplitRegex, each piece trimmed, empty
// pieces dropped, order kept.
QList<QString> splitTerms(const QString& text);

} // namespace cf

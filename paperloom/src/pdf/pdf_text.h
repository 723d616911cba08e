#pragma once

#include <array>
#include <string>

#include <QByteArray>
#include <QString>

namespace paperloom::pdf {

// A real in the shortest decimal form that reads back as the same double,
// always in fixed notation (PDF has no exponent syntax), with ".0" for whole
// numbers: 72.0, 703.2, 686.4000000000001.
QByteArray formatReal(double value);
void appendReal(QByteArray &out, double value);
void appendReal(std::string &out, double value);

// Text for a PDF literal string in WinAnsi encoding; characters the
// standard fonts cannot show become "?", one per character.
QByteArray escapePdfString(QStringView text);
void appendPdfString(QByteArray &out, QStringView text);
void appendPdfString(std::string &out, QStringView text);

// True for the second half of a surrogate pair: escapePdfString writes one
// "?" for the pair, and it adds no width.
bool continuesCodePoint(QStringView text, qsizetype at);

// True when escapePdfString writes "?" for the code unit although it is no
// control character: the characters a CJK font can still show.
bool needsOtherFont(char16_t code);

// The width in 1/1000 em of what the standard Helvetica fonts draw for the
// code unit after escaping.
int latinWidth(char16_t code, bool bold);

// A text string for the information dictionary: a literal string when
// every character survives escaping unchanged, else UTF-16BE hex with a
// byte-order mark.
QByteArray infoString(const QString &text);

QString toRoman(int n);
QString toAlpha(int n);
std::array<double, 3> hexToRgb(const QString &hex);

} // namespace paperloom::pdf

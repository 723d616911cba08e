/*
 * Turns text and numbers into PDF syntax for the standard Type 1 fonts: reals in fixed notation,
 * literal strings escaped to single bytes, and information strings that fall back to UTF-16BE hex.
 * A code unit is tried in a fixed order: printable ASCII as itself, 0xA0 to 0xFF as an octal byte,
 * a short WinAnsi table, Polish letters as base letters, else "?". escapesToQuestionMark repeats
 * that order, so needsOtherFont and latinWidth agree with what appendEscaped writes; changing one
 * without the others makes measured widths differ from drawn text. Each writer is one template
 * shared by QByteArray and std::string.
 */
#include "pdf/pdf_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "pdf/helvetica_metrics.h"

namespace paperloom::pdf {

namespace {

// The C0 range, DEL and the C1 range.
bool isControl(char16_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// The WinAnsi byte for a code unit, or 0 when it has none.
char winAnsiCode(char16_t code)
{
    // Only these code units above 0xFF get a byte of their own; any other falls through to the
    // Polish table and then to "?".
    switch (code) {
    case 0x2013: return '\226';
    case 0x2014: return '\227';
    case 0x2018: return '\221';
    case 0x2019: return '\222';
    case 0x201C: return '\223';
    case 0x201D: return '\224';
    case 0x2022: return '\225';
    case 0x2026: return '\205';
    case 0x20AC: return '\200';
    case 0x2122: return '\231';
    default: return 0;
    }
}

// Polish letters are drawn as their base letters; 0 for any other code unit.
char polishBaseLetter(char16_t code)
{
    switch (code) {
    case 0x0104: return 'A';
    case 0x0106: return 'C';
    case 0x0118: return 'E';
    case 0x0141: return 'L';
    case 0x0143: return 'N';
    case 0x015A: return 'S';
    case 0x0179: return 'Z';
    case 0x017B: return 'Z';
    case 0x0105: return 'a';
    case 0x0107: return 'c';
    case 0x0119: return 'e';
    case 0x0142: return 'l';
    case 0x0144: return 'n';
    case 0x015B: return 's';
    case 0x017A: return 'z';
    case 0x017C: return 'z';
    default: return 0;
    }
}

// Strings are written into QByteArray and, for content streams, into
// std::string, whose small appends are cheaper.
template <typename Bytes>
void appendOctal(Bytes &out, unsigned byte)
{
    // Three octal digits, high bits first: byte 233 gives 3, 5, 1, written as \351. Callers pass
    // values up to 0xFF, which fit three digits.
    out += '\\';
    out += static_cast<char>('0' + ((byte >> 6) & 7));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// Writes one code unit as it reads inside a literal string; the first matching check decides the
// form.
template <typename Bytes>
void appendEscaped(Bytes &out, char16_t code)
{
    // Parentheses and the backslash delimit or escape the string itself, so they must be escaped
    // to keep it well formed.
    switch (code) {
    case u'\t': out += "\\t"; return;
    case u'\n': out += "\\n"; return;
    case u'\r': out += "\\r"; return;
    case u'(': out += "\\("; return;
    case u')': out += "\\)"; return;
    case u'\\': out += "\\\\"; return;
    default: break;
    }
    if (code >= 0x20 && code <= 0x7E) {
        out += static_cast<char>(code);
        return;
    }
    // In this range the code unit equals its WinAnsi byte; it goes out as octal so the output
    // stays ASCII.
    if (code >= 0xA0 && code <= 0xFF) {
        appendOctal(out, code);
        return;
    }
    if (const char winAnsi = winAnsiCode(code)) {
        appendOctal(out, static_cast<unsigned char>(winAnsi));
        return;
    }
    if (const char base = polishBaseLetter(code)) {
        out += base;
        return;
    }
    // Controls other than tab, line feed and carriage return, and every code unit no table knows,
    // end here.
    out += '?';
}

// Answers whether appendEscaped would write "?" for the code unit, taking its checks in the same
// order.
bool escapesToQuestionMark(char16_t code)
{
    if (code == u'\t' || code == u'\n' || code == u'\r')
        return false;
    if (isControl(code))
        return true;
    // Code units up to 0xFF that are not controls are written as themselves or as octal.
    if (code <= 0xFF)
        return false;
    return winAnsiCode(code) == 0 && polishBaseLetter(code) == 0;
}

// Characters that read back unchanged from a PDFDocEncoding literal string.
bool keepsInLiteralInfoString(char16_t code)
{
    return (code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF) || code == u'\t' || code == u'\n'
        || code == u'\r';
}

char hexDigit(unsigned value)
{
    // Only the low four bits count, so infoString passes u >> 12 and the like without masking.
    return "0123456789ABCDEF"[value & 0xF];
}

// Returns -1 for a character that is no hex digit, which hexToRgb checks.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

template <typename Bytes>
void appendRealTo(Bytes &out, double value)
{
    // NaN and infinities become "0.0", which the fixed-notation writer below would not produce.
    if (!std::isfinite(value)) {
        out += "0.0";
        return;
    }
    // Negative zero compares equal to zero, and the assignment turns it into positive zero.
    if (value == 0.0)
        value = 0.0; // no "-0.0"
    // Large enough for the longest fixed-notation double, about 310 digits before the point.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out.append(text.data(), static_cast<qsizetype>(text.size()));
    // to_chars writes 72 for 72.0, so ".0" is added to make "72.0".
    if (text.find('.') == std::string_view::npos)
        out += ".0";
}

template <typename Bytes>
void appendPdfStringTo(Bytes &out, QStringView text)
{
    // Plain ASCII, most of any text, goes in in stretches.
    char plain[256];
    // Number of plain characters held in the buffer; it is flushed when full and before each
    // escape, so the output keeps the text's order.
    std::size_t pending = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text.at(i).unicode();
        // One mark for a character outside the BMP, not one per half.
        if (continuesCodePoint(text, i))
            continue;
        // Parentheses and backslash are left out because they need escaping.
        if (code >= 0x20 && code <= 0x7E && code != u'(' && code != u')' && code != u'\\') {
            plain[pending++] = static_cast<char>(code);
            if (pending == sizeof plain) {
                out.append(plain, static_cast<qsizetype>(pending));
                pending = 0;
            }
            continue;
        }
        out.append(plain, static_cast<qsizetype>(pending));
        pending = 0;
        appendEscaped(out, code);
    }
    // Writes the plain characters left after the last escape.
    out.append(plain, static_cast<qsizetype>(pending));
}

} // namespace

void appendReal(QByteArray &out, double value)
{
    appendRealTo(out, value);
}

void appendReal(std::string &out, double value)
{
    appendRealTo(out, value);
}

QByteArray formatReal(double value)
{
    QByteArray text;
    appendReal(text, value);
    return text;
}

void appendPdfString(QByteArray &out, QStringView text)
{
    appendPdfStringTo(out, text);
}

void appendPdfString(std::string &out, QStringView text)
{
    appendPdfStringTo(out, text);
}

QByteArray escapePdfString(QStringView text)
{
    QByteArray out;
    // One byte per code unit is enough for plain ASCII; escapes only make the result longer.
    out.reserve(text.size());
    appendPdfString(out, text);
    return out;
}

bool continuesCodePoint(QStringView text, qsizetype at)
{
    // Needs both halves in order: a lone low surrogate is not skipped and becomes its own "?".
    return at > 0 && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate();
}

bool needsOtherFont(char16_t code)
{
    // Quick answers for ASCII and for everything above the last WinAnsi
    // and Polish letters, which is all of CJK.
    if (code < 0x80)
        return false;
    if (code > 0x2122)
        return true;
    // Between 0x80 and 0x2122 only characters that become "?" count, and controls do not. For
    // example 0x0100 has no byte and no base letter, so true; 0x85 is a C1 control, so false.
    return escapesToQuestionMark(code) && !isControl(code);
}

int latinWidth(char16_t code, bool bold)
{
    // Measured as the "?" that is drawn in its place.
    if (escapesToQuestionMark(code))
        return helveticaWidth(u'?', bold);
    const int width = helveticaWidth(code, bold);
    // A negative width from helveticaWidth is counted as 500, half an em.
    return width < 0 ? 500 : width;
}

QByteArray infoString(const QString &text)
{
    bool literal = true;
    // Every character must be kept for the literal form; one that is not switches the whole string
    // to hex.
    for (const QChar c : text)
        literal = literal && keepsInLiteralInfoString(c.unicode());
    if (literal)
        return '(' + escapePdfString(text) + ')';
    // Each code unit becomes four hex digits after the byte-order mark, and surrogate pairs stay
    // as two units, which is UTF-16BE. "é€" gives <FEFF00E920AC>.
    QByteArray out("<FEFF");
    // Five bytes for "<FEFF", four per code unit and one for ">".
    out.reserve(5 + text.size() * 4 + 1);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += hexDigit(u >> 12);
        out += hexDigit(u >> 8);
        out += hexDigit(u >> 4);
        out += hexDigit(u);
    }
    out += '>';
    return out;
}

QString toRoman(int n)
{
    // Zero, negatives and numbers above 3999 are written as decimal numbers.
    if (n < 1 || n > 3999)
        return QString::number(n);
    static constexpr std::pair<int, const char *> kNumerals[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
    };
    QString result;
    // Greedy from the largest value down: 1994 takes M, CM, XC, IV and gives "MCMXCIV".
    for (const auto &[value, numeral] : kNumerals) {
        while (n >= value) {
            result += QLatin1String(numeral);
            n -= value;
        }
    }
    return result;
}

QString toAlpha(int n)
{
    QString result;
    // Base 26 without a zero digit: 1 is "a", 26 is "z", 27 is "aa", 28 is "ab". Zero or less
    // gives an empty string.
    while (n > 0) {
        --n;
        result.prepend(QChar(u'a' + n % 26));
        n /= 26;
    }
    return result;
}

std::array<double, 3> hexToRgb(const QString &hex)
{
    QString digits = hex;
    // Every '#' is removed, wherever it stands.
    digits.remove(u'#');
    // Anything other than exactly six hex digits gives black.
    if (digits.size() != 6)
        return {0.0, 0.0, 0.0};
    std::array<double, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const int high = hexValue(digits.at(2 * i));
        const int low = hexValue(digits.at(2 * i + 1));
        if (high < 0 || low < 0)
            return {0.0, 0.0, 0.0};
        // Each channel is scaled to 0..1: "FF8000" gives 1.0, 128/255, about 0.502, and 0.0.
        rgb[static_cast<std::size_t>(i)] = (high * 16 + low) / 255.0;
    }
    return rgb;
}

} // namespace paperloom::pdf

/*
 * Text helpers for the XML part writers. escape makes arbitrary text fit for element content and
 * attribute values, and appendLine adds one indented line to a buffer that is being built.
 */
#include "xml_parts/xml_utils.h"

namespace paperloom::XmlUtils {

namespace {

bool isForbiddenControl(char16_t c)
{
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

} // namespace

QString escape(QStringView text)
{
    QString out;
    // Reserves about an eighth extra for entity expansion; for example, 80 code units reserve 90.
    out.reserve(text.size() + text.size() / 8);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'&':
            out += QLatin1String("&amp;");
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            continue;
        case u'>':
            out += QLatin1String("&gt;");
            continue;
        case u'"':
            out += QLatin1String("&quot;");
            continue;
        case u'\'':
            out += QLatin1String("&apos;");
            continue;
        default:
            break;
        }
        if (isForbiddenControl(c) || c == 0xFFFE || c == 0xFFFF)
            continue;
        // A high surrogate is kept only together with the low surrogate right after it. Both are
        // copied and the index skips the pair, so an emoji survives while a lone half is dropped.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out += text.at(i);
                out += text.at(i + 1);
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(c))
            continue;
        out += QChar(c);
    }
    return out;
}

void appendLine(QString &out, int indent, QStringView text)
{
    // Indent counts spaces; indent 4 puts four spaces before the text.
    out += QString(indent, u' ');
    out += text;
    out += u'\n';
}

} // namespace paperloom::XmlUtils

#include "markdown_conversion.h"

#include <memory>
#include <optional>

#include <QStringList>

namespace paperloom {

namespace {

// The character sets are spelled out: QString::trimmed and QRegularExpression
// disagree with the note format on U+FEFF, U+2028 and non-ASCII digits.

// Unicode White_Space, plus U+FEFF, for trimming lines.
bool isTrimmable(char16_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000 || c == 0xFEFF;
}

// Characters a bold span and a numbered item's text do not reach across.
bool isLineTerminator(char16_t c)
{
    return c == 0x000A || c == 0x000D || c == 0x2028 || c == 0x2029;
}

// One white-space character after a list number's full stop.
bool isSeparatorSpace(char16_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x00A0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000 || c == 0xFEFF;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiPunctuation(char16_t c)
{
    return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`')
        || (c >= u'{' && c <= u'~');
}

// A backslash before ASCII punctuation stands for that character, which then
// is text and never a bold span's asterisk; before anything else it is text.
bool isEscapeAt(QStringView text, qsizetype i)
{
    return text.at(i) == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1).unicode());
}

// The text a run shows for a piece of a line: its escapes read.
QString inlineText(QStringView markdown)
{
    QString text;
    text.reserve(markdown.size());
    for (qsizetype i = 0; i < markdown.size(); ++i) {
        if (isEscapeAt(markdown, i))
            ++i;
        text += markdown.at(i);
    }
    return text;
}

QString trimLine(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isTrimmable(line.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmable(line.at(end - 1).unicode()))
        --end;
    return line.mid(begin, end - begin);
}

struct BoldSpan {
    qsizetype begin; // the first asterisk
    qsizetype end;   // just past the closing asterisks
    qsizetype innerBegin;
    qsizetype innerEnd;
};

// The shortest span "**" + at least one character + "**" that starts at
// `start` and does not cross a line terminator. On failure, `resumeAt` tells
// where the next start can possibly succeed: every start before the blocking
// terminator would fail the same way.
std::optional<BoldSpan> boldSpanAt(const QString &text, qsizetype start, qsizetype &resumeAt)
{
    const qsizetype size = text.size();
    for (qsizetype k = start + 2; k < size; ++k) {
        if (isEscapeAt(text, k)) {
            ++k;
            continue;
        }
        if (k >= start + 3 && text.at(k) == u'*' && k + 1 < size && text.at(k + 1) == u'*')
            return BoldSpan{start, k + 2, start + 2, k};
        if (isLineTerminator(text.at(k).unicode())) {
            resumeAt = k + 1;
            return std::nullopt;
        }
    }
    resumeAt = size;
    return std::nullopt;
}

template<typename OnSpan>
void forEachBoldSpan(const QString &text, OnSpan &&onSpan)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i + 1 < size) {
        if (isEscapeAt(text, i)) {
            i += 2;
            continue;
        }
        if (text.at(i) != u'*' || text.at(i + 1) != u'*') {
            ++i;
            continue;
        }
        qsizetype resumeAt = i + 1;
        const std::optional<BoldSpan> span = boldSpanAt(text, i, resumeAt);
        if (!span) {
            i = resumeAt;
            continue;
        }
        onSpan(*span);
        i = span->end;
    }
}

DocxRun plainRun(QStringView markdown)
{
    return DocxRun(inlineText(markdown), false, DocxScript::baseline);
}

// A run of text whose escapes are read already.
DocxRun plainText(QString text)
{
    return DocxRun(std::move(text), false, DocxScript::baseline);
}

// The text after "<digits>.<space>" up to the first line terminator, or
// nothing when the line is no numbered item.
std::optional<QString> numberedItemText(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && isAsciiDigit(line.at(i).unicode()))
        ++i;
    if (i == 0 || i + 1 >= line.size() || line.at(i) != u'.' || !isSeparatorSpace(line.at(i + 1).unicode()))
        return std::nullopt;
    const qsizetype textBegin = i + 2;
    qsizetype textEnd = textBegin;
    while (textEnd < line.size() && !isLineTerminator(line.at(textEnd).unicode()))
        ++textEnd;
    return line.mid(textBegin, textEnd - textBegin);
}

DocxParagraph paragraph(std::vector<DocxRun> runs, DocxParagraphStyle style)
{
    return DocxParagraph(std::move(runs), style, DocxAlignment::left, 0);
}

DocxParagraph paragraphOfLine(const QString &line)
{
    if (line.startsWith(QLatin1String("### ")))
        return paragraph({plainRun(QStringView(line).mid(4))}, DocxParagraphStyle::heading3);
    if (line.startsWith(QLatin1String("## ")))
        return paragraph({plainRun(QStringView(line).mid(3))}, DocxParagraphStyle::heading2);
    if (line.startsWith(QLatin1String("# ")))
        return paragraph({plainRun(QStringView(line).mid(2))}, DocxParagraphStyle::heading1);
    // A list item is one plain run: its bold spans give their inner text,
    // only paragraphs keep bold runs.
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")))
        return paragraph({plainText(stripMarkdownInline(line.mid(2)))}, DocxParagraphStyle::listBullet);
    if (const std::optional<QString> itemText = numberedItemText(line))
        return paragraph({plainText(stripMarkdownInline(*itemText))}, DocxParagraphStyle::listNumber);
    return paragraph(parseInlineRuns(line), DocxParagraphStyle::normal);
}

} // namespace

DocxDocument markdownToDocx(const QString &markdown)
{
    DocxContent content;
    for (const QString &rawLine : markdown.split(u'\n')) {
        const QString line = trimLine(rawLine);
        if (line.isEmpty())
            continue;
        content.push_back(std::make_shared<const DocxParagraph>(paragraphOfLine(line)));
    }
    return DocxDocument(std::move(content), QStringLiteral("Confera 会议纪要"), QStringLiteral("Confera"));
}

std::vector<DocxRun> parseInlineRuns(const QString &line)
{
    std::vector<DocxRun> runs;
    qsizetype previousEnd = 0;
    forEachBoldSpan(line, [&](const BoldSpan &span) {
        if (span.begin > previousEnd)
            runs.push_back(plainRun(QStringView(line).mid(previousEnd, span.begin - previousEnd)));
        runs.emplace_back(inlineText(QStringView(line).mid(span.innerBegin, span.innerEnd - span.innerBegin)), true,
                          DocxScript::baseline);
        previousEnd = span.end;
    });
    if (previousEnd < line.size())
        runs.push_back(plainRun(QStringView(line).mid(previousEnd)));
    if (runs.empty())
        runs.push_back(plainRun(line));
    return runs;
}

QString stripMarkdownInline(const QString &text)
{
    QString result;
    qsizetype previousEnd = 0;
    forEachBoldSpan(text, [&](const BoldSpan &span) {
        result += inlineText(QStringView(text).mid(previousEnd, span.begin - previousEnd));
        result += inlineText(QStringView(text).mid(span.innerBegin, span.innerEnd - span.innerBegin));
        previousEnd = span.end;
    });
    result += inlineText(QStringView(text).mid(previousEnd));
    return result;
}

} // namespace paperloom

#include "core/format/markdown_blocks.h"

#include <algorithm>

#include <QStringView>

namespace cf {

namespace {

// The length of a list item's marker ("- ", "1. ") at the start of `line`,
// 0 when it starts none.
qsizetype listMarkerLength(QStringView line)
{
    qsizetype i = 0;
    if (!line.isEmpty() && (line[0] == u'-' || line[0] == u'+' || line[0] == u'*')) {
        i = 1;
    } else {
        while (i < line.size() && i < 9 && line[i] >= u'0' && line[i] <= u'9')
            ++i;
        if (i == 0 || i == line.size() || (line[i] != u'.' && line[i] != u')'))
            return 0;
        ++i;
    }
    if (i == line.size())
        return i;
    return line[i] == u' ' || line[i] == u'\t' ? i + 1 : 0;
}

qsizetype leadingWhitespace(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    return i;
}

// Where the content of `line` starts behind indentation, quote marks and
// list markers; `quotes` and `markers` count the quote marks and the list
// markers.
qsizetype contentStart(QStringView line, int& quotes, int& markers)
{
    quotes = 0;
    markers = 0;
    qsizetype i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t' || line[i] == u'>')) {
            if (line[i] == u'>')
                ++quotes;
            ++i;
        }
        const qsizetype marker = listMarkerLength(line.mid(i));
        if (marker == 0)
            return i;
        ++markers;
        i += marker;
    }
}

// A code fence; closed while its length is 0.
struct Fence {
    QChar mark;
    qsizetype length = 0;
    qsizetype column = 0;
    int quotes = 0;
};

qsizetype fenceRun(QStringView text)
{
    if (text.isEmpty() || (text[0] != u'`' && text[0] != u'~'))
        return 0;
    qsizetype run = 1;
    while (run < text.size() && text[run] == text[0])
        ++run;
    return run >= 3 ? run : 0;
}

// Blank as Markdown sees a line: spaces and tabs only (and the carriage
// return of a CRLF line end). Other white space, such as a form feed, makes
// the line text that continues a paragraph.
bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; });
}

bool isEmptyTask(QStringView content)
{
    return content.size() >= 3 && content[0] == u'[' && content[2] == u']'
           && (content[1] == u' ' || content[1] == u'x' || content[1] == u'X') && isBlank(content.mid(3));
}

bool isThematicBreak(QStringView line)
{
    QChar mark;
    int count = 0;
    for (const QChar c : line) {
        if (c == u' ' || c == u'\t')
            continue;
        if ((c != u'-' && c != u'*' && c != u'_') || (count > 0 && c != mark))
            return false;
        mark = c;
        ++count;
    }
    return count >= 3;
}

} // namespace

std::optional<QStringList> splitMarkdownBlocks(const QString& markdown)
{
    // A carriage return alone ends a line to Qt's reader, but not here.
    for (qsizetype at = markdown.indexOf(u'\r'); at >= 0; at = markdown.indexOf(u'\r', at + 1)) {
        if (at + 1 == markdown.size() || markdown[at + 1] != u'\n')
            return std::nullopt;
    }
    QStringList blocks;
    Fence fence;
    qsizetype blockStart = -1;
    qsizetype blockEnd = 0;
    bool afterBlank = false;
    bool inList = false;
    bool afterBreak = false;
    bool firstFence = false;
    bool blockHadBar = false;
    for (qsizetype lineStart = 0; lineStart <= markdown.size();) {
        qsizetype lineEnd = markdown.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = markdown.size();
        const QStringView line = QStringView(markdown).mid(lineStart, lineEnd - lineStart);
        const qsizetype next = lineEnd + 1;
        int quotes = 0;
        int markers = 0;
        const qsizetype content = contentStart(line, quotes, markers);
        const QStringView rest = line.mid(content);
        if (rest.startsWith(u'[') && rest.contains(QStringLiteral("]:")))
            return std::nullopt;
        // Qt's reader turns the paragraph before an empty list item into the
        // item and indents the paragraphs after it.
        if (markers > 0 && (isBlank(rest) || isEmptyTask(rest)))
            return std::nullopt;
        // Nor a list item that opens with another list, which takes the
        // format of the block before it, or with a heading, a quote or code,
        // which pulls the paragraph after the list into it.
        if (markers > 1 || (markers > 0 && (quotes > 0 || rest.startsWith(u'#') || fenceRun(rest) > 0)))
            return std::nullopt;
        if (fence.length > 0) {
            // Qt's reader drops the blank lines that start a code block at
            // the start of the text, and only there.
            if (firstFence && isBlank(line))
                return std::nullopt;
            firstFence = false;
            const qsizetype run = fenceRun(rest);
            if (run >= fence.length && rest[0] == fence.mark && isBlank(rest.mid(run)) && quotes == fence.quotes
                && content <= fence.column + 3)
                fence = Fence();
            blockEnd = lineEnd;
            lineStart = next;
            continue;
        }
        if (isBlank(line)) {
            afterBlank = blockStart >= 0;
            lineStart = next;
            continue;
        }
        // What follows a rule is read with it: Qt's reader lays out a table
        // after a rule differently.
        const bool continues = leadingWhitespace(line) > 0 || (inList && listMarkerLength(line) > 0) || afterBreak;
        // Qt's reader puts an empty paragraph in front of a rule that
        // starts the text.
        if (blockStart < 0 && isThematicBreak(line))
            return std::nullopt;
        if (blockStart < 0 || (afterBlank && !continues)) {
            if (blockStart >= 0)
                blocks << markdown.mid(blockStart, blockEnd - blockStart);
            blockStart = lineStart;
            inList = false;
            blockHadBar = false;
        }
        const bool directlyUnder = !afterBlank && blockStart != lineStart;
        afterBlank = false;
        afterBreak = isThematicBreak(line);
        if (listMarkerLength(line.mid(leadingWhitespace(line))) > 0)
            inList = true;
        // A fence as Qt's reader sees one: not indented as code, and no
        // backtick after a backtick fence.
        const qsizetype run = fenceRun(rest);
        const bool opensFence = run > 0 && (markers > 0 || quotes > 0 || content <= 3)
                                && !(rest[0] == u'`' && rest.mid(run).contains(u'`'));
        // Qt's reader may read a fence right under a table row as a row,
        // and a table's rows go on without bars until a blank line.
        blockHadBar = blockHadBar || line.contains(u'|');
        if (opensFence && directlyUnder && blockHadBar)
            return std::nullopt;
        if (opensFence) {
            fence = Fence{rest[0], run, content, quotes};
            firstFence = blocks.isEmpty() && blockStart == lineStart;
        }
        blockEnd = lineEnd;
        lineStart = next;
    }
    // An open fence runs to the end of the text, blank lines and all.
    if (fence.length > 0)
        blockEnd = markdown.size();
    if (blockStart >= 0)
        blocks << markdown.mid(blockStart, blockEnd - blockStart);
    return blocks;
}

} // namespace cf

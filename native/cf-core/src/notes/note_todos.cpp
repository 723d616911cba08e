/*
 * Reads a note's to-dos line by line. parseNoteTodos decodes the Markdown, splits it at newlines
 * and uses headingText to open the section and to close it. Inside the section, itemBody strips a
 * bullet or number from each line. readItem then drops checked task boxes, splits off a trailing
 * full-width parenthesis through readDetails, and fills whatever the details left open from
 * dutyNamedIn.
 */
#include "notes/note_todos.h"

#include <string>

#include "text/note_text.h"

namespace cfcore {

namespace {

using Text = std::u32string;
using View = std::u32string_view;

constexpr char kToBeDecided[] = "待定";

bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

bool isAsciiPunctuation(char32_t c)
{
    // The four ranges are exactly the printable ASCII characters that are neither letters, digits
    // nor space.
    return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`')
           || (c >= U'{' && c <= U'~');
}

// The heading's text without its "#"s, or nothing for a line that is no heading.
std::optional<View> headingText(View line)
{
    std::size_t level = 0;
    // No blank is needed after the "#"s, so "#待办" counts as a heading. "## 待办" gives level 2 and
    // text "待办"; seven "#"s are not a heading.
    while (level < line.size() && line[level] == U'#')
        ++level;
    if (level == 0 || level > 6)
        return std::nullopt;
    return trimBlank(line.substr(level));
}

// The item's text after its number or bullet; nothing for another line.
std::optional<View> itemBody(View line)
{
    std::size_t at = 0;
    if (!line.empty() && (line[0] == U'-' || line[0] == U'*' || line[0] == U'+')) {
        at = 1;
        // A bullet must be followed by a blank, so "-x" is not an item. A number needs at least
        // one digit and then ".", ")" or "、": "12、" is an item, while "1" alone or "a." is not.
        if (at >= line.size() || !isBlank(line[at]))
            return std::nullopt;
    } else {
        while (at < line.size() && isAsciiDigit(line[at]))
            ++at;
        if (at == 0 || at >= line.size() || (line[at] != U'.' && line[at] != U')' && line[at] != U'、'))
            return std::nullopt;
        ++at;
    }
    return trimBlank(line.substr(at));
}

Text unescape(View text)
{
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a backslash only before ASCII punctuation, so "\*" becomes "*"; a backslash before
        // any other character, or at the very end, is kept.
        if (text[i] == U'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1]))
            ++i;
        out.push_back(text[i]);
    }
    return out;
}

bool hasPrefix(View text, View prefix)
{
    // substr clamps to the text, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// Reads "负责人：X；截止：Y；优先级：Z" into the item; false when no part names
// a detail, so the parentheses belong to the text.
bool readDetails(View details, NoteActionItem& item)
{
    bool any = false;
    std::size_t start = 0;
    // Uses <= so the part after the last separator is also read; start then passes the size and
    // the loop ends.
    while (start <= details.size()) {
        std::size_t end = details.find_first_of(U"；;", start);
        if (end == View::npos)
            end = details.size();
        const View part = trimBlank(details.substr(start, end - start));
        for (const auto& [key, field] : {std::pair{View(U"负责人"), &item.owner}, std::pair{View(U"截止"), &item.deadline},
                                         std::pair{View(U"优先级"), &item.priority}}) {
            if (!hasPrefix(part, key))
                continue;
            View value = part.substr(key.size());
            // A key needs a full-width or ASCII colon right after it. A later part with the same
            // key overwrites an earlier one.
            if (value.empty() || (value[0] != U'：' && value[0] != U':'))
                continue;
            value = trimBlank(value.substr(1));
            if (!value.empty())
                *field = encodeUtf8(unescape(value));
            // A key with an empty value still counts as a detail but leaves the field as it was:
            // "负责人：" alone keeps the owner "待定" and still strips the parentheses.
            any = true;
        }
        start = end + 1;
    }
    return any;
}

std::optional<NoteActionItem> readItem(View body, std::int64_t dayMs)
{
    // A task box: an open one is an item like any other, a checked one is done.
    if (body.size() >= 3 && body[0] == U'[' && body[2] == U']') {
        if (body[1] == U'x' || body[1] == U'X')
            return std::nullopt;
        // An open box "[ ]" is stripped; any other mark, such as "[-]", stays part of the text.
        if (body[1] == U' ')
            body = trimBlank(body.substr(3));
    }
    NoteActionItem item{std::string(), kToBeDecided, kToBeDecided, std::string()};
    View text = body;
    if (!text.empty() && text.back() == U'）') {
        const std::size_t open = text.rfind(U'（');
        // The last "（" is used, and the slice leaves out both parentheses: for "写文档（负责人：X）" the
        // details are "负责人：X". If readDetails finds no key, the parentheses stay in the text.
        if (open != View::npos && readDetails(text.substr(open + 1, text.size() - open - 2), item))
            text = trimBlank(text.substr(0, open));
    }
    const Text plain = unescape(text);
    // An item that is blank once escapes are undone yields nothing.
    if (trimBlank(plain).empty())
        return std::nullopt;
    item.text = encodeUtf8(trimBlank(plain));
    // What the details leave open, the item's own words may tell
    // ("导出功能由王磊负责，下周三前完成").
    const NoteActionItem named = dutyNamedIn(plain, dayMs);
    // Explicit details win; the item's own words fill only what is still "待定" or empty.
    if (item.owner == kToBeDecided)
        item.owner = named.owner;
    if (item.deadline == kToBeDecided)
        item.deadline = named.deadline;
    if (item.priority.empty())
        item.priority = named.priority;
    return item;
}

} // namespace

std::optional<std::vector<NoteActionItem>> parseNoteTodos(std::string_view markdown, std::int64_t dayMs)
{
    const std::optional<Text> decoded = decodeUtf8(markdown);
    if (!decoded)
        return std::nullopt;
    const View text(*decoded);
    // Stays empty until a "待办" heading is seen, which is how a missing section differs from a
    // section with no items.
    std::optional<std::vector<NoteActionItem>> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(U'\n', start);
        if (end == View::npos)
            end = text.size();
        View line = text.substr(start, end - start);
        // Lines ending in CRLF are read the same as those ending in LF.
        if (!line.empty() && line.back() == U'\r')
            line.remove_suffix(1);
        line = trimBlank(line);
        start = end + 1;
        if (const std::optional<View> heading = headingText(line)) {
            // Any heading after the section ends it, so only the first "待办" section is read;
            // headings before it are skipped.
            if (items)
                break;
            // The heading must be exactly "待办" after trimming; "待办事项" does not open the section.
            if (*heading == U"待办")
                items.emplace();
            continue;
        }
        if (!items)
            continue;
        if (const std::optional<View> body = itemBody(line)) {
            // Lines in the section that are neither items nor headings, such as "暂无待办", are passed
            // over.
            if (std::optional<NoteActionItem> item = readItem(*body, dayMs))
                items->push_back(std::move(*item));
        }
    }
    return items;
}

} // namespace cfcore

#include "chat/chat_store.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "common/uuid.h"
#include "text/note_text.h"

namespace cfcore {

namespace {

constexpr std::size_t kTitleLength = 20;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int changes(const Database& db)
{
    Statement st(db, "SELECT changes();");
    st.step();
    return static_cast<int>(st.integer(0));
}

// A list item's text without the task box it opens with ("[ ]", "[x]"):
// the note shows the box as a box, a plain line has none to show.
std::string withoutTaskBox(const std::string& item)
{
    if (item.size() >= 3 && item[0] == '[' && item[2] == ']' && (item[1] == ' ' || item[1] == 'x' || item[1] == 'X')
        && (item.size() == 3 || item[3] == ' ' || item[3] == '\t'))
        return trimmed(item.substr(3));
    return item;
}

// The length of an ordered item's mark ("1. ", "2) "), 0 for another line.
std::size_t orderedMarkLength(const std::string& line)
{
    std::size_t at = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
        ++at;
    if (at == 0 || at + 1 >= line.size() || (line[at] != '.' && line[at] != ')')
        || (line[at + 1] != ' ' && line[at + 1] != '\t'))
        return 0;
    return at + 2;
}

// A table row's cells in order, a space between them, without the pipes
// the note draws as the table's lines; a delimiter row ("| --- | :-: |")
// has no text. None for a line that is no table row.
std::optional<std::string> tableRowText(const std::string& line)
{
    if (line.empty() || line[0] != '|')
        return std::nullopt;
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t at = 1; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '|') {
            cell += '|';
            ++at;
        } else if (line[at] == '|') {
            cells.push_back(trimmed(cell));
            cell.clear();
        } else {
            cell += line[at];
        }
    }
    // The closing pipe may be left out.
    cells.push_back(trimmed(cell));
    std::string text;
    bool delimiter = true;
    for (const std::string& each : cells) {
        if (each.empty())
            continue;
        if (each.find_first_not_of("-: ") != std::string::npos)
            delimiter = false;
        if (!text.empty())
            text += ' ';
        text += each;
    }
    return delimiter ? std::string() : text;
}

std::string withoutMarkdown(std::string line)
{
    line = trimmed(line);
    // Heading, quote and list marks at the start of the line.
    for (bool stripped = true; stripped && !line.empty();) {
        stripped = false;
        for (const char* mark : {"#", ">", "- ", "* ", "+ "}) {
            const std::string m(mark);
            if (line.compare(0, m.size(), m) == 0) {
                line = trimmed(line.substr(m.size()));
                if (m.back() == ' ')
                    line = withoutTaskBox(line);
                stripped = true;
            }
        }
    }
    // An ordered item keeps its number.
    if (const std::size_t mark = orderedMarkLength(line); mark > 0)
        line = line.substr(0, mark) + withoutTaskBox(trimmed(line.substr(mark)));
    if (std::optional<std::string> row = tableRowText(line))
        line = std::move(*row);
    std::string out;
    for (char c : line) {
        if (c != '*' && c != '_' && c != '`' && c != '#')
            out += c;
    }
    return trimmed(out);
}

} // namespace

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::size_t codePointCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::string firstCodePoints(const std::string& text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!isContinuationByte(text[at]) && seen++ == count)
            return text.substr(0, at);
    }
    return text;
}

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isRegionalIndicator(char32_t cp)
{
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

// Code points that belong to the character before them: a cut before one
// leaves another or a broken emoji or letter (a man for a family, half a
// flag, a thumb without its skin tone, a letter without its accent).
bool extendsCharacter(char32_t cp)
{
    return cp == kZeroWidthJoiner || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF)
           || cp == 0x20E3 || (cp >= 0xE0020 && cp <= 0xE007F) || (cp >= 0x0300 && cp <= 0x036F)
           || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF)
           || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// Whether a cut before code point `at` splits a character.
bool cutsCharacter(std::u32string_view text, std::size_t at)
{
    if (at == 0 || at >= text.size())
        return false;
    if (extendsCharacter(text[at]) || text[at - 1] == kZeroWidthJoiner)
        return true;
    if (!isRegionalIndicator(text[at]))
        return false;
    // Flags are pairs of indicators: an odd run before the cut is half of one.
    std::size_t run = 0;
    while (run < at && isRegionalIndicator(text[at - 1 - run]))
        ++run;
    return run % 2 == 1;
}

} // namespace

std::string titleFromQuestion(const std::string& question)
{
    std::string line = trimmed(question);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    // The core's edge takes only well-formed UTF-8.
    const std::optional<std::u32string> points = decodeUtf8(line);
    if (!points)
        return firstCodePoints(line, kTitleLength);
    const std::size_t title = std::min(points->size(), kTitleLength);
    std::size_t cut = title;
    while (cutsCharacter(*points, cut))
        --cut;
    // One character longer than the whole title is cut where it must be.
    return encodeUtf8(std::u32string_view(*points).substr(0, cut > 0 ? cut : title));
}

std::string previewOfAnswer(const std::string& answer)
{
    std::size_t from = 0;
    while (from <= answer.size()) {
        const std::size_t end = std::min(answer.find('\n', from), answer.size());
        const std::string line = withoutMarkdown(answer.substr(from, end - from));
        if (!line.empty())
            return line;
        from = end + 1;
    }
    return {};
}

std::string createTopic(const Database& db, std::int64_t nowMs)
{
    const std::string id = newUuidV4();
    Statement st(db, "INSERT INTO chat_topics (id, title, created_at_ms, updated_at_ms, last_message_at_ms, preview)"
                     " VALUES (?1, ?2, ?3, ?3, ?3, '');");
    st.bind(1, id).bind(2, std::string(kNewTopicTitle)).bind(3, nowMs).run();
    return id;
}

bool topicExists(const Database& db, const std::string& topicId)
{
    Statement st(db, "SELECT 1 FROM chat_topics WHERE id = ?1;");
    st.bind(1, topicId);
    return st.step();
}

std::vector<ChatTopic> listTopics(const Database& db)
{
    Statement st(db, "SELECT id, title, created_at_ms, updated_at_ms, last_message_at_ms, preview FROM chat_topics"
                     " ORDER BY last_message_at_ms DESC, rowid DESC;");
    std::vector<ChatTopic> topics;
    while (st.step())
        topics.push_back({st.text(0), st.text(1), st.integer(2), st.integer(3), st.integer(4), st.text(5)});
    return topics;
}

bool renameTopic(const Database& db, const std::string& topicId, const std::string& title, std::int64_t nowMs)
{
    Statement st(db, "UPDATE chat_topics SET title = ?2, updated_at_ms = ?3 WHERE id = ?1;");
    st.bind(1, topicId).bind(2, title).bind(3, nowMs).run();
    return changes(db) > 0;
}

bool deleteTopic(const Database& db, const std::string& topicId)
{
    Statement st(db, "DELETE FROM chat_topics WHERE id = ?1;");
    st.bind(1, topicId).run();
    return changes(db) > 0;
}

void appendMessage(const Database& db, const std::string& sessionId, const std::string& role,
                   const std::string& content, std::int64_t nowMs)
{
    Statement insert(db, "INSERT INTO chat_messages (session_id, role, content, created_at_ms) VALUES (?1, ?2, ?3, ?4);");
    insert.bind(1, sessionId).bind(2, role).bind(3, content).bind(4, nowMs).run();
    if (role == kUserRole) {
        Statement topic(db, "UPDATE chat_topics SET last_message_at_ms = ?2, updated_at_ms = ?2,"
                            " title = CASE WHEN title = ?3 AND ?4 <> '' THEN ?4 ELSE title END WHERE id = ?1;");
        topic.bind(1, sessionId).bind(2, nowMs).bind(3, std::string(kNewTopicTitle)).bind(4, titleFromQuestion(content));
        topic.run();
        return;
    }
    const bool failed = content.rfind("[FAILED: ", 0) == 0;
    Statement topic(db, "UPDATE chat_topics SET last_message_at_ms = ?2, updated_at_ms = ?2,"
                        " preview = CASE WHEN ?4 THEN preview ELSE ?3 END WHERE id = ?1;");
    topic.bind(1, sessionId).bind(2, nowMs).bind(3, previewOfAnswer(content)).bind(4, std::int64_t(failed ? 1 : 0));
    topic.run();
}

std::vector<ChatMessage> historyOf(const Database& db, const std::string& sessionId, std::int64_t limit)
{
    Statement st(db, "SELECT role, content, created_at_ms FROM chat_messages WHERE session_id = ?1"
                     " ORDER BY id DESC LIMIT ?2;");
    st.bind(1, sessionId).bind(2, std::max<std::int64_t>(limit, 0));
    std::vector<ChatMessage> messages;
    while (st.step())
        messages.push_back({st.text(0), st.text(1), st.integer(2)});
    std::reverse(messages.begin(), messages.end());
    return messages;
}

} // namespace cfcore

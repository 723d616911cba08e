#include "common/search_text.h"

#include <cstdint>
#include <set>

#include <sqlite3.h>

namespace cfcore {

namespace {

enum class CharClass { separator, word, ideograph };

// Decodes one UTF-8 sequence at `at`; an invalid byte reads as U+FFFD and
// moves on by one.
char32_t decodeAt(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    at += length;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isIdeograph(char32_t cp)
{
    return (cp >= 0x3040 && cp <= 0x30FF)      // kana
           || (cp >= 0x3400 && cp <= 0x4DBF)   // CJK extension A
           || (cp >= 0x4E00 && cp <= 0x9FFF)   // CJK unified ideographs
           || (cp >= 0xAC00 && cp <= 0xD7AF)   // Hangul syllables
           || (cp >= 0xF900 && cp <= 0xFAFF)   // CJK compatibility ideographs
           || (cp >= 0x20000 && cp <= 0x3134F); // CJK extensions B and later
}

CharClass classOf(char32_t cp)
{
    if ((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
        return CharClass::word;
    // Latin letters with accents belong to their words.
    if (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7)
        return CharClass::word;
    if (isIdeograph(cp))
        return CharClass::ideograph;
    return CharClass::separator;
}

char32_t lowered(char32_t cp)
{
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 32;
    return cp;
}

struct Run {
    CharClass kind;
    std::vector<char32_t> chars;
};

std::vector<Run> runsOf(std::string_view text)
{
    std::vector<Run> runs;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t cp = decodeAt(text, at);
        const CharClass kind = classOf(cp);
        if (kind == CharClass::separator) {
            if (!runs.empty() && runs.back().kind != CharClass::separator)
                runs.push_back({CharClass::separator, {}});
            continue;
        }
        if (runs.empty() || runs.back().kind != kind)
            runs.push_back({kind, {}});
        runs.back().chars.push_back(kind == CharClass::word ? lowered(cp) : cp);
    }
    return runs;
}

std::string textOf(const std::vector<char32_t>& chars, std::size_t from, std::size_t count)
{
    std::string out;
    for (std::size_t i = from; i < from + count; ++i)
        appendUtf8(out, chars[i]);
    return out;
}

void addToken(std::string& out, const std::string& token)
{
    if (!out.empty())
        out += ' ';
    out += token;
}

} // namespace

std::string searchTokensOf(std::string_view text)
{
    std::string out;
    for (const Run& run : runsOf(text)) {
        if (run.kind == CharClass::word) {
            addToken(out, textOf(run.chars, 0, run.chars.size()));
        } else if (run.kind == CharClass::ideograph) {
            for (std::size_t i = 0; i + 1 < run.chars.size(); ++i)
                addToken(out, textOf(run.chars, i, 2));
            for (std::size_t i = 0; i < run.chars.size(); ++i)
                addToken(out, textOf(run.chars, i, 1));
        }
    }
    return out;
}

std::vector<std::string> searchTermsOf(std::string_view question)
{
    std::vector<std::string> terms;
    std::set<std::string> seen;
    const auto add = [&](std::string term) {
        if (seen.insert(term).second)
            terms.push_back(std::move(term));
    };
    for (const Run& run : runsOf(question)) {
        if (run.kind == CharClass::word) {
            add(textOf(run.chars, 0, run.chars.size()));
        } else if (run.kind == CharClass::ideograph) {
            if (run.chars.size() == 1)
                add(textOf(run.chars, 0, 1));
            for (std::size_t i = 0; i + 1 < run.chars.size(); ++i)
                add(textOf(run.chars, i, 2));
        }
    }
    return terms;
}

std::string meetingScopeToken(std::string_view meetingId)
{
    // "§" is a separator to searchTokensOf, and a token character to FTS4's
    // simple tokenizer.
    std::string token = "\xC2\xA7";
    for (char c : meetingId) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            token += c;
        else if (c >= 'A' && c <= 'Z')
            token += static_cast<char>(c + 32);
    }
    return token;
}

namespace {

std::string_view textArgument(sqlite3_value* value)
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

void searchTokensFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    std::string tokens = meetingScopeToken(textArgument(argv[0]));
    const std::string body = searchTokensOf(textArgument(argv[1]));
    if (!body.empty())
        tokens += ' ' + body;
    sqlite3_result_text(context, tokens.data(), static_cast<int>(tokens.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerSearchFunctions(sqlite3* db)
{
    sqlite3_create_function(db, "cf_search_tokens", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            &searchTokensFunction, nullptr, nullptr);
}

} // namespace cfcore

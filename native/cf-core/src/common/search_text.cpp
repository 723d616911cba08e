#include "common/search_text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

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

namespace {

// Question words and particles: a passage that answers a question rarely
// repeats them, so they are not what the question is about.
const char* const kStopWords[] = {
    "什么时候", "为什么", "怎么样", "是不是", "有没有", "什么", "时候", "哪些", "哪个", "哪里", "哪儿", "怎么", "怎样",
    "如何", "是否", "多少", "请问", "一下", "你好", "谁", "吗", "呢", "吧", "啊", "的", "了", "是", "和", "与", "及",
    "哪", "啥", "么", "几",
};
const char* const kLatinStopWords[] = {"the", "a", "an", "of", "to", "is", "are", "was", "were", "what", "who",
                                       "when", "where", "which", "how", "why", "do", "does", "did"};

std::vector<std::vector<char32_t>> decodedStopWords()
{
    std::vector<std::vector<char32_t>> words;
    for (const char* word : kStopWords) {
        const std::string_view text(word);
        std::vector<char32_t> chars;
        for (std::size_t at = 0; at < text.size();)
            chars.push_back(decodeAt(text, at));
        words.push_back(std::move(chars));
    }
    // Longest first, so "什么时候" wins over "什么".
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return words;
}

bool isLatinStopWord(const std::string& word)
{
    return std::find_if(std::begin(kLatinStopWords), std::end(kLatinStopWords),
                        [&](const char* stop) { return word == stop; })
           != std::end(kLatinStopWords);
}

// Which characters of an ideograph run belong to a stop word.
std::vector<bool> stopMarks(const std::vector<char32_t>& chars)
{
    static const std::vector<std::vector<char32_t>> stopWords = decodedStopWords();
    std::vector<bool> marks(chars.size(), false);
    for (std::size_t i = 0; i < chars.size();) {
        std::size_t taken = 0;
        for (const auto& word : stopWords) {
            if (i + word.size() <= chars.size() && std::equal(word.begin(), word.end(), chars.begin() + static_cast<std::ptrdiff_t>(i))) {
                taken = word.size();
                break;
            }
        }
        for (std::size_t k = 0; k < taken; ++k)
            marks[i + k] = true;
        i += taken > 0 ? taken : 1;
    }
    return marks;
}

bool endsClause(char32_t cp)
{
    switch (cp) {
    case U'，': case U'。': case U'？': case U'！': case U'；': case U'、': case U'：':
    case ',': case '.': case '?': case '!': case ';': case ':': case '\n':
        return true;
    default:
        return false;
    }
}

struct ClauseRun {
    CharClass kind;
    std::vector<char32_t> chars;
    std::size_t clause;
};

std::vector<ClauseRun> clauseRunsOf(std::string_view text)
{
    std::vector<ClauseRun> runs;
    std::size_t clause = 0;
    bool broken = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t cp = decodeAt(text, at);
        const CharClass kind = classOf(cp);
        if (kind == CharClass::separator) {
            if (endsClause(cp) && !runs.empty() && runs.back().clause == clause)
                ++clause;
            broken = true;
            continue;
        }
        if (broken || runs.back().kind != kind)
            runs.push_back({kind, {}, clause});
        broken = false;
        runs.back().chars.push_back(kind == CharClass::word ? lowered(cp) : cp);
    }
    return runs;
}

} // namespace

QuestionTerms::QuestionTerms(std::string_view question, std::size_t maxTerms)
{
    std::map<std::string, std::size_t> index;
    const auto termOf = [&](std::string term) -> std::optional<std::size_t> {
        const auto found = index.find(term);
        if (found != index.end())
            return found->second;
        if (m_terms.size() >= maxTerms)
            return std::nullopt;
        index.emplace(term, m_terms.size());
        m_terms.push_back(std::move(term));
        return m_terms.size() - 1;
    };
    std::vector<Unit> all;
    std::vector<Unit> content;
    for (const ClauseRun& run : clauseRunsOf(question)) {
        if (run.kind == CharClass::word) {
            const std::string word = textOf(run.chars, 0, run.chars.size());
            const auto term = termOf(word);
            if (!term)
                continue;
            all.push_back({run.clause, {*term}});
            if (!isLatinStopWord(word))
                content.push_back(all.back());
            continue;
        }
        const std::size_t n = run.chars.size();
        std::vector<std::optional<std::size_t>> bigrams;
        std::optional<std::size_t> single;
        if (n == 1)
            single = termOf(textOf(run.chars, 0, 1));
        for (std::size_t i = 0; i + 1 < n; ++i)
            bigrams.push_back(termOf(textOf(run.chars, i, 2)));
        const std::vector<bool> stops = stopMarks(run.chars);
        for (std::size_t i = 0; i < n; ++i) {
            Unit unit{run.clause, {}};
            if (single)
                unit.terms.push_back(*single);
            if (i > 0 && bigrams[i - 1])
                unit.terms.push_back(*bigrams[i - 1]);
            if (i + 1 < n && bigrams[i])
                unit.terms.push_back(*bigrams[i]);
            if (unit.terms.empty())
                continue;
            all.push_back(unit);
            if (!stops[i])
                content.push_back(std::move(unit));
        }
    }
    // A question of question words only is about those words.
    m_units = content.empty() ? std::move(all) : std::move(content);
    for (const Unit& unit : m_units)
        m_clauses = std::max(m_clauses, unit.clause + 1);
}

double QuestionTerms::coverage(const std::vector<bool>& matched) const
{
    std::vector<std::size_t> units(m_clauses, 0);
    std::vector<std::size_t> covered(m_clauses, 0);
    for (const Unit& unit : m_units) {
        ++units[unit.clause];
        if (std::any_of(unit.terms.begin(), unit.terms.end(), [&](std::size_t t) { return t < matched.size() && matched[t]; }))
            ++covered[unit.clause];
    }
    double best = 0;
    for (std::size_t c = 0; c < m_clauses; ++c) {
        if (units[c] > 0)
            best = std::max(best, static_cast<double>(covered[c]) / static_cast<double>(units[c]));
    }
    return best;
}

double QuestionTerms::coverageOf(std::string_view passage) const
{
    const std::string tokens = searchTokensOf(passage);
    std::unordered_set<std::string_view> present;
    for (std::size_t from = 0; from < tokens.size();) {
        const std::size_t end = std::min(tokens.find(' ', from), tokens.size());
        present.insert(std::string_view(tokens).substr(from, end - from));
        from = end + 1;
    }
    std::vector<bool> matched(m_terms.size(), false);
    for (std::size_t t = 0; t < m_terms.size(); ++t)
        matched[t] = present.count(m_terms[t]) > 0;
    return coverage(matched);
}

namespace {

std::uint64_t ideographKey(char32_t first, char32_t second)
{
    return (static_cast<std::uint64_t>(first) << 32) | second;
}

} // namespace

TermCounter::TermCounter(const std::vector<std::string>& terms)
    : m_starts(kMarkedRange / 64, 0)
    , m_termCount(terms.size())
{
    for (std::size_t t = 0; t < terms.size(); ++t) {
        const std::vector<Run> runs = runsOf(terms[t]);
        if (runs.size() != 1)
            continue;
        const Run& run = runs.front();
        if (run.kind == CharClass::word)
            m_words.emplace(textOf(run.chars, 0, run.chars.size()), t);
        else if (run.kind == CharClass::ideograph && run.chars.size() <= 2)
            m_ideographs.emplace(run.chars.size() == 1 ? ideographKey(0, run.chars[0])
                                                       : ideographKey(run.chars[0], run.chars[1]),
                                 t);
        else
            continue;
        if (run.kind == CharClass::ideograph && run.chars[0] < kMarkedRange)
            m_starts[run.chars[0] / 64] |= std::uint64_t(1) << (run.chars[0] % 64);
    }
}

std::size_t TermCounter::count(std::string_view text, std::vector<std::uint32_t>& counts) const
{
    counts.assign(m_termCount, 0);
    std::size_t tokens = 0;
    std::string word;
    char32_t previous = 0;
    bool inIdeographs = false;
    const auto endWord = [&] {
        if (word.empty())
            return;
        ++tokens;
        if (!m_words.empty()) {
            const auto found = m_words.find(word);
            if (found != m_words.end())
                ++counts[found->second];
        }
        word.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t cp = decodeAt(text, at);
        const CharClass kind = classOf(cp);
        if (kind != CharClass::word)
            endWord();
        if (kind == CharClass::ideograph) {
            ++tokens;
            if (mayStartTerm(cp)) {
                if (const auto found = m_ideographs.find(ideographKey(0, cp)); found != m_ideographs.end())
                    ++counts[found->second];
            }
            if (inIdeographs) {
                ++tokens;
                if (mayStartTerm(previous)) {
                    if (const auto found = m_ideographs.find(ideographKey(previous, cp)); found != m_ideographs.end())
                        ++counts[found->second];
                }
            }
            previous = cp;
            inIdeographs = true;
            continue;
        }
        inIdeographs = false;
        if (kind == CharClass::word)
            appendUtf8(word, lowered(cp));
    }
    endWord();
    return tokens;
}

std::string comparableText(std::string_view text)
{
    std::string out;
    for (const Run& run : runsOf(text)) {
        if (run.kind == CharClass::separator)
            continue;
        if (!out.empty())
            out += ' ';
        out += textOf(run.chars, 0, run.chars.size());
    }
    return out;
}

namespace {

constexpr std::size_t kMaxChunkBytes = 600;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string trimmedLine(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// A line without the heading, quote and list marks at its start, its
// emphasis marks and its table pipes.
std::string plainLine(std::string_view raw)
{
    std::string line = trimmedLine(raw);
    for (bool stripped = true; stripped && !line.empty();) {
        stripped = false;
        for (const std::string_view mark : {"#", ">", "- ", "* ", "+ "}) {
            if (line.compare(0, mark.size(), mark) == 0) {
                line = trimmedLine(std::string_view(line).substr(mark.size()));
                stripped = true;
            }
        }
    }
    std::string out;
    for (char c : line) {
        if (c == '|' || c == '\t')
            c = ' ';
        if (c == '*' || c == '`' || (c == ' ' && (out.empty() || out.back() == ' ')))
            continue;
        out += c;
    }
    out = trimmedLine(out);
    // A table's rule row holds no text.
    if (std::all_of(out.begin(), out.end(), [](char c) { return c == '-' || c == ':' || c == ' '; }))
        return {};
    return out;
}

bool endsSentence(std::string_view text, std::size_t at)
{
    for (const std::string_view end : {"。", "！", "？", "；", ". ", "! ", "? ", "; "}) {
        if (at >= end.size() && text.substr(at - end.size(), end.size()) == end)
            return true;
    }
    return false;
}

// Cuts a long line into pieces of at most kMaxChunkBytes, at the last
// sentence end inside the limit when there is one, else at a code point.
void addChunks(std::vector<std::string>& chunks, const std::string& whole)
{
    // A view of what is left, not a copy: a line of megabytes would be
    // copied once for every piece cut from it.
    std::string_view line = whole;
    while (line.size() > kMaxChunkBytes) {
        std::size_t cut = 0;
        for (std::size_t at = kMaxChunkBytes; at > kMaxChunkBytes / 3; --at) {
            if (endsSentence(line, at)) {
                cut = at;
                break;
            }
        }
        if (cut == 0) {
            cut = kMaxChunkBytes;
            while (cut > 0 && isContinuationByte(line[cut]))
                --cut;
        }
        std::string head = trimmedLine(line.substr(0, cut));
        if (!head.empty())
            chunks.push_back(std::move(head));
        line = line.substr(cut);
        const std::size_t next = line.find_first_not_of(" \t\r");
        line.remove_prefix(next == std::string_view::npos ? line.size() : next);
    }
    std::string rest = trimmedLine(line);
    if (!rest.empty())
        chunks.push_back(std::move(rest));
}

} // namespace

std::vector<std::string> materialChunksOf(std::string_view markdown)
{
    std::vector<std::string> chunks;
    std::size_t from = 0;
    while (from <= markdown.size()) {
        const std::size_t end = std::min(markdown.find('\n', from), markdown.size());
        addChunks(chunks, plainLine(markdown.substr(from, end - from)));
        from = end + 1;
    }
    return chunks;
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

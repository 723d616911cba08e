/*
 * Turns text into the space-separated tokens of the full-text index and scores how well a passage
 * answers a question. One UTF-8 decoder and one character classifier are shared by searchTokensOf,
 * comparableText, QuestionTerms and TermCounter, so all of them agree on what a word, an ideograph
 * and a token are. QuestionTerms splits a question into clauses, marks its stop characters, and
 * keeps bigram terms plus per-character units; coverage then measures those units against the
 * terms a passage holds. materialChunksOf strips Markdown lines and cuts long ones, and
 * registerSearchFunctions exposes the tokenizer to SQLite as cf_search_tokens.
 */
#include "common/search_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include <sqlite3.h>

namespace cfcore {

namespace {

// Every code point falls in one class; separators never reach a token and only split runs.
enum class CharClass { separator, word, ideograph };

// Decodes one UTF-8 sequence at `at`; an invalid byte reads as U+FFFD and
// moves on by one.
char32_t decodeAt(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte fixes the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. A stray continuation byte or 0xF8 and above gives 0, and a sequence cut short by the
    // end of the text is also invalid.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    // The mask 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For "é" (C3 A9), 0xC3 & 0x1F = 3, and (3 << 6) | 0x29 = 0xE9.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the bytes after it are decoded again, each bad
            // continuation byte becoming its own U+FFFD; U+FFFD is a separator, so invalid bytes
            // split words.
            ++at;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    at += length;
    return cp;
}

// Encodes one code point as 1 to 4 UTF-8 bytes, the inverse of decodeAt for the values it returns.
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
    // Only ASCII digits and letters and the Latin letters U+00C0 to U+024F (less × and ÷) join
    // words; other punctuation, symbols and scripts not listed in isIdeograph are separators.
    if ((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'))
        return CharClass::word;
    // Latin letters with accents belong to their words.
    if (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7)
        return CharClass::word;
    if (isIdeograph(cp))
        return CharClass::ideograph;
    return CharClass::separator;
}

// Only ASCII capitals and the Latin-1 capitals U+00C0 to U+00DE (less ×) are lowered, by adding
// 32; letters above U+00FF keep their case, so "Ā" and "ā" stay different words.
char32_t lowered(char32_t cp)
{
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 32;
    return cp;
}

// kind says how chars are tokenized; a separator run holds no chars and only marks a gap.
struct Run {
    CharClass kind;
    std::vector<char32_t> chars;
};

// Runs never start with a separator and never hold two separators in a row; a word directly
// followed by an ideograph, as in "Q3会议", gives two adjacent runs with no separator between them.
// Word characters are stored lowered, ideographs as they are.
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

// Encodes chars[from, from + count) back to UTF-8; the caller keeps from + count within chars.
std::string textOf(const std::vector<char32_t>& chars, std::size_t from, std::size_t count)
{
    std::string out;
    for (std::size_t i = from; i < from + count; ++i)
        appendUtf8(out, chars[i]);
    return out;
}

// Joins tokens with one space and no leading space, so an empty result stays empty.
void addToken(std::string& out, const std::string& token)
{
    if (!out.empty())
        out += ' ';
    out += token;
}

} // namespace

// Each word run is one token; an ideograph run gives its adjacent pairs and then each character,
// so "Q3会议纪" yields "q3 会议 议纪 会 议 纪". A one-character run gives just that character, and separator
// runs add nothing.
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

namespace {

// Question words, particles and the function words of a question's
// phrasing ("由谁来负责"): a passage that answers a question rarely repeats
// them, so they are not what the question is about.
const char* const kStopWords[] = {
    "什么时候", "为什么", "怎么样", "是不是", "有没有", "什么", "时候", "哪些", "哪个", "哪里", "哪儿", "怎么", "怎样",
    "如何", "是否", "多少", "请问", "一下", "你好", "谁", "吗", "呢", "吧", "啊", "呀", "嘛", "的", "了", "是", "和",
    "与", "及", "哪", "啥", "么", "几", "由", "来", "被", "把", "在",
};
// Words that hold one of those characters and are what a question is
// about ("参与", "理由", "未来"): read as words, so that a stop character
// inside them takes nothing away.
const char* const kContentWords[] = {
    "了解", "为了", "目的", "的确", "和平", "总和", "及时", "涉及", "普及", "及格", "参与", "与会", "几乎", "几何",
    "茶几", "未来", "将来", "原来", "来源", "来自", "往来", "理由", "自由", "缘由", "经由", "把握", "把关", "被动",
    "被告", "现在", "存在", "在线", "所在", "实在", "在场", "在职", "潜在", "酒吧", "是非",
};
// Matched against a whole word run, already lower-cased, so "What" counts too.
const char* const kLatinStopWords[] = {"the", "a", "an", "of", "to", "is", "are", "was", "were", "what", "who",
                                       "when", "where", "which", "how", "why", "do", "does", "did"};

// A listed word decoded to code points; stop is the mark its characters get in stopMarks.
struct PhraseWord {
    std::vector<char32_t> chars;
    bool stop;
};

// Among words of equal length the stable sort keeps list order, stop words before content words.
std::vector<PhraseWord> decodedPhraseWords()
{
    std::vector<PhraseWord> words;
    const auto add = [&words](const char* word, bool stop) {
        const std::string_view text(word);
        PhraseWord decoded{{}, stop};
        for (std::size_t at = 0; at < text.size();)
            decoded.chars.push_back(decodeAt(text, at));
        words.push_back(std::move(decoded));
    };
    for (const char* word : kStopWords)
        add(word, true);
    for (const char* word : kContentWords)
        add(word, false);
    // Longest first, so "什么时候" wins over "什么" and "参与" over "与".
    std::stable_sort(words.begin(), words.end(),
                     [](const PhraseWord& a, const PhraseWord& b) { return a.chars.size() > b.chars.size(); });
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
    // Built once on first use and shared by every later call.
    static const std::vector<PhraseWord> phraseWords = decodedPhraseWords();
    std::vector<bool> marks(chars.size(), false);
    // Scans left to right, taking at each position the first listed word that matches there, which
    // the sort makes the longest; its characters get its stop flag and are skipped. In "谁参与", "谁"
    // marks position 0, then "参与" matches as a content word, so "与" is not marked. A character in
    // no listed word stays unmarked.
    for (std::size_t i = 0; i < chars.size();) {
        const auto word = std::find_if(phraseWords.begin(), phraseWords.end(), [&](const PhraseWord& w) {
            return i + w.chars.size() <= chars.size()
                   && std::equal(w.chars.begin(), w.chars.end(), chars.begin() + static_cast<std::ptrdiff_t>(i));
        });
        if (word == phraseWords.end()) {
            ++i;
            continue;
        }
        for (std::size_t k = 0; k < word->chars.size(); ++k)
            marks[i + k] = word->stop;
        i += word->chars.size();
    }
    return marks;
}

// Clause ends are full-width and ASCII sentence and list punctuation plus a line break; spaces and
// other separators only split runs.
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

// clause numbers the question's clauses from 0 in the order they occur.
struct ClauseRun {
    CharClass kind;
    std::vector<char32_t> chars;
    std::size_t clause;
};

// Unlike runsOf, every separator starts a new run, so "ab cd" gives two word runs, and no
// separator runs are kept.
std::vector<ClauseRun> clauseRunsOf(std::string_view text)
{
    std::vector<ClauseRun> runs;
    std::size_t clause = 0;
    // broken starts true, so the first character opens a run and runs.back() is not read on an
    // empty list.
    bool broken = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t cp = decodeAt(text, at);
        const CharClass kind = classOf(cp);
        if (kind == CharClass::separator) {
            // The clause number moves on only when the current clause already holds a run, so
            // leading or repeated punctuation makes no empty clause: "，，会议。" has one clause, 0.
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
    // Maps each term to its place in m_terms, so a term repeated in the question is stored once
    // and its units share one index.
    std::map<std::string, std::size_t> index;
    // Once maxTerms distinct terms exist, a new term gets no index; a unit keeps only the terms
    // that got one and is dropped when it has none.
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
    const std::vector<ClauseRun> runs = clauseRunsOf(question);
    std::vector<std::vector<bool>> stops;
    bool anyContent = false;
    for (const ClauseRun& run : runs) {
        // A word run has one mark for the whole word; an ideograph run one per character.
        std::vector<bool> marks = run.kind == CharClass::word
                                      ? std::vector<bool>{isLatinStopWord(textOf(run.chars, 0, run.chars.size()))}
                                      : stopMarks(run.chars);
        // anyContent becomes true once any run has an unmarked character or a non-stop word.
        anyContent = anyContent || std::find(marks.begin(), marks.end(), false) != marks.end();
        stops.push_back(std::move(marks));
    }
    // A question of question words only is about those words.
    const auto isStop = [&](std::size_t run, std::size_t at) { return anyContent && stops[run][at]; };
    // The units of a stretch of ideographs between function words: a
    // bigram across a function word says how the question is asked, not
    // what it is about, and is no term.
    const auto addStretch = [&](const ClauseRun& run, std::size_t from, std::size_t to) {
        // For a stretch of n characters, character i is a unit whose terms are the bigrams
        // touching it, plus the character itself only when n is 1. "会议纪要" gives bigrams 会议, 议纪, 纪要
        // and units {会议}, {会议, 议纪}, {议纪, 纪要}, {纪要}, so a passage holding only "会议" covers 2 of 4
        // units.
        const std::size_t n = to - from;
        std::optional<std::size_t> single;
        if (n == 1)
            single = termOf(textOf(run.chars, from, 1));
        std::vector<std::optional<std::size_t>> bigrams;
        for (std::size_t i = from; i + 1 < to; ++i)
            bigrams.push_back(termOf(textOf(run.chars, i, 2)));
        for (std::size_t i = 0; i < n; ++i) {
            Unit unit{run.clause, {}};
            if (single)
                unit.terms.push_back(*single);
            if (i > 0 && bigrams[i - 1])
                unit.terms.push_back(*bigrams[i - 1]);
            if (i + 1 < n && bigrams[i])
                unit.terms.push_back(*bigrams[i]);
            if (!unit.terms.empty())
                m_units.push_back(std::move(unit));
        }
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const ClauseRun& run = runs[r];
        // A non-stop Latin word is one unit with itself as its only term.
        if (run.kind == CharClass::word) {
            if (isStop(r, 0))
                continue;
            if (const auto term = termOf(textOf(run.chars, 0, run.chars.size())))
                m_units.push_back({run.clause, {*term}});
            continue;
        }
        // Splits the run at stop characters and hands each stretch between them to addStretch, so
        // no bigram spans a stop character.
        for (std::size_t from = 0; from < run.chars.size();) {
            if (isStop(r, from)) {
                ++from;
                continue;
            }
            std::size_t to = from + 1;
            while (to < run.chars.size() && !isStop(r, to))
                ++to;
            addStretch(run, from, to);
            from = to;
        }
    }
    // m_clauses is one more than the highest clause holding a unit; lower clauses without units
    // are skipped by coverage.
    for (const Unit& unit : m_units)
        m_clauses = std::max(m_clauses, unit.clause + 1);
}

std::vector<std::string> searchTermsOf(std::string_view question)
{
    // With no term limit, every distinct term of the question is returned.
    return QuestionTerms(question, std::numeric_limits<std::size_t>::max()).terms();
}

// Counts units and covered units per clause and returns the highest ratio: a clause with 3 of 4
// units covered and one with 2 of 2 give 1.0. Terms past the end of matched count as unmatched,
// and a question with no units gives 0.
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
    // The passage is tokenized exactly as the index is, so a term matches only a whole index
    // token.
    const std::string tokens = searchTokensOf(passage);
    std::unordered_set<std::string_view> present;
    // Splits on single spaces; the views point into tokens, which lives until the function
    // returns. An empty passage gives no tokens and a coverage of 0.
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

// The first character goes into the high 32 bits. Single characters use 0 as the first, and 0 is
// no ideograph, so a single's key never equals a pair's.
std::uint64_t ideographKey(char32_t first, char32_t second)
{
    return (static_cast<std::uint64_t>(first) << 32) | second;
}

} // namespace

// m_starts gets kMarkedRange / 64 = 1024 words, one bit for each basic-plane code point.
TermCounter::TermCounter(const std::vector<std::string>& terms)
    : m_starts(kMarkedRange / 64, 0)
    , m_termCount(terms.size())
{
    for (std::size_t t = 0; t < terms.size(); ++t) {
        const std::vector<Run> runs = runsOf(terms[t]);
        // A term that is not exactly one run, such as one holding a space or mixing Latin and
        // ideographs, is never counted and stays 0.
        if (runs.size() != 1)
            continue;
        const Run& run = runs.front();
        // emplace keeps the first index of a term listed twice, so the later copy is never
        // counted; ideograph terms longer than two characters are skipped, as the index has no
        // such tokens.
        if (run.kind == CharClass::word)
            m_words.emplace(textOf(run.chars, 0, run.chars.size()), t);
        else if (run.kind == CharClass::ideograph && run.chars.size() <= 2)
            m_ideographs.emplace(run.chars.size() == 1 ? ideographKey(0, run.chars[0])
                                                       : ideographKey(run.chars[0], run.chars[1]),
                                 t);
        else
            continue;
        // Only ideograph terms mark their first character; characters at or above 0x10000 are not
        // marked, and mayStartTerm answers true for them without the bitmap.
        if (run.kind == CharClass::ideograph && run.chars[0] < kMarkedRange)
            m_starts[run.chars[0] / 64] |= std::uint64_t(1) << (run.chars[0] % 64);
    }
}

// Mirrors searchTokensOf token by token: a word is one token, each ideograph one single plus one
// pair with the ideograph before it. "会议ab" counts 会 (1), 议 and 会议 (2), then ab (1): 4 tokens, as
// in "会议 会 议 ab".
std::size_t TermCounter::count(std::string_view text, std::vector<std::uint32_t>& counts) const
{
    // assign resets the caller's counts, so one vector can be reused across texts.
    counts.assign(m_termCount, 0);
    std::size_t tokens = 0;
    std::string word;
    char32_t previous = 0;
    bool inIdeographs = false;
    // Closes the pending Latin word: counts it as a token and bumps its term if it is one.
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
        // Any non-word character ends the current word, as a run boundary does in runsOf.
        if (kind != CharClass::word)
            endWord();
        if (kind == CharClass::ideograph) {
            ++tokens;
            // The bitmap skips the hash lookup for characters that begin no ideograph term.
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
        // A word character or separator breaks the ideograph run, so no pair spans it.
        inIdeographs = false;
        // Lowered as runsOf lowers word characters, so the words match the constructor's keys.
        if (kind == CharClass::word)
            appendUtf8(word, lowered(cp));
    }
    // A word that runs to the end of the text is counted here.
    endWord();
    return tokens;
}

// Word and ideograph runs are joined by one space even when they touched, so "Q3会议" and "q3, 会议"
// both become "q3 会议".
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

// A byte limit, not a character limit: 600 bytes hold 200 three-byte ideographs.
constexpr std::size_t kMaxChunkBytes = 600;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string trimmedLine(std::string_view text)
{
    // Trims spaces, tabs and carriage returns only; a line of just those becomes empty.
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
    // Repeats until no mark strips, so stacked marks all go: "## > - Title" ends as "Title". "-",
    // "*" and "+" count only when a space follows, so "-5" and "**bold**" keep their start here.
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
    // Drops asterisks and backticks, turns pipes and tabs into spaces, and keeps no space at the
    // start or two in a row.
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

// True when the bytes just before at end with a sentence mark; ASCII marks need a following space,
// so the cut falls after the space and "3.14" is not split there.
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
        // Looks back from the limit only down to 201 bytes, so a cut at a sentence end leaves at
        // least 201 bytes before trimming.
        for (std::size_t at = kMaxChunkBytes; at > kMaxChunkBytes / 3; --at) {
            if (endsSentence(line, at)) {
                cut = at;
                break;
            }
        }
        // With no sentence end in that window, cuts at 600 bytes, backing up past continuation
        // bytes so a multi-byte character stays whole.
        if (cut == 0) {
            cut = kMaxChunkBytes;
            while (cut > 0 && isContinuationByte(line[cut]))
                --cut;
        }
        std::string head = trimmedLine(line.substr(0, cut));
        if (!head.empty())
            chunks.push_back(std::move(head));
        // The remainder loses its leading spaces, tabs and carriage returns so the next piece
        // starts at text.
        line = line.substr(cut);
        const std::size_t next = line.find_first_not_of(" \t\r");
        line.remove_prefix(next == std::string_view::npos ? line.size() : next);
    }
    // The last piece, at most 600 bytes, is added when not empty; an empty line adds nothing.
    std::string rest = trimmedLine(line);
    if (!rest.empty())
        chunks.push_back(std::move(rest));
}

} // namespace

std::vector<std::string> materialChunksOf(std::string_view markdown)
{
    std::vector<std::string> chunks;
    std::size_t from = 0;
    // The <= also reads the text after the last newline: find gives npos there, which min turns
    // into the end. Each line is cleaned and cut on its own, so a chunk never spans lines.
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
    // Only ASCII letters and digits of the id are kept, capitals lowered, everything else dropped:
    // "AB-12" gives "§ab12".
    for (char c : meetingId) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            token += c;
        else if (c >= 'A' && c <= 'Z')
            token += static_cast<char>(c + 32);
    }
    return token;
}

namespace {

// sqlite3_value_text is called before sqlite3_value_bytes, so the count is that of the UTF-8 text;
// a NULL argument gives an empty view.
std::string_view textArgument(sqlite3_value* value)
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

void searchTokensFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // The scope token always comes first; the space and body follow only when the text yields
    // tokens, so an empty text gives the scope token alone.
    std::string tokens = meetingScopeToken(textArgument(argv[0]));
    const std::string body = searchTokensOf(textArgument(argv[1]));
    if (!body.empty())
        tokens += ' ' + body;
    // SQLITE_TRANSIENT has SQLite copy the result before the local string is freed.
    sqlite3_result_text(context, tokens.data(), static_cast<int>(tokens.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerSearchFunctions(sqlite3* db)
{
    // SQLITE_DETERMINISTIC declares that equal arguments give equal results; the function takes
    // exactly two arguments.
    sqlite3_create_function(db, "cf_search_tokens", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            &searchTokensFunction, nullptr, nullptr);
}

} // namespace cfcore

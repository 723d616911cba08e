#pragma once

// The text of the full-text index. SQLCipher's SQLite has no tokenizer for
// Chinese, so text is turned into space-separated tokens before it reaches
// FTS4's simple tokenizer: Chinese (and other ideographic) runs as character
// bigrams plus single characters, Latin words and numbers lower-cased.
// A row also carries one token naming its meeting, which restricts a search
// to a set of meetings inside the index itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

struct sqlite3;

namespace cfcore {

// Index tokens of `text`, separated by single spaces.
std::string searchTokensOf(std::string_view text);

// The query terms of a question: the bigrams of each stretch of
// ideographs between its question words and function words (its single
// character when the stretch is one character long) and the Latin words
// other than question words, lower-cased, each once, in order of first
// appearance. A question of question words only is searched by them.
std::vector<std::string> searchTermsOf(std::string_view question);

// What a question asks about, for judging whether a passage answers it:
// the question's terms (as searchTermsOf gives them, at most `maxTerms`)
// and its content units, each an ideograph or a Latin word that is not a
// question word or function word ("什么时候", "谁", "由", "吗", "what"),
// grouped by the clause of the question it stands in. How a question is
// phrased (word order, function words, punctuation) changes none of the
// characters it asks a passage to cover.
class QuestionTerms final {
public:
    explicit QuestionTerms(std::string_view question, std::size_t maxTerms = 64);

    const std::vector<std::string>& terms() const { return m_terms; }
    // The best share, over the clauses, of a clause's units that a term
    // marked in `matched` (indexed as terms()) covers; 0 when nothing does.
    double coverage(const std::vector<bool>& matched) const;
    // The same for a passage's text.
    double coverageOf(std::string_view passage) const;

private:
    struct Unit {
        std::size_t clause;
        std::vector<std::size_t> terms;
    };
    std::vector<std::string> m_terms;
    std::vector<Unit> m_units;
    std::size_t m_clauses = 0;
};

// Counts in one pass over a text, without building its tokens, how often
// each of a question's terms is one of the text's index tokens (as
// searchTokensOf gives them) and how many index tokens the text has.
class TermCounter final {
public:
    explicit TermCounter(const std::vector<std::string>& terms);

    // `counts` gets one entry per term; answers the text's token count.
    std::size_t count(std::string_view text, std::vector<std::uint32_t>& counts) const;

private:
    bool mayStartTerm(char32_t cp) const
    {
        return cp >= kMarkedRange || (m_starts[cp / 64] >> (cp % 64)) & 1;
    }

    static constexpr char32_t kMarkedRange = 0x10000;
    std::unordered_map<std::uint64_t, std::size_t> m_ideographs;
    std::unordered_map<std::string, std::size_t> m_words;
    // The characters of the basic plane that begin an ideograph term: most
    // characters of a text begin none and need no lookup.
    std::vector<std::uint64_t> m_starts;
    std::size_t m_termCount = 0;
};

// The word and ideograph characters of `text`, lower-cased, words apart by
// one space: two passages that differ only in punctuation, marks and
// spacing compare equal.
std::string comparableText(std::string_view text);

// The chunks a reference material's Markdown is indexed in: its lines
// without their Markdown marks, a long line cut at its sentence ends.
std::vector<std::string> materialChunksOf(std::string_view markdown);

// The token that marks a row as one of `meetingId`; no text yields it.
std::string meetingScopeToken(std::string_view meetingId);

// Registers cf_search_tokens(meetingId, text) on the connection: the
// meeting's scope token followed by the index tokens of the text. The
// index triggers call it, so every connection that writes indexed tables
// needs it.
void registerSearchFunctions(sqlite3* db);

} // namespace cfcore

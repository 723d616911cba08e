#pragma once

// The text of the full-text index. SQLCipher's SQLite has no tokenizer for
// Chinese, so text is turned into space-separated tokens before it reaches
// FTS4's simple tokenizer: Chinese (and other ideographic) runs as character
// bigrams plus single characters, Latin words and numbers lower-cased.
// A row also carries one token naming its meeting, which restricts a search
// to a set of meetings inside the index itself.

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace cfcore {

// Index tokens of `text`, separated by single spaces.
std::string searchTokensOf(std::string_view text);

// The query terms of a question: the bigrams of each ideographic run (its
// single character when the run is one character long) and the Latin
// words, lower-cased, each once, in order of first appearance.
std::vector<std::string> searchTermsOf(std::string_view question);

// The token that marks a row as one of `meetingId`; no text yields it.
std::string meetingScopeToken(std::string_view meetingId);

// Registers cf_search_tokens(meetingId, text) on the connection: the
// meeting's scope token followed by the index tokens of the text. The
// index triggers call it, so every connection that writes indexed tables
// needs it.
void registerSearchFunctions(sqlite3* db);

} // namespace cfcore

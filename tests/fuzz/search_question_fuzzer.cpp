// Feeds arbitrary bytes as a question to the full-text search: the terms
// taken from it and the MATCH expression built of them must always be
// valid FTS4 syntax that no question can change (an error here would be a
// question reaching the index as syntax), and a passage holding the
// question's own words must be found by it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "chat/meeting_search.h"
#include "common/search_text.h"

namespace {

const char kMeetingId[] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

sqlite3* searchIndex()
{
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK
            || sqlite3_exec(opened, "CREATE VIRTUAL TABLE passages USING fts4(tokens);", nullptr, nullptr, nullptr)
                   != SQLITE_OK)
            std::abort();
        return opened;
    }();
    return db;
}

// Runs one statement with `text` bound to ?1; the first column of its
// first row, or -1 without a row. Statements are made per input: FTS4
// missed rows written while another statement on the table stayed
// prepared.
int run(const char* sql, const std::string& text, std::string* error = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(searchIndex(), sql, -1, &statement, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(statement);
    const int value = step == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        if (!error)
            std::abort();
        *error = sqlite3_errmsg(searchIndex());
    }
    sqlite3_finalize(statement);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string question(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> terms = cfcore::searchTermsOf(question);
    if (terms.empty())
        return 0;
    const std::string expression = cfcore::searchExpression({kMeetingId}, terms);

    run("INSERT INTO passages(tokens) VALUES (?1);",
        cfcore::meetingScopeToken(kMeetingId) + " " + cfcore::searchTokensOf(question));
    std::string error;
    const int found = run("SELECT count(*) FROM passages WHERE passages MATCH ?1;", expression, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "MATCH %s failed: %s\n", expression.c_str(), error.c_str());
        std::abort();
    }
    if (found != 1) {
        std::fprintf(stderr, "MATCH %s did not find its own question\n", expression.c_str());
        std::abort();
    }
    run("DELETE FROM passages;", {});
    return 0;
}

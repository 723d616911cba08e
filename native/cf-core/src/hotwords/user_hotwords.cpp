/*
 * Keeps the user's corrected words in user_hotwords and merges them into hotword lists.
 * addUserHotword inserts a word only when no row holds it yet. userHotwords reads the newest
 * kMaxUserHotwords, and withUserHotwords appends those not already present.
 */
#include "hotwords/user_hotwords.h"

#include <algorithm>
#include <unordered_set>


namespace cfcore {

bool addUserHotword(const Database& db, const std::string& meetingId, const std::string& word, std::int64_t nowMs)
{
    Statement known(db, "SELECT 1 FROM user_hotwords WHERE word = ?1;");
    known.bind(1, word);
    if (known.step())
        return false;
    Statement st(db, "INSERT INTO user_hotwords (word, meeting_id, created_at_ms) VALUES (?1, ?2, ?3);");
    st.bind(1, word).bind(2, meetingId).bind(3, nowMs).run();
    return true;
}

std::vector<std::string> userHotwords(const Database& db)
{
    // Words stored at the same millisecond are ordered by the word itself, so repeated reads
    // return the same list.
    Statement st(db, "SELECT word FROM user_hotwords ORDER BY created_at_ms DESC, word LIMIT ?1;");
    st.bind(1, static_cast<std::int64_t>(kMaxUserHotwords));
    std::vector<std::string> words;
    while (st.step())
        words.push_back(st.text(0));
    return words;
}

std::vector<Hotword> withUserHotwords(std::vector<Hotword> hotwords, const std::vector<std::string>& userWords)
{
    std::unordered_set<std::string> present;
    for (const Hotword& h : hotwords)
        present.insert(h.word);
    for (const std::string& word : userWords) {
        // insert().second is false both for words already in hotwords and for repeats within
        // userWords. For example, [KPI] with [Q3, KPI, Q3] gives [KPI, Q3].
        if (present.insert(word).second)
            hotwords.push_back({word, kUserHotwordWeight});
    }
    return hotwords;
}

} // namespace cfcore

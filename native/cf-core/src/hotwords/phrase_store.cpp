/*
 * Stores a phrase table as one phrase_tables row holding a fresh UUID v4 id, the meeting id, the
 * hotwords as hotwordsJson text and the creation time, then returns the id.
 */
#include "hotwords/phrase_store.h"

#include "common/uuid.h"
#include "store/meeting_store.h"

namespace cfcore {

std::string createPhraseTable(const Database& db, const std::string& meetingId, const std::vector<Hotword>& hotwords,
                              std::int64_t nowMs)
{
    const std::string id = newUuidV4();
    Statement st(db, "INSERT INTO phrase_tables (id, meeting_id, hotwords, created_at_ms) VALUES (?1, ?2, ?3, ?4);");
    st.bind(1, id).bind(2, meetingId).bind(3, hotwordsJson(hotwords)).bind(4, nowMs);
    st.run();
    return id;
}

} // namespace cfcore

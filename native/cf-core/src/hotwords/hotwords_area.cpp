/*
 * Serves a meeting's four hotword requests, each answered through the context's answerAfterWork
 * with its own kind of simulated work. Extraction checks the cloud-features switch and reads the
 * user's corrected words on the worker. It then hands copies of the call, text and words to a
 * detached thread, which extracts the hotwords and answers. Phrase creation adds the user's words
 * to the given hotwords and stores a new phrase table. Marking phrases done writes the phrase id
 * and hotwords onto the meeting's row, and a correction trims the word and stores it once.
 */
#include "hotwords/hotwords_area.h"

#include <string_view>
#include <thread>

#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "common/text_limits.h"
#include "hotwords/hotword_extraction.h"
#include "hotwords/phrase_store.h"
#include "hotwords/user_hotwords.h"
#include "settings/settings_store.h"
#include "store/meeting_store.h"

namespace cfcore {

namespace {

// Surrounding ASCII white space and ideographic spaces.
std::string trimmedWord(const std::string& word)
{
    // The ideographic space is three UTF-8 bytes, so it is matched as a whole prefix or suffix,
    // never byte by byte.
    constexpr std::string_view ideographicSpace = "\u3000";
    std::string_view rest(word);
    // Passes repeat until one removes nothing, so mixed runs of both kinds of blank are stripped;
    // an all-blank word ends empty.
    for (bool trimmed = true; trimmed && !rest.empty();) {
        trimmed = false;
        if (rest.starts_with(ideographicSpace)) {
            rest.remove_prefix(ideographicSpace.size());
            trimmed = true;
        } else if (rest.ends_with(ideographicSpace)) {
            rest.remove_suffix(ideographicSpace.size());
            trimmed = true;
        } else if (std::string_view(" \t\r\n\f\v").find(rest.front()) != std::string_view::npos) {
            rest.remove_prefix(1);
            trimmed = true;
        } else if (std::string_view(" \t\r\n\f\v").find(rest.back()) != std::string_view::npos) {
            rest.remove_suffix(1);
            trimmed = true;
        }
    }
    return std::string(rest);
}

} // namespace

void HotwordsArea::hotwordExtract(Call<std::vector<Hotword>> call, HotwordExtractArgs args)
{
    m_context.answerAfterWork("hotwordExtract", SimulatedWork::extraction, std::move(call),
                    [this, text = std::move(args.text)](Call<std::vector<Hotword>>& c) {
                        // The switch is read on every call, so turning cloud features off refuses
                        // later extractions at once.
                        if (!readSwitch(m_context.database(), kCloudFeaturesKey))
                            throw CoreError(CoreErrorCode::cloudDisabled, "云端功能已停用，可在「设置 → 云端功能」开启后使用");
                        // Read while still on the worker, so the detached thread works only on its
                        // own copies and never reaches the database.
                        const std::vector<std::string> corrected = userHotwords(m_context.database());
                        // Long materials take a while; the worker stays free for the live meeting.
                        std::thread([c, text, corrected]() mutable {
                            answerOrFail(c, [&](auto& extracted) {
                                // The user's words come after the extracted ones, and each is
                                // added only if absent, so the answer can hold up to 50 + 50 = 100
                                // words.
                                extracted.ok(withUserHotwords(extractHotwords(text), corrected));
                            });
                        }).detach();
                    });
}

void HotwordsArea::createPhrases(Call<PhrasesResponse> call, CreatePhrasesArgs args)
{
    m_context.answerAfterWork(
        "createPhrases", SimulatedWork::transition, std::move(call),
        [this, args = std::move(args)](Call<PhrasesResponse>& c) {
            requireMeetingId(args.meetingId);
            requireHotwordsWithinLimits(args.hotwords);
            Database& db = m_context.database();
            // Words the caller already sent keep the caller's weight, and only new user words get
            // kUserHotwordWeight. For example, [KPI:3] with user words [KPI, Q3] gives [KPI:3,
            // Q3:4].
            const std::vector<Hotword> hotwords = withUserHotwords(args.hotwords, userHotwords(db));
            // createPhraseTable does not look the meeting up, so a table is stored for any id that
            // passes requireMeetingId.
            c.ok(PhrasesResponse{createPhraseTable(db, args.meetingId, hotwords, m_context.nowMs()), true});
        });
}

void HotwordsArea::markPhrasesDone(Call<void> call, MarkPhrasesDoneArgs args)
{
    m_context.answerAfterWork("markPhrasesDone", SimulatedWork::read, std::move(call),
                    [this, args = std::move(args)](Call<void>& c) {
                        requireMeetingId(args.meetingId);
                        requireHotwordsWithinLimits(args.hotwords);
                        // A false result is answered as an unknown meeting. The hotwords are
                        // stored as given, without the user's words.
                        if (!setMeetingPhrases(m_context.database(), args.meetingId, args.phraseId, args.hotwords))
                            throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
                        c.ok();
                    });
}

void HotwordsArea::hotwordUserCorrect(Call<void> call, HotwordUserCorrectArgs args)
{
    m_context.answerAfterWork("hotwordUserCorrect", SimulatedWork::read, std::move(call),
                    [this, args = std::move(args)](Call<void>& c) {
                        Database& db = m_context.database();
                        requireMeetingId(args.meetingId);
                        // The limit is checked before trimming, so surrounding blanks count
                        // against kMaxHotwordCodePoints.
                        requireWithinLimit(args.word, kMaxHotwordCodePoints, hotwordTooLongMessage());
                        const std::string word = trimmedWord(args.word);
                        if (word.empty())
                            throw CoreError(CoreErrorCode::badRequest, "热词不能为空");
                        if (!findMeeting(db, args.meetingId))
                            throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
                        // The result is ignored: a word already stored answers ok and keeps its
                        // first meeting and time.
                        addUserHotword(db, args.meetingId, word, m_context.nowMs());
                        c.ok();
                    });
}

} // namespace cfcore

// The hotwords area through the core: extraction only while cloud features
// are on, phrase tables, and the hotwords kept on the meeting's row.

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;
using test::Reply;

class HotwordsHandlersTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The speed factor shortens scheduled waits. With 100, a 1.5 s wait becomes 15 ms.
        Scheduler::instance().setSpeedFactor(100);
        // An empty result fails the whole suite before any test runs.
        ASSERT_FALSE(test::openFreshCore("hotwords").empty());
    }
};

Reply extract(const std::string& text)
{
    return call<std::vector<Hotword>>([&](Core& core, Call<std::vector<Hotword>> c) {
        core.hotwords.hotwordExtract(std::move(c), {0, text, true});
    });
}

void setCloud(bool enabled)
{
    call<void>([&](Core& core, Call<void> c) { core.settings.setCloudFeaturesEnabled(std::move(c), {0, enabled}); });
}

Reply createPhrases(const std::vector<Hotword>& hotwords, const std::string& meetingId)
{
    return call<PhrasesResponse>([&](Core& core, Call<PhrasesResponse> c) {
        core.hotwords.createPhrases(std::move(c), {0, hotwords, meetingId});
    });
}

// The hotwords are optional, so a caller can mark a table done without replacing the meeting's
// list.
Reply markDone(const std::string& meetingId, const std::string& phraseId, std::optional<std::vector<Hotword>> hotwords)
{
    return call<void>([&](Core& core, Call<void> c) {
        core.hotwords.markPhrasesDone(std::move(c), {0, meetingId, phraseId, std::move(hotwords)});
    });
}

// Goes through the listing handler, so the row is checked as callers see it rather than as stored.
std::optional<Meeting> meetingOf(const std::string& id)
{
    const auto listed = call<std::vector<Meeting>>([](Core& core, Call<std::vector<Meeting>> c) {
                            core.meetings.listMeetings(std::move(c), {});
                        }).value<std::vector<Meeting>>();
    for (const Meeting& m : listed) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

TEST_F(HotwordsHandlersTest, ExtractionNeedsTheCloudFeatures)
{
    const std::string text = "灰度发布的时间，灰度发布的范围，KPI";
    setCloud(false);
    // The refusal carries both a code and the user-facing message, and both are compared exactly.
    EXPECT_EQ(extract(text).error(), (std::pair<std::string, std::string>{
                                         "CLOUD_DISABLED", "云端功能已停用，可在「设置 → 云端功能」开启后使用"}));
    setCloud(true);
    EXPECT_EQ(extract(text).value<std::vector<Hotword>>(), (std::vector<Hotword>{{"灰度发布", 3}, {"KPI", 2}}));
    // The injected fault covers only the next hotwordExtract call and makes it fail with the given
    // code. Cloud is then switched off so later tests start from the default.
    test::onWorker([] { Core::instance().context.injectedFaults().failNext("hotwordExtract", 1, "LLM_UPSTREAM_FAIL"); });
    EXPECT_EQ(extract(text).error().first, "LLM_UPSTREAM_FAIL");
    setCloud(false);
}

TEST_F(HotwordsHandlersTest, PhraseTablesKeepEveryWordAndTheMeetingKeepsItsHotwords)
{
    const std::string id = newUuidV4();
    // The word 张三 appears twice with different weights. The table keeps both entries rather than
    // merging them.
    const std::vector<Hotword> words{{"张三", 3}, {"张三", 4}, {"KPI", 4}};
    const PhrasesResponse first = createPhrases(words, id).value<PhrasesResponse>();
    const PhrasesResponse second = createPhrases(words, id).value<PhrasesResponse>();
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(isUuidV4(first.phraseId));
    // Each call makes a new table even for the same words and meeting.
    EXPECT_NE(first.phraseId, second.phraseId);
    test::onWorker([&] {
        Statement st(Core::instance().context.database(),
                     "SELECT hotwords, meeting_id FROM phrase_tables WHERE id = ?1;");
        st.bind(1, first.phraseId);
        ASSERT_TRUE(st.step());
        // The stored JSON lists the entries in input order, with each object's keys in the order
        // weight, then word.
        EXPECT_EQ(st.text(0), R"([{"weight":3,"word":"张三"},{"weight":4,"word":"张三"},{"weight":4,"word":"KPI"}])")
            << "duplicates are kept";
        EXPECT_EQ(st.text(1), id);
    });
    // The meeting id must be a UUID. It does not have to name an existing meeting, since `id`
    // above had no row.
    EXPECT_EQ(createPhrases(words, "not-an-id").error().first, "BAD_REQUEST");

    // Marking a table done needs the meeting row, unlike creating the table.
    EXPECT_EQ(markDone(id, first.phraseId, words).error().first, "BAD_REQUEST") << "no such meeting yet";
    const std::string draft =
        call<std::string>([](Core& core, Call<std::string> c) {
            core.meetings.meetingSaveDraft(std::move(c), {0, std::nullopt, "导入", std::nullopt, std::nullopt, {}});
        }).value<std::string>();
    ASSERT_EQ(markDone(draft, first.phraseId, words).action(), 0);
    EXPECT_EQ(meetingOf(draft)->phraseId, first.phraseId);
    EXPECT_EQ(meetingOf(draft)->hotwords, words);
    // An empty phrase id clears the meeting's phrase id to absent, and the empty list replaces the
    // stored hotwords.
    ASSERT_EQ(markDone(draft, "", std::vector<Hotword>{}).action(), 0);
    EXPECT_EQ(meetingOf(draft)->phraseId, std::nullopt) << "no phrase table was made";
    EXPECT_EQ(meetingOf(draft)->hotwords, std::vector<Hotword>{});

    // Deleting the meeting takes its phrase tables along.
    createPhrases(words, draft);
    call<void>([&](Core& core, Call<void> c) { core.meetings.deleteMeeting(std::move(c), {0, draft}); });
    test::onWorker([&] {
        Statement st(Core::instance().context.database(), "SELECT count(*) FROM phrase_tables WHERE meeting_id = ?1;");
        st.bind(1, draft).step();
        EXPECT_EQ(st.integer(0), 0);
    });
}

Reply correct(const std::string& meetingId, const std::string& word)
{
    return call<void>([&](Core& core, Call<void> c) { core.hotwords.hotwordUserCorrect(std::move(c), {0, meetingId, word}); });
}

TEST_F(HotwordsHandlersTest, ACorrectedWordIsStoredOnceAndJoinsLaterHotwords)
{
    const std::string draft =
        call<std::string>([](Core& core, Call<std::string> c) {
            core.meetings.meetingSaveDraft(std::move(c), {0, std::nullopt, "复盘", std::nullopt, std::nullopt, {}});
        }).value<std::string>();

    // Surrounding spaces are trimmed before the word is stored. Repeating the same word, trimmed
    // or not, leaves one row.
    ASSERT_EQ(correct(draft, " 飞书 ").action(), 0);
    ASSERT_EQ(correct(draft, "飞书").action(), 0) << "a second correction is accepted";
    ASSERT_EQ(correct(draft, "灰度发布").action(), 0) << "already an extracted word";
    // An ideographic space alone trims to nothing and is refused.
    EXPECT_EQ(correct(draft, " \u3000").error().first, "BAD_REQUEST");
    // A well-formed id with no meeting behind it gets a message of its own. A malformed id is
    // refused with the same code.
    EXPECT_EQ(correct(newUuidV4(), "飞书").error(), (std::pair<std::string, std::string>{"BAD_REQUEST", "会议不存在"}));
    EXPECT_EQ(correct("bad", "飞书").error().first, "BAD_REQUEST");
    test::onWorker([] {
        Statement st(Core::instance().context.database(), "SELECT word FROM user_hotwords ORDER BY word;");
        std::vector<std::string> words;
        while (st.step())
            words.push_back(st.text(0));
        EXPECT_EQ(words, (std::vector<std::string>{"灰度发布", "飞书"})) << "trimmed, once each";
    });

    setCloud(true);
    const auto extracted = extract("灰度发布的时间，灰度发布的范围，KPI").value<std::vector<Hotword>>();
    setCloud(false);
    // The user's word is added after the extracted terms with weight 4. 灰度发布, already extracted,
    // keeps its extracted weight and is not listed twice.
    EXPECT_EQ(extracted, (std::vector<Hotword>{{"灰度发布", 3}, {"KPI", 2}, {"飞书", 4}}));

    const std::string later = newUuidV4();
    // A later table for another meeting starts with the words it was given and also carries the
    // user's corrected word.
    const PhrasesResponse table = createPhrases({{"张三", 3}}, later).value<PhrasesResponse>();
    test::onWorker([&] {
        Statement st(Core::instance().context.database(), "SELECT hotwords FROM phrase_tables WHERE id = ?1;");
        st.bind(1, table.phraseId);
        ASSERT_TRUE(st.step());
        EXPECT_THAT(st.text(0), testing::HasSubstr(R"({"weight":4,"word":"飞书"})"));
        EXPECT_THAT(st.text(0), testing::StartsWith(R"([{"weight":3,"word":"张三"})"));
    });

    // Clears the corrected words so later tests' extractions and tables do not include them.
    test::onWorker([] { Core::instance().context.database().exec("DELETE FROM user_hotwords;"); });
}

} // namespace
} // namespace cfcore

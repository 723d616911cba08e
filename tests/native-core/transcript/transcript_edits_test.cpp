// Changing a stored transcript through the core: one segment, a replace-all
// with its count and previous texts, putting the texts back, stars and
// speaker labels; each only within the meeting it names, and refused when
// what it names does not exist.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "store/transcript_store.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;
using test::Reply;

class TranscriptEditsTest : public testing::Test {
protected:
    // Runs once for the whole suite, so every test shares one core and the meetings the earlier
    // tests made.
    static void SetUpTestSuite()
    {
        Scheduler::instance().setSpeedFactor(100);
        // An empty result from openFreshCore fails the suite's setup.
        ASSERT_FALSE(test::openFreshCore("transcript-edits").empty());
    }

    // A stored meeting with one final per text, ids "s0", "s1", ...
    static std::string meetingWith(const std::vector<std::string>& texts)
    {
        // Saves a draft meeting titled "评审" through the core and takes its id from the reply.
        const std::string id =
            call<std::string>([](Core& core, Call<std::string> c) {
                core.meetings.meetingSaveDraft(std::move(c), {0, std::nullopt, "评审", std::nullopt, std::nullopt, {}});
            }).value<std::string>();
        // The segments are written straight into the database on the worker, not through an edit
        // call. Row i gets i*1000 and i*1000+900 as its times, so s0, s1, ... follow one another.
        test::onWorker([&] {
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const auto at = static_cast<std::int64_t>(i) * 1000;
                insertFinalSegment(Core::instance().context.database(),
                                   {"s" + std::to_string(i), id, 0, texts[i], at, at + 900, SegmentSource::final_, at});
            }
        });
        return id;
    }

    static std::vector<std::string> textsOf(const std::string& meetingId)
    {
        // Reads back through the core the final segments of one meeting, in the order the call
        // returns them.
        const auto segments = call<std::vector<TranscriptSegment>>([&](Core& core, Call<std::vector<TranscriptSegment>> c) {
                                  core.transcript.getFinalSegments(std::move(c), {0, meetingId});
                              }).value<std::vector<TranscriptSegment>>();
        std::vector<std::string> texts;
        for (const TranscriptSegment& s : segments)
            texts.push_back(s.text);
        return texts;
    }

    // Each helper returns the whole Reply, so a test can check either its value or its error pair.
    static Reply replaceAll(const std::string& meetingId, const std::string& find, const std::string& replacement)
    {
        return call<ReplaceAllResult>([&](Core& core, Call<ReplaceAllResult> c) {
            core.transcript.transcriptReplaceAll(std::move(c), {0, meetingId, find, replacement});
        });
    }

    static Reply restore(const std::string& meetingId, const std::vector<SegmentTextOriginal>& originals)
    {
        return call<std::uint32_t>([&](Core& core, Call<std::uint32_t> c) {
            core.transcript.transcriptRestoreSegments(std::move(c), {0, meetingId, originals});
        });
    }

    static Reply update(const std::string& meetingId, const std::string& segmentId, const std::string& text)
    {
        return call<std::uint32_t>([&](Core& core, Call<std::uint32_t> c) {
            core.transcript.transcriptUpdateSegment(std::move(c), {0, meetingId, segmentId, text});
        });
    }

    static Reply label(const std::string& meetingId, std::optional<std::string> text, std::uint32_t speakerId = 0)
    {
        return call<void>([&](Core& core, Call<void> c) {
            core.transcript.speakerLabel(std::move(c), {0, meetingId, speakerId, std::move(text)});
        });
    }

    static Reply star(const std::string& meetingId, const std::string& segmentId)
    {
        return call<void>([&](Core& core, Call<void> c) {
            core.transcript.setSegmentKeyed(std::move(c), {0, meetingId, segmentId, true});
        });
    }

    static std::optional<std::string> labelOf(const std::string& meetingId)
    {
        using Speakers = std::vector<Speaker>;
        const auto speakers = call<Speakers>([&](Core& core, Call<Speakers> c) {
                                  core.transcript.getSpeakers(std::move(c), {0, meetingId});
                              }).value<Speakers>();
        // The label of the first speaker the call returns, or nullopt when there is none.
        return speakers.empty() ? std::nullopt : speakers.front().label;
    }
};

struct ReplaceCase {
    const char* name;
    std::vector<std::string> texts;
    std::string find;
    std::string replacement;
    std::uint32_t count;
    std::vector<std::string> after;
};

void PrintTo(const ReplaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class TranscriptReplaceTest : public TranscriptEditsTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(TranscriptReplaceTest, CountsAndReplacesEveryOccurrenceWithoutOverlap)
{
    const ReplaceCase& c = GetParam();
    const std::string id = meetingWith(c.texts);

    const ReplaceAllResult result = replaceAll(id, c.find, c.replacement).value<ReplaceAllResult>();

    // Matches are counted without overlap. "aaaa" holds two matches of "aa" and "aaa" holds one,
    // giving 3 and the texts "xx" and "xa".
    EXPECT_EQ(result.replacedCount, c.count);
    EXPECT_EQ(textsOf(id), c.after);
    // Only segments whose text changed are expected, each with its id and its text from before.
    std::vector<SegmentTextOriginal> expected;
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
        if (c.texts[i] != c.after[i])
            expected.push_back({"s" + std::to_string(i), c.texts[i]});
    }
    EXPECT_EQ(result.previousTexts, expected) << "the changed segments in transcript order, as they were";
}

// "ReplacementHoldsTheFind" shows that inserted text is not searched again. "Spaces" counts each
// of the three spaces, including the two in a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptReplaceTest,
    testing::Values(
        ReplaceCase{"OccurrencesNotSegments", {"aaaa", "aaa", "b"}, "aa", "x", 3, {"xx", "xa", "b"}},
        ReplaceCase{"CaseSensitive", {"AI 和 ai", "Ai"}, "AI", "人工智能", 1, {"人工智能 和 ai", "Ai"}},
        ReplaceCase{"ChineseAndEmptyReplacement", {"灰度发布，灰度", "发布会"}, "灰度", "", 2, {"发布，", "发布会"}},
        ReplaceCase{"ReplacementHoldsTheFind", {"项目 项目"}, "项目", "项目组", 2, {"项目组 项目组"}},
        ReplaceCase{"NoMatch", {"你好"}, "再见", "x", 0, {"你好"}},
        ReplaceCase{"Spaces", {"a b  c"}, " ", "_", 3, {"a_b__c"}}),
    [](const testing::TestParamInfo<ReplaceCase>& row) { return row.param.name; });

TEST_F(TranscriptEditsTest, ReplaceAllRefusesAnEmptyFindAndStaysInItsMeeting)
{
    const std::string id = meetingWith({"季度目标", "目标"});
    const std::string other = meetingWith({"目标"});

    // An empty find is refused, as is a meeting id that is not a valid id.
    EXPECT_EQ(replaceAll(id, "", "x").error().first, "BAD_REQUEST");
    EXPECT_EQ(replaceAll("not-an-id", "目标", "x").error().first, "BAD_REQUEST");
    EXPECT_EQ(replaceAll(id, "目标", "指标").value<ReplaceAllResult>().replacedCount, 2u);
    // Only the two segments of its own meeting count, and the other meeting's "目标" stays.
    EXPECT_EQ(textsOf(other), std::vector<std::string>{"目标"}) << "another meeting is untouched";
}

TEST_F(TranscriptEditsTest, RestorePutsTheTextsBackWithinItsMeetingOnly)
{
    const std::string id = meetingWith({"甲方 甲方", "乙方", "甲方"});
    const std::string other = meetingWith({"甲方"});
    const ReplaceAllResult replaced = replaceAll(id, "甲方", "客户").value<ReplaceAllResult>();
    ASSERT_EQ(replaced.replacedCount, 3u);

    // previousTexts holds s0 and s2. The whole restore is refused because the other meeting has no
    // s2.
    EXPECT_EQ(restore(other, replaced.previousTexts).error().first, "BAD_REQUEST")
        << "the other meeting has an s0 but no s2";
    EXPECT_EQ(textsOf(other), std::vector<std::string>{"甲方"}) << "not even its s0 was written";
    EXPECT_EQ(textsOf(id), (std::vector<std::string>{"客户 客户", "乙方", "客户"}));

    // The count is of restored segments: s0 and s2, not s1, which never changed.
    EXPECT_EQ(restore(id, replaced.previousTexts).value<std::uint32_t>(), 2u);
    EXPECT_EQ(textsOf(id), (std::vector<std::string>{"甲方 甲方", "乙方", "甲方"}));
}

TEST_F(TranscriptEditsTest, RestoreIsOneTransaction)
{
    const std::string id = meetingWith({"一", "二"});
    // Fails the second write, after the first went through.
    test::onWorker([] {
        // The temporary trigger aborts any update that sets the text to 'boom'. s0 is written
        // first and s1 then fails, which is reported as INTERNAL_ERROR.
        Core::instance().context.database().exec(
            "CREATE TEMP TRIGGER refuse_boom BEFORE UPDATE ON transcript_segments WHEN NEW.text = 'boom'"
            " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    });
    EXPECT_EQ(restore(id, {{"s0", "甲"}, {"s1", "boom"}}).error().first, "INTERNAL_ERROR");
    // Dropped right after the call and before any check, so the later tests on the shared core are
    // unaffected.
    test::onWorker([] { Core::instance().context.database().exec("DROP TRIGGER refuse_boom;"); });
    EXPECT_EQ(textsOf(id), (std::vector<std::string>{"一", "二"})) << "the first write was rolled back";
}

TEST_F(TranscriptEditsTest, UpdateChangesOneSegmentOfItsMeeting)
{
    const std::string id = meetingWith({"原文", "第二段"});
    const std::string other = meetingWith({"别的会"});

    // The count is of the matched segment, so writing the same text again still gives 1.
    EXPECT_EQ(update(id, "s0", "改过").value<std::uint32_t>(), 1u);
    EXPECT_EQ(update(id, "s0", "改过").value<std::uint32_t>(), 1u) << "the same text again is still that segment";
    EXPECT_EQ(update(other, "s1", "越界").error().first, "BAD_REQUEST") << "s1 is not the other meeting's";
    EXPECT_EQ(update("bad", "s0", "x").error().first, "BAD_REQUEST");
    EXPECT_EQ(textsOf(id), (std::vector<std::string>{"改过", "第二段"}));
    EXPECT_EQ(textsOf(other), std::vector<std::string>{"别的会"});
}

// An edit of a meeting, segment or speaker that does not exist would
// otherwise answer success while changing nothing, or make up a speaker.
TEST_F(TranscriptEditsTest, AnEditOfWhatDoesNotExistIsRefusedAndChangesNothing)
{
    const std::string id = meetingWith({"原文", "第二段"});
    // A well-formed id that names no meeting. It passes the format check that "not-an-id" fails
    // and reaches the existence check.
    const std::string absent = newUuidV4();
    struct Case {
        const char* name;
        std::function<Reply()> edit;
        const char* message;
    };
    // Only speaker 0 exists, since meetingWith stores every segment under it. "0" is not a segment
    // id, while "s0" is. 4,000,000,000 still fits the 32-bit speaker id.
    const std::vector<Case> cases = {
        {"UnknownSegment", [&] { return update(id, "s9", "x"); }, "转写片段不存在"},
        {"SegmentZero", [&] { return update(id, "0", "x"); }, "转写片段不存在"},
        {"SegmentInNoMeeting", [&] { return update(absent, "s0", "x"); }, "会议不存在"},
        {"StarOfUnknownSegment", [&] { return star(id, "0"); }, "转写片段不存在"},
        {"StarInNoMeeting", [&] { return star(absent, "s0"); }, "会议不存在"},
        {"LabelBeyondEverySpeaker", [&] { return label(id, "王总", 4'000'000'000u); }, "发言人不存在"},
        {"LabelOfASpeakerNotInTheMeeting", [&] { return label(id, "王总", 3); }, "发言人不存在"},
        {"ClearingASpeakerNotInTheMeeting", [&] { return label(id, std::nullopt, 3); }, "发言人不存在"},
        {"LabelInNoMeeting", [&] { return label(absent, "王总"); }, "会议不存在"},
        {"ReplaceInNoMeeting", [&] { return replaceAll(absent, "原文", "x"); }, "会议不存在"},
        {"RestoreOfAnUnknownSegment",
         [&] {
             return restore(id, {{"s0", "甲"}, {"s9", "乙"}});
         },
         "转写片段不存在"},
        {"RestoreInNoMeeting",
         [&] {
             return restore(absent, {{"s0", "甲"}});
         },
         "会议不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the code and the message must match for each case.
        EXPECT_EQ(c.edit().error(), (std::pair<std::string, std::string>{"BAD_REQUEST", c.message}));
    }
    EXPECT_EQ(textsOf(id), (std::vector<std::string>{"原文", "第二段"}));
    using Speakers = std::vector<Speaker>;
    // Speaker 0 is still the only speaker and still has no label.
    EXPECT_EQ(call<Speakers>([&](Core& core, Call<Speakers> c) {
                  core.transcript.getSpeakers(std::move(c), {0, id});
              }).value<Speakers>(),
              (Speakers{{0, id, std::nullopt}}))
        << "no speaker was made up";
    using Keys = std::vector<KeySegment>;
    // The refused stars left no key segments behind.
    EXPECT_TRUE(call<Keys>([&](Core& core, Call<Keys> c) {
                    core.transcript.getKeySegments(std::move(c), {0, id});
                })
                    .value<Keys>()
                    .empty());
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Each stored text is held to its limit before anything is written, so an
// edit that would make one text huge is refused at once with a message for
// the user and leaves the transcript as it was.
TEST_F(TranscriptEditsTest, AnEditBeyondTheSegmentLimitIsRefusedAndChangesNothing)
{
    const std::string id = meetingWith({"原文", "第二段"});
    // The limit counts code points, not bytes: "字" is 3 bytes in UTF-8, so this text is three
    // times the limit in bytes.
    const std::string atLimit = repeated("字", kMaxSegmentTextCodePoints);

    EXPECT_EQ(update(id, "s0", atLimit).value<std::uint32_t>(), 1u) << "the limit itself is accepted";
    // One code point over the limit is refused with a message for the user.
    const auto refused = update(id, "s1", atLimit + "a").error();
    EXPECT_EQ(refused.first, "CONTENT_TOO_LONG");
    EXPECT_EQ(refused.second, "一段转写不能超过 5000 字，请分段后再保存");
    // 20 << 20 is 20,971,520 one-byte characters.
    EXPECT_EQ(update(id, "s1", repeated("a", 20 << 20)).error().first, "CONTENT_TOO_LONG");
    // Restore is held to the same limit as update.
    EXPECT_EQ(restore(id, {{"s1", atLimit + "字"}}).error().first, "CONTENT_TOO_LONG");
    // Only the accepted update to s0 took effect.
    EXPECT_EQ(textsOf(id), (std::vector<std::string>{atLimit, "第二段"}));
}

struct GrowthCase {
    const char* name;
    std::vector<std::string> texts;
    std::string find;
    std::string replacement;
};

void PrintTo(const GrowthCase& c, std::ostream* out)
{
    *out << c.name;
}

class TranscriptReplaceLimitTest : public TranscriptEditsTest, public testing::WithParamInterface<GrowthCase> {};

TEST_P(TranscriptReplaceLimitTest, AReplaceAllThatWouldOverrunALimitIsRefusedBeforeAnyWrite)
{
    const GrowthCase& c = GetParam();
    const std::string id = meetingWith(c.texts);

    const auto refused = replaceAll(id, c.find, c.replacement).error();

    EXPECT_EQ(refused.first, "CONTENT_TOO_LONG");
    // Only the "AFindLongerThanASegment" case has a find over the limit. Its message names the
    // find, while the others name the grown segment.
    EXPECT_THAT(refused.second,
                testing::StartsWith(c.find.size() > kMaxSegmentTextCodePoints ? "查找内容不能超过 5000 字"
                                                                              : "替换后有段落超过 5000 字"));
    // Every segment stays as it was stored, even those that the refused replace would have left
    // within the limit.
    EXPECT_EQ(textsOf(id), c.texts);
}

// In "AtTheLimitPlusOne" the 4,999 characters plus "x" make 5,000, and "yz" in place of "x" makes
// 5,001.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptReplaceLimitTest,
    testing::Values(
        // 51 matches of one code point each becoming 100: 5,100 code points.
        GrowthCase{"OneSegmentGrowsPastItsLimit", {"短句", repeated("的", 51)}, "的", repeated("很", 100)},
        GrowthCase{"AtTheLimitPlusOne", {repeated("字", kMaxSegmentTextCodePoints - 1) + "x"}, "x", "yz"},
        // 300 segments each growing to 4,000: within each, 1.2 million in all.
        GrowthCase{"TheWholeResultPastItsLimit", std::vector<std::string>(300, repeated("的", 40)), "的",
                   repeated("很", 100)},
        GrowthCase{"AReplacementLongerThanASegment", {"的"}, "的", repeated("很", kMaxSegmentTextCodePoints + 1)},
        GrowthCase{"AFindLongerThanASegment", {"的"}, repeated("的", kMaxSegmentTextCodePoints + 1), ""}),
    [](const testing::TestParamInfo<GrowthCase>& row) { return row.param.name; });

TEST_F(TranscriptEditsTest, AReplaceAllThatShrinksOrReachesTheLimitExactlyGoesThrough)
{
    // s0 holds exactly the limit with one "x". s1 holds 50 matches of "的".
    const std::string id = meetingWith({repeated("字", kMaxSegmentTextCodePoints - 1) + "x", repeated("的", 50)});

    EXPECT_EQ(replaceAll(id, "x", "y").value<ReplaceAllResult>().replacedCount, 1u);
    // 50 matches of 100 code points each make exactly 5,000 code points, the limit, which is
    // accepted.
    EXPECT_EQ(replaceAll(id, "的", repeated("很", 100)).value<ReplaceAllResult>().replacedCount, 50u);
    EXPECT_EQ(textsOf(id)[1], repeated("很", kMaxSegmentTextCodePoints));
    // The 5,000 "很" hold 2,500 non-overlapping pairs, so s1 is left empty. s0 has no "很".
    EXPECT_EQ(replaceAll(id, "很很", "").value<ReplaceAllResult>().replacedCount, 2'500u);
}

TEST_F(TranscriptEditsTest, ASpeakerLabelBeyondItsLimitIsRefused)
{
    const std::string id = meetingWith({"大家好"});
    // Labels are counted in code points; the refusal message gives the limit as 50.
    const std::string atLimit = repeated("王", kMaxSpeakerLabelCodePoints);

    // A label of exactly the limit goes through.
    EXPECT_EQ(label(id, atLimit).action(), 0);
    const auto refused = label(id, atLimit + "总").error();
    EXPECT_EQ(refused.first, "CONTENT_TOO_LONG");
    EXPECT_EQ(refused.second, "发言人称呼不能超过 50 字");
    // 1 << 20 is 1,048,576 one-byte characters.
    EXPECT_EQ(label(id, repeated("a", 1 << 20)).error().first, "CONTENT_TOO_LONG");
    // The refused labels did not replace the accepted one.
    EXPECT_EQ(labelOf(id), atLimit);
    EXPECT_EQ(label(id, std::nullopt).action(), 0) << "clearing is never refused";
}

} // namespace
} // namespace cfcore

// The live transcript: drafts and finals merged by segment id, stars, and
// the time and speaker texts.

#include "core/transcript/transcript_controller.h"

#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHash>

namespace cf {
namespace {

// A draft update for the given segment, ending 500 ms after its start.
TranscriptUpdate draft(const QString& id, const QString& text, int speaker = 0, std::int64_t start = 0)
{
    return {TranscriptKind::draft, id, speaker, text, start, start + 500};
}

// A final update, ending 900 ms after its start, so a final line can be told apart from a draft
// line by its end time.
TranscriptUpdate finalOf(const QString& id, const QString& text, int speaker = 0, std::int64_t start = 0)
{
    return {TranscriptKind::final_, id, speaker, text, start, start + 900};
}

// Builds an expected view line; the default length of 900 matches finalOf, and draft lines pass
// 500 explicitly.
LiveTranscriptSegment line(const QString& id, const QString& text, bool justReplaced, bool isKey = false,
                           int speaker = 0, std::int64_t start = 0, std::int64_t length = 900)
{
    return {id, speaker, text, start, start + length, justReplaced, isKey};
}

// A segment as loaded from storage; test LoadFinalsReplacesTheFinalsAndKeepsDraftsAndStars shows
// it arriving in the view with speaker 1, times 100 to 200, and justReplaced false.
TranscriptSegment stored(const QString& id, const QString& text)
{
    return {id, QStringLiteral("m1"), 1, text, 100, 200, SegmentSource::final_, 0};
}

QStringList idsOf(const QList<LiveTranscriptSegment>& lines)
{
    QStringList ids;
    for (const LiveTranscriptSegment& segment : lines)
        ids.append(segment.segmentId);
    return ids;
}

// Each test starts from a freshly built controller, so its state begins as the default
// TranscriptViewState.
class TranscriptControllerTest : public testing::Test {
protected:
    const TranscriptViewState& state() const { return m_controller.state(); }
    // Copies the finals into a QList so they can be compared with expected lists.
    QList<LiveTranscriptSegment> finals() const { return state().finals.toList(); }

    TranscriptController m_controller;
};

TEST_F(TranscriptControllerTest, ADraftReplacesTheSameSegmentsDraftInPlace)
{
    m_controller.applyDraft(draft(QStringLiteral("a"), QStringLiteral("大")));
    m_controller.applyDraft(draft(QStringLiteral("b"), QStringLiteral("我")));
    m_controller.applyDraft(draft(QStringLiteral("a"), QStringLiteral("大家")));

    // Segment a keeps first place although it was updated last, because a repeated draft replaces
    // its old entry rather than being appended.
    EXPECT_EQ(state().drafts,
              (QList<LiveTranscriptSegment>{line(QStringLiteral("a"), QStringLiteral("大家"), false, false, 0, 0, 500),
                                            line(QStringLiteral("b"), QStringLiteral("我"), false, false, 0, 0, 500)}));
    EXPECT_TRUE(state().finals.isEmpty());
}

TEST_F(TranscriptControllerTest, AFinalRemovesItsDraftAndAppends)
{
    m_controller.applyDraft(draft(QStringLiteral("a"), QStringLiteral("大")));
    m_controller.applyDraft(draft(QStringLiteral("b"), QStringLiteral("我")));
    m_controller.applyFinal(finalOf(QStringLiteral("x"), QStringLiteral("开始")));
    m_controller.applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("大家好")));

    EXPECT_EQ(idsOf(state().drafts), QStringList{QStringLiteral("b")});
    // Finals go in arrival order, not the order of their drafts: x arrived first, so it stays
    // ahead of a. Both are marked justReplaced.
    EXPECT_EQ(finals(), (QList<LiveTranscriptSegment>{line(QStringLiteral("x"), QStringLiteral("开始"), true),
                                                      line(QStringLiteral("a"), QStringLiteral("大家好"), true)}));
}

TEST_F(TranscriptControllerTest, ASecondFinalReplacesTheFirstInPlace)
{
    m_controller.applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("一")));
    m_controller.applyFinal(finalOf(QStringLiteral("b"), QStringLiteral("二")));
    // An empty star load between the finals must leave the id lookup as it was, so a's new final
    // still lands at index 0.
    m_controller.loadKeyed({});
    m_controller.applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("一改"), 2));

    EXPECT_EQ(finals(), (QList<LiveTranscriptSegment>{line(QStringLiteral("a"), QStringLiteral("一改"), true, false, 2),
                                                      line(QStringLiteral("b"), QStringLiteral("二"), true)}));
}

TEST_F(TranscriptControllerTest, ALateDraftAfterItsFinalIsIgnored)
{
    m_controller.applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("大家好")));
    // The whole state is captured so the check below proves the late draft changed nothing,
    // including the shared lists.
    const TranscriptViewState before = state();

    m_controller.applyDraft(draft(QStringLiteral("a"), QStringLiteral("大家")));

    EXPECT_EQ(state(), before);
    EXPECT_TRUE(state().drafts.isEmpty());
}

TEST_F(TranscriptControllerTest, ALateDraftAfterLoadedFinalsIsIgnored)
{
    // Loaded finals count as finals for this rule, so a draft for s1 is dropped.
    m_controller.loadFinals({stored(QStringLiteral("s1"), QStringLiteral("旧"))});
    m_controller.applyDraft(draft(QStringLiteral("s1"), QStringLiteral("旧的")));
    EXPECT_TRUE(state().drafts.isEmpty());
}

TEST_F(TranscriptControllerTest, StarredSegmentsArriveStarred)
{
    // A star may arrive before its segment; it is kept among keyedIds and applied when the final
    // comes.
    m_controller.loadKeyed({QStringLiteral("later")});
    EXPECT_TRUE(state().finals.isEmpty());
    EXPECT_TRUE(state().keyedIds.contains(QStringLiteral("later")));

    m_controller.applyFinal(finalOf(QStringLiteral("later"), QStringLiteral("决定")));

    EXPECT_TRUE(state().finals.at(0).isKey);
}

TEST_F(TranscriptControllerTest, LoadFinalsReplacesTheFinalsAndKeepsDraftsAndStars)
{
    m_controller.applyFinal(finalOf(QStringLiteral("live"), QStringLiteral("现场")));
    m_controller.applyDraft(draft(QStringLiteral("d"), QStringLiteral("草")));
    m_controller.setKeyed(QStringLiteral("s2"), true);

    m_controller.loadFinals({stored(QStringLiteral("s2"), QStringLiteral("二")), stored(QStringLiteral("s1"), QStringLiteral("一"))});

    // The star set earlier on s2 is applied to the loaded line, and the loaded order s2 then s1 is
    // kept as given.
    EXPECT_EQ(finals(), (QList<LiveTranscriptSegment>{{QStringLiteral("s2"), 1, QStringLiteral("二"), 100, 200, false, true},
                                                      {QStringLiteral("s1"), 1, QStringLiteral("一"), 100, 200, false, false}}));
    EXPECT_EQ(idsOf(state().drafts), QStringList{QStringLiteral("d")});

    // The index follows the loaded order: a final for s1 replaces it in place.
    m_controller.applyFinal(finalOf(QStringLiteral("s1"), QStringLiteral("一改")));
    EXPECT_EQ(idsOf(finals()), (QStringList{QStringLiteral("s2"), QStringLiteral("s1")}));
    EXPECT_EQ(state().finals.at(1).text, QStringLiteral("一改"));

    m_controller.loadFinals({});
    EXPECT_TRUE(state().finals.isEmpty());
    EXPECT_EQ(idsOf(state().drafts), QStringList{QStringLiteral("d")});
}

TEST_F(TranscriptControllerTest, LoadFinalsDropsTheDraftsItFinishesAndKeepsFinalsThatArrivedDuringTheRequest)
{
    m_controller.applyFinal(finalOf(QStringLiteral("before"), QStringLiteral("请求前")));
    m_controller.applyDraft(draft(QStringLiteral("s2"), QStringLiteral("二草")));
    m_controller.applyDraft(draft(QStringLiteral("open"), QStringLiteral("未完")));
    // The ticket marks the moment the request was sent; finals that come in after it are the ones
    // loadFinals may keep.
    const TranscriptController::FinalsTicket ticket = m_controller.finalsTicket();
    // While the core answers: one final it already holds, one it does not.
    m_controller.applyFinal(finalOf(QStringLiteral("s1"), QStringLiteral("一现场")));
    m_controller.applyFinal(finalOf(QStringLiteral("during"), QStringLiteral("请求中")));

    // Result: the loaded finals come first in the core's order, followed by the kept later final
    // "during". "before" arrived before the ticket and is not in the load, so it is dropped. s1
    // arrived later, but the core also holds it, so it appears once.
    m_controller.loadFinals({stored(QStringLiteral("s1"), QStringLiteral("一")), stored(QStringLiteral("s2"), QStringLiteral("二"))},
                            ticket);

    EXPECT_EQ(idsOf(finals()), (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("during")}));
    EXPECT_EQ(finals().at(0).text, QStringLiteral("一")) << "the core's line wins";
    EXPECT_EQ(idsOf(state().drafts), QStringList{QStringLiteral("open")}) << "s2's draft would never go";

    // The kept line is indexed: its next final replaces it in place.
    m_controller.applyFinal(finalOf(QStringLiteral("during"), QStringLiteral("请求中改")));
    EXPECT_EQ(finals().size(), 3);
    EXPECT_EQ(finals().at(2).text, QStringLiteral("请求中改"));

    // After a reset nothing from before counts as having arrived.
    m_controller.reset();
    m_controller.loadFinals({}, ticket);
    EXPECT_TRUE(finals().isEmpty());
}

TEST_F(TranscriptControllerTest, LoadKeyedAddsStarsAndMarksOnlyTheFinalsItChanges)
{
    m_controller.applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("一")));
    m_controller.applyFinal(finalOf(QStringLiteral("b"), QStringLiteral("二")));
    m_controller.setKeyed(QStringLiteral("a"), true);

    // Stars are added to the ones already set rather than replacing them. "gone" has no final but
    // is still kept in case one arrives.
    m_controller.loadKeyed({QStringLiteral("b"), QStringLiteral("gone")});

    // The values come out in insertion order: a, then b, then gone.
    EXPECT_EQ(state().keyedIds.values(), (QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("gone")}));
    EXPECT_TRUE(state().finals.at(0).isKey);
    EXPECT_TRUE(state().finals.at(1).isKey);
}

TEST_F(TranscriptControllerTest, ToggleTwiceLeavesTheStarsAsBefore)
{
    m_controller.applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("一")));
    const TranscriptViewState before = state();

    // toggleKeyed returns the new star state: true after the first call, false after the second.
    EXPECT_TRUE(m_controller.toggleKeyed(QStringLiteral("a")));
    EXPECT_TRUE(state().finals.at(0).isKey);
    EXPECT_FALSE(m_controller.toggleKeyed(QStringLiteral("a")));

    // Removing the star restores a state equal to the one before, so it leaves no empty entry or
    // changed flag behind.
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(state().keyedIds.isEmpty());
}

TEST_F(TranscriptControllerTest, AnUpdateHandsTheListsItDoesNotChangeOnAsTheyAre)
{
    m_controller.applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("一")));
    const TranscriptViewState afterFinal = state();

    m_controller.applyDraft(draft(QStringLiteral("b"), QStringLiteral("二")));
    // A draft leaves the finals list as it was, so the new state shares its storage with the old
    // one instead of copying it.
    EXPECT_TRUE(state().finals.isSharedWith(afterFinal.finals));

    const TranscriptViewState afterDraft = state();
    m_controller.setKeyed(QStringLiteral("zzz"), true);
    EXPECT_TRUE(state().finals.isSharedWith(afterDraft.finals));
    EXPECT_TRUE(state().drafts.isSharedWith(afterDraft.drafts));

    // A final appended to the newest list leaves the older states as they were.
    m_controller.applyFinal(finalOf(QStringLiteral("c"), QStringLiteral("三")));
    EXPECT_EQ(afterFinal.finals.size(), 1);
    EXPECT_EQ(idsOf(afterFinal.finals.toList()), QStringList{QStringLiteral("a")});
    EXPECT_EQ(idsOf(finals()), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(TranscriptControllerTest, ResetGoesBackToTheInitialValue)
{
    m_controller.applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("一")));
    m_controller.applyDraft(draft(QStringLiteral("b"), QStringLiteral("二")));
    m_controller.setKeyed(QStringLiteral("a"), true);

    m_controller.reset();

    // Reset also empties the index of finals seen so far, as the next draft shows.
    EXPECT_EQ(state(), TranscriptViewState{});
    // The old finals are forgotten: a draft for their id counts again.
    m_controller.applyDraft(draft(QStringLiteral("a"), QStringLiteral("新")));
    EXPECT_EQ(state().drafts.size(), 1);
}

// The index must give what a search from the start of the finals gives,
// whatever the order of drafts, finals, repeats and loads.
TEST_F(TranscriptControllerTest, IndexedMergeEqualsTheLinearSearch)
{
    QList<LiveTranscriptSegment> expectedFinals;
    QList<LiveTranscriptSegment> expectedDrafts;
    // A plain model of applyFinal: drop the segment's draft, then replace an existing final with
    // the same id in place, or append a new one. The result is justReplaced and not starred.
    auto linearFinal = [&](const TranscriptUpdate& update) {
        expectedDrafts.removeIf([&](const LiveTranscriptSegment& d) { return d.segmentId == update.segmentId; });
        const LiveTranscriptSegment settled{update.segmentId, update.speakerId, update.text, update.startMs,
                                            update.endMs, true, false};
        for (LiveTranscriptSegment& existing : expectedFinals) {
            if (existing.segmentId == update.segmentId) {
                existing = settled;
                return;
            }
        }
        expectedFinals.append(settled);
    };
    for (int step = 0; step < 400; ++step) {
        // 7 and 53 share no factor, so the ids run through all 53 values before repeating, giving
        // both new and repeated segments; step 0 gives s0, step 1 gives s7, step 53 gives s0
        // again.
        const QString id = QStringLiteral("s%1").arg((step * 7) % 53);
        const TranscriptUpdate update = finalOf(id, QString::number(step), step % 3, step);
        // Every fifth step sends a draft instead, using draft's defaults (speaker 0, 0 to 500 ms).
        // The model ignores it if the id already has a final; otherwise it replaces that id's
        // draft or adds a new one.
        if (step % 5 == 0) {
            m_controller.applyDraft(draft(id, QString::number(step)));
            const bool hasFinal = std::any_of(expectedFinals.begin(), expectedFinals.end(),
                                              [&](const LiveTranscriptSegment& f) { return f.segmentId == id; });
            if (!hasFinal) {
                const LiveTranscriptSegment open{id, 0, QString::number(step), 0, 500, false, false};
                auto found = std::find_if(expectedDrafts.begin(), expectedDrafts.end(),
                                          [&](const LiveTranscriptSegment& d) { return d.segmentId == id; });
                if (found != expectedDrafts.end())
                    *found = open;
                else
                    expectedDrafts.append(open);
            }
            continue;
        }
        m_controller.applyFinal(update);
        linearFinal(update);
    }
    // After 400 mixed steps the indexed controller must match the model exactly, in order and
    // content.
    EXPECT_EQ(finals(), expectedFinals);
    EXPECT_EQ(state().drafts, expectedDrafts);
}

TEST(TranscriptViewStateTest, TextFormsListEveryField)
{
    TranscriptViewState value;
    value.drafts = {line(QStringLiteral("d"), QStringLiteral("草"), false)};
    value.finals = TranscriptSegmentList({line(QStringLiteral("f"), QStringLiteral("定"), true, true)});
    value.keyedIds = SegmentIdSet().with(QStringLiteral("f"));

    // Both lists print their items with the TranscriptSegment label, and keyedIds prints as a
    // brace-enclosed set.
    EXPECT_EQ(value.toString(),
              QStringLiteral("TranscriptViewState(drafts: [TranscriptSegment(segmentId: d, speakerId: 0, text: 草, "
                             "startMs: 0, endMs: 900, justReplaced: false, isKey: false)], finals: "
                             "[TranscriptSegment(segmentId: f, speakerId: 0, text: 定, startMs: 0, endMs: 900, "
                             "justReplaced: true, isKey: true)], keyedIds: {f})"));
}

TEST(TranscriptViewStateTest, EqualityAndHashCompareStarsByMembership)
{
    // Two stars inserted in opposite orders must give equal states and equal hashes, so set order
    // is not compared.
    TranscriptViewState one;
    one.keyedIds = SegmentIdSet().with(QStringLiteral("a")).with(QStringLiteral("b"));
    TranscriptViewState other;
    other.keyedIds = SegmentIdSet().with(QStringLiteral("b")).with(QStringLiteral("a"));
    EXPECT_EQ(one, other);
    EXPECT_EQ(qHash(one), qHash(other));

    other.finals = TranscriptSegmentList({line(QStringLiteral("f"), QStringLiteral("定"), true)});
    EXPECT_NE(one, other);
    EXPECT_NE(qHash(one), qHash(other));
    const LiveTranscriptSegment segment = line(QStringLiteral("f"), QStringLiteral("定"), true);
    LiveTranscriptSegment starred = segment;
    starred.isKey = true;
    // isKey takes part in both equality and hashing of a single segment.
    EXPECT_NE(segment, starred);
    EXPECT_NE(qHash(segment), qHash(starred));
}

struct TimestampCase {
    std::int64_t ms;
    const char* text;
};

void PrintTo(const TimestampCase& row, std::ostream* out)
{
    *out << row.ms << " ms";
}

class TranscriptTimestampTest : public testing::TestWithParam<TimestampCase> {};

TEST_P(TranscriptTimestampTest, FormatsMinutesSecondsAndHoursFromOneHour)
{
    EXPECT_EQ(transcriptTimestamp(GetParam().ms), QString::fromUtf8(GetParam().text));
}

// Below one hour the form is minutes and seconds; from 3,600,000 ms hours are added. Milliseconds
// are truncated (999 gives 00:00). 425,000 ms is 425 s, which is 7 min 5 s, giving 07:05. Hours
// are not capped at two digits: 360,000,000 ms gives 100:00:00.
INSTANTIATE_TEST_SUITE_P(Table, TranscriptTimestampTest,
                         testing::Values(TimestampCase{0, "00:00"}, TimestampCase{999, "00:00"},
                                         TimestampCase{59'999, "00:59"}, TimestampCase{425'000, "07:05"},
                                         TimestampCase{3'599'999, "59:59"}, TimestampCase{3'600'000, "01:00:00"},
                                         TimestampCase{4'025'000, "01:07:05"},
                                         TimestampCase{360'000'000, "100:00:00"}));

struct PrefixCase {
    const char* name;
    int speakerId;
    const char* text;
};

void PrintTo(const PrefixCase& row, std::ostream* out)
{
    *out << row.name;
}

class TranscriptPrefixTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(TranscriptPrefixTest, NamesTheSpeaker)
{
    // -1 has a label here, but the Unidentified row shows it still gets the fixed unknown-speaker
    // text. Speaker 2 is present with no label.
    const QHash<int, std::optional<QString>> labels{{-1, QStringLiteral("谁")},
                                                    {1, QStringLiteral("王经理")},
                                                    {2, std::nullopt}};
    EXPECT_EQ(transcriptPrefix(GetParam().speakerId, labels), QString::fromUtf8(GetParam().text));
}

// With no usable label, the prefix is the bracketed numbered form using id plus one: 0 gives 1, 2
// gives 3, 9 gives 10. The last argument names each row after its name field.
INSTANTIATE_TEST_SUITE_P(Table, TranscriptPrefixTest,
                         testing::Values(PrefixCase{"Unidentified", -1, "[未知发言人]"},
                                         PrefixCase{"NotInTheMap", 0, "[发言人 1]"},
                                         PrefixCase{"Labelled", 1, "王经理"},
                                         PrefixCase{"EntryWithoutLabel", 2, "[发言人 3]"},
                                         PrefixCase{"LaterSpeaker", 9, "[发言人 10]"}),
                         [](const testing::TestParamInfo<PrefixCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace cf

// The post-meeting transcript holder over a scripted core: what a load and
// a silent refresh show after each kind of failure, stars with their
// rollback, and that a late answer never lands on another meeting.

#include "features/postmeeting/logic/postmeeting_transcript_controller.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"
#include "native/api_error.h"
#include "native/generated/mock_transcript_port.h"
#include "support/completed_task.h"

namespace cf {
namespace {

using test::completed;
using test::failing;
using test::failingVoid;
using test::Gate;
using test::GateAwaiter;
using test::ready;
using test::readyVoid;
using testing::_;

// The tag under which the holder's log lines are read back through m_log.lines(kTag); lines under
// other tags are not checked here.
const QString kTag = QStringLiteral("postmeeting_transcript");
// Two distinct meeting ids, so a test can tell whose answer ended up in the state after the page
// switches from A to B.
const QString kMeetingA = QStringLiteral("0b8f6f7e-6a59-4d1e-9a57-0c1d2e3f4a5b");
const QString kMeetingB = QStringLiteral("7c2d9e41-1f3a-4b6c-8d5e-2a3b4c5d6e7f");

// A final segment that ends 900 ms after it starts. For example, startMs 5000 gives 5000..5900,
// and startMs 0 gives the "0..900" that toString prints in the ValueSemantics test.
TranscriptSegment segment(const QString& meetingId, const char* id, std::int64_t startMs, const char* text,
                          std::int32_t speaker = 1)
{
    return {QString::fromLatin1(id), meetingId, speaker, QString::fromUtf8(text), startMs, startMs + 900,
            SegmentSource::final_, 0};
}

// With the defaults (start 0, speaker -1, empty text), this builds the bare entry that a star of a
// segment missing from the loaded list leaves, as in the "s9" rows.
KeySegment key(const QString& meetingId, const char* id, std::int64_t startMs = 0, std::int32_t speaker = -1,
               const char* text = "")
{
    return {meetingId, QString::fromLatin1(id), startMs, speaker, QString::fromUtf8(text)};
}

// Meeting A has s1 and s2, and only s2 is starred. So toggling s2 unstars it and toggling s1 stars
// it.
const QList<TranscriptSegment> kSegmentsA{segment(kMeetingA, "s1", 0, "开场"), segment(kMeetingA, "s2", 5000, "预算")};
const QList<NetworkGap> kGapsA{{kMeetingA, 2000, 3000}};
const QList<KeySegment> kKeysA{key(kMeetingA, "s2", 5000, 1, "预算")};
const QList<TranscriptSegment> kSegmentsB{segment(kMeetingB, "t1", 0, "另一场")};

// The returned task stays suspended until gate.release(), so a test can hold one core answer back
// while other calls finish.
template <typename T>
QCoro::Task<T> gated(Gate& gate, T value)
{
    co_await GateAwaiter{gate};
    co_return value;
}

// Fails only after the gate opens, which simulates a core write that is rejected late, after other
// toggles or a meeting switch.
QCoro::Task<void> gatedVoidFailure(Gate& gate, ApiError error)
{
    co_await GateAwaiter{gate};
    throw error;
}

// The ApiError behind every Fault::apiError. Its user text is derived in kOfflineMessage rather
// than written out.
ApiError offline()
{
    return ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

class PostMeetingTranscriptTest : public testing::Test {
protected:
    // NiceMock plus these wildcard defaults make any meeting the test has not scripted answer with
    // empty lists. This is why meeting B ends with empty gaps and keys in the stale-load test.
    PostMeetingTranscriptTest()
    {
        ON_CALL(*m_port, getFinalSegments(_)).WillByDefault([] { return ready(QList<TranscriptSegment>{}); });
        ON_CALL(*m_port, getNetworkGaps(_)).WillByDefault([] { return ready(QList<NetworkGap>{}); });
        ON_CALL(*m_port, getKeySegments(_)).WillByDefault([] { return ready(QList<KeySegment>{}); });
    }

    // These meeting-A ON_CALLs are added after the wildcard ones, so gmock picks them for
    // kMeetingA and keeps the empty defaults for other ids.
    void answerA()
    {
        ON_CALL(*m_port, getFinalSegments(kMeetingA)).WillByDefault([] { return ready(kSegmentsA); });
        ON_CALL(*m_port, getNetworkGaps(kMeetingA)).WillByDefault([] { return ready(kGapsA); });
        ON_CALL(*m_port, getKeySegments(kMeetingA)).WillByDefault([] { return ready(kKeysA); });
    }

    // The state after a fully successful load of meeting A: not loading, all three lists filled,
    // and no error.
    static PostMeetingTranscriptState loadedA()
    {
        return PostMeetingTranscriptState{false, kSegmentsA, kGapsA, kKeysA, std::nullopt};
    }

    test::LogCapture m_log;
    // This must stay declared before m_holder, because members initialize in declaration order and
    // m_holder's initializer reads m_port.
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> m_port =
        std::make_shared<testing::NiceMock<MockTranscriptPort>>();
    // The service and the MeetingService share the same mock port, so every core call made through
    // either one is scripted by this fixture.
    PostMeetingTranscriptController m_holder{std::make_shared<PostMeetingTranscriptService>(m_port),
                                             std::make_shared<MeetingService>(nullptr, m_port, nullptr)};
};

// Which of the three calls fail, and how.
enum class Fault { none, apiError, other };

struct FetchCase {
    const char* name;
    Fault segments;
    Fault gaps;
    Fault keys;
    // The state a fresh load of meeting A must show for this row. The refresh tests reuse it when
    // segments answer.
    PostMeetingTranscriptState afterLoad;
    // The expected log lines for a load. The refresh test rewrites them into their refreshSilent
    // form.
    std::vector<QString> loadLog;
};

// Prints only the row name, so gtest reports name the case rather than dumping the struct's bytes.
void PrintTo(const FetchCase& c, std::ostream* out)
{
    *out << c.name;
}

template <typename T>
QCoro::Task<QList<T>> answer(Fault fault, QList<T> value)
{
    // Fault::apiError fails with offline(), Fault::other with a plain std::runtime_error, and
    // Fault::none answers with the given list.
    if (fault == Fault::apiError)
        return failing<QList<T>>(offline());
    if (fault == Fault::other)
        return failing<QList<T>>(std::runtime_error("decoder broke"));
    return ready(std::move(value));
}

class PostMeetingTranscriptFetchTest : public PostMeetingTranscriptTest, public testing::WithParamInterface<FetchCase> {
protected:
    void script()
    {
        const FetchCase& c = GetParam();
        // c is taken by reference to the parameter, which gtest keeps alive for the whole test, so
        // the lambdas stay valid after script() returns.
        ON_CALL(*m_port, getFinalSegments(kMeetingA)).WillByDefault([&c] { return answer(c.segments, kSegmentsA); });
        ON_CALL(*m_port, getNetworkGaps(kMeetingA)).WillByDefault([&c] { return answer(c.gaps, kGapsA); });
        ON_CALL(*m_port, getKeySegments(kMeetingA)).WillByDefault([&c] { return answer(c.keys, kKeysA); });
    }
};

TEST_P(PostMeetingTranscriptFetchTest, LoadShowsWhatTheCoreAnswered)
{
    const FetchCase& c = GetParam();
    script();
    completed(m_holder.load(kMeetingA));
    EXPECT_EQ(m_holder.state(), c.afterLoad) << m_holder.state().toString().toStdString();
    EXPECT_EQ(m_log.lines(kTag), c.loadLog);
}

// After a good load, a refresh whose segments fail keeps loadedA() with no error. When segments do
// answer, failed gaps or keys still degrade to empty lists, so the state matches afterLoad.
TEST_P(PostMeetingTranscriptFetchTest, RefreshKeepsShownSegmentsOnFailure)
{
    const FetchCase& c = GetParam();
    answerA();
    completed(m_holder.load(kMeetingA));
    script();
    m_log.clear();

    completed(m_holder.refreshSilent(kMeetingA));

    if (c.segments == Fault::none)
        EXPECT_EQ(m_holder.state(), c.afterLoad);
    else
        EXPECT_EQ(m_holder.state(), loadedA()) << "no error over a shown transcript";
    std::vector<QString> expectedLog;
    // Rewrites each load line into its refresh form. For example, "ERROR load 未预期异常: decoder
    // broke" becomes "WARN refreshSilent 未预期异常: decoder broke".
    for (QString line : c.loadLog) {
        line.replace(QStringLiteral(" load "), QStringLiteral(" refreshSilent "));
        if (line.startsWith(QStringLiteral("ERROR ")))
            line.replace(0, 5, QStringLiteral("WARN"));
        expectedLog.push_back(line);
    }
    EXPECT_EQ(m_log.lines(kTag), expectedLog);
}

// The first load fails on segments, so the holder shows an error and no transcript. A refresh then
// lands exactly what a fresh load of the row would show.
TEST_P(PostMeetingTranscriptFetchTest, RefreshAfterAFailedLoadShowsTheErrorOrTheTranscript)
{
    const FetchCase& c = GetParam();
    ON_CALL(*m_port, getFinalSegments(kMeetingA)).WillByDefault([] { return failing<QList<TranscriptSegment>>(offline()); });
    completed(m_holder.load(kMeetingA));
    script();

    completed(m_holder.refreshSilent(kMeetingA));

    EXPECT_EQ(m_holder.state(), c.afterLoad) << "with no segments the error view stays";
}

// The expected error texts come from CfException itself, so these rows follow that class's wording
// instead of copying it.
const QString kOfflineMessage = CfException::fromApiError(offline()).userMessage();
const QString kInternalMessage =
    CfException(CfErrorCode::internalError, QStringLiteral("decoder broke")).userMessage();

// Gaps and keys fail independently, each logged as a WARN and replaced by an empty list. A
// segments ApiError gives the error view with no log line. Any other segments failure logs an
// ERROR and shows the internal-error text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostMeetingTranscriptFetchTest,
    testing::Values(
        FetchCase{"AllAnswer", Fault::none, Fault::none, Fault::none,
                  PostMeetingTranscriptState{false, kSegmentsA, kGapsA, kKeysA, std::nullopt}, {}},
        FetchCase{"GapsAndKeysDegrade", Fault::none, Fault::apiError, Fault::other,
                  PostMeetingTranscriptState{false, kSegmentsA, {}, {}, std::nullopt},
                  {QStringLiteral("WARN load getNetworkGaps 降级空列表: ApiError(NETWORK_ERROR, offline)"),
                   QStringLiteral("WARN load getKeySegments 降级空列表: decoder broke")}},
        FetchCase{"SegmentsApiError", Fault::apiError, Fault::none, Fault::none,
                  PostMeetingTranscriptState{false, {}, {}, {}, kOfflineMessage}, {}},
        FetchCase{"SegmentsOtherError", Fault::other, Fault::none, Fault::none,
                  PostMeetingTranscriptState{false, {}, {}, {}, kInternalMessage},
                  {QStringLiteral("ERROR load 未预期异常: decoder broke")}}),
    [](const testing::TestParamInfo<FetchCase>& row) { return row.param.name; });

// Even when A is already shown, a new load first resets to the default state, whose loading flag
// is true. clear() returns that state and forgets the meeting id.
TEST_F(PostMeetingTranscriptTest, LoadShowsTheLoadingStateFirstAndClearReturnsToIt)
{
    answerA();
    completed(m_holder.load(kMeetingA));
    Gate gate;
    // The EXPECT_CALL takes over from answerA's ON_CALL for the one reload, so only the segments
    // answer is held back.
    EXPECT_CALL(*m_port, getFinalSegments(kMeetingA)).WillOnce([&] { return gated(gate, kSegmentsA); });

    QCoro::Task<void> reload = m_holder.load(kMeetingA);
    EXPECT_EQ(m_holder.state(), PostMeetingTranscriptState{}) << "the drawers show their loading view at once";
    gate.release();
    completed(std::move(reload));
    EXPECT_EQ(m_holder.state(), loadedA());

    EXPECT_EQ(m_holder.clear(), PostMeetingTranscriptState{});
    EXPECT_EQ(m_holder.meetingId(), std::nullopt);
}

// A load of meeting A answers after the page moved on to meeting B.
TEST_F(PostMeetingTranscriptTest, AnOlderLoadNeverLandsOnTheNextMeeting)
{
    Gate slowA;
    EXPECT_CALL(*m_port, getFinalSegments(kMeetingA)).WillOnce([&] { return gated(slowA, kSegmentsA); });
    EXPECT_CALL(*m_port, getFinalSegments(kMeetingB)).WillOnce([] { return ready(kSegmentsB); });

    // Order matters here: load A suspends at the core, the holder is cleared, B loads completely,
    // and only then does A's answer arrive. That answer must be dropped.
    QCoro::Task<void> loadA = m_holder.load(kMeetingA);
    m_holder.clear();
    completed(m_holder.load(kMeetingB));
    slowA.release();
    completed(std::move(loadA));

    EXPECT_EQ(m_holder.state(), (PostMeetingTranscriptState{false, kSegmentsB, {}, {}, std::nullopt}));
    EXPECT_EQ(m_holder.meetingId(), kMeetingB);
}

TEST_F(PostMeetingTranscriptTest, OnlyTheNewestFetchApplies)
{
    answerA();
    Gate slowLoad;
    const QList<TranscriptSegment> edited{segment(kMeetingA, "s1", 0, "开场白"), kSegmentsA[1]};
    // The first getFinalSegments call (the load) is gated. The second call (the refresh, issued
    // while the load waits) answers at once with the edited text.
    EXPECT_CALL(*m_port, getFinalSegments(kMeetingA))
        .WillOnce([&] { return gated(slowLoad, kSegmentsA); })
        .WillOnce([&] { return ready(edited); });

    QCoro::Task<void> load = m_holder.load(kMeetingA);
    completed(m_holder.refreshSilent(kMeetingA));
    slowLoad.release();
    completed(std::move(load));

    EXPECT_EQ(m_holder.state().segments, edited) << "the older load's answer is dropped";
}

// Times(0) checks that a refresh naming a meeting other than the shown one never reaches the core.
// After clear(), even meeting A counts as another meeting.
TEST_F(PostMeetingTranscriptTest, ARefreshOfAnotherMeetingAsksNothingAndChangesNothing)
{
    answerA();
    completed(m_holder.load(kMeetingA));
    EXPECT_CALL(*m_port, getFinalSegments(kMeetingB)).Times(0);
    EXPECT_CALL(*m_port, getNetworkGaps(kMeetingB)).Times(0);

    completed(m_holder.refreshSilent(kMeetingB));
    EXPECT_EQ(m_holder.state(), loadedA());

    m_holder.clear();
    EXPECT_CALL(*m_port, getFinalSegments(kMeetingA)).Times(0);
    completed(m_holder.refreshSilent(kMeetingA));
    EXPECT_EQ(m_holder.state(), PostMeetingTranscriptState{}) << "a cleared holder belongs to no meeting";
}

struct ToggleCase {
    const char* name;
    const char* segmentId;
    bool coreFails;
    // true means the segment is now starred, false means it was unstarred, and nullopt means the
    // core failed or the toggle was refused.
    std::optional<bool> result;
    QList<KeySegment> after;
};

void PrintTo(const ToggleCase& c, std::ostream* out)
{
    *out << c.name;
}

class PostMeetingTranscriptToggleTest : public PostMeetingTranscriptTest,
                                        public testing::WithParamInterface<ToggleCase> {};

TEST_P(PostMeetingTranscriptToggleTest, StarsAtOnceAndRollsBackOnFailure)
{
    const ToggleCase& c = GetParam();
    answerA();
    // s2 is starred twice on purpose, to show how duplicate entries are removed and restored.
    const QList<KeySegment> keys{key(kMeetingA, "s2", 5000, 1, "预算"), key(kMeetingA, "s1", 0, 1, "开场"),
                                 key(kMeetingA, "s2", 5000, 1, "预算")};
    ON_CALL(*m_port, getKeySegments(kMeetingA)).WillByDefault([&] { return ready(keys); });
    completed(m_holder.load(kMeetingA));
    const QString id = QString::fromLatin1(c.segmentId);
    // The expected direction comes from the loaded keys: s2 is present, so the call sets false,
    // while s9 is absent, so it sets true.
    const bool starring = std::none_of(keys.begin(), keys.end(), [&](const KeySegment& k) { return k.segmentId == id; });
    EXPECT_CALL(*m_port, setSegmentKeyed(kMeetingA, id, starring)).WillOnce([&] {
        return c.coreFails ? failingVoid(offline()) : readyVoid();
    });

    EXPECT_EQ(completed(m_holder.toggleKey(kMeetingA, id)), c.result);
    EXPECT_EQ(m_holder.state().keySegments, c.after);
    EXPECT_EQ(m_holder.state().segments, kSegmentsA) << "only the stars change";
    // A core failure writes exactly one line under kTag, and a success writes none.
    EXPECT_EQ(m_log.lines(kTag).size(), c.coreFails ? 1u : 0u);
}

// An unstar removes both s2 entries. A failed unstar appends them back after s1 rather than in
// their old places. A star of the unloaded s9 appends a bare key. A failed star leaves the list as
// loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostMeetingTranscriptToggleTest,
    testing::Values(
        ToggleCase{"UnstarRemovesEveryEntry", "s2", false, false, {key(kMeetingA, "s1", 0, 1, "开场")}},
        ToggleCase{"FailedUnstarPutsTheEntriesBackAtTheEnd", "s2", true, std::nullopt,
                   {key(kMeetingA, "s1", 0, 1, "开场"), key(kMeetingA, "s2", 5000, 1, "预算"),
                    key(kMeetingA, "s2", 5000, 1, "预算")}},
        ToggleCase{"StarOfAnUnloadedSegmentIsAPlaceholder", "s9", false, true,
                   {key(kMeetingA, "s2", 5000, 1, "预算"), key(kMeetingA, "s1", 0, 1, "开场"),
                    key(kMeetingA, "s2", 5000, 1, "预算"), key(kMeetingA, "s9")}},
        ToggleCase{"FailedStarLeavesNothing", "s9", true, std::nullopt,
                   {key(kMeetingA, "s2", 5000, 1, "预算"), key(kMeetingA, "s1", 0, 1, "开场"),
                    key(kMeetingA, "s2", 5000, 1, "预算")}}),
    [](const testing::TestParamInfo<ToggleCase>& row) { return row.param.name; });

// The new key copies s1's start, speaker and text from the loaded segment and is appended after
// kKeysA[0] while the core call is still suspended.
TEST_F(PostMeetingTranscriptTest, AStarCopiesItsSegmentAndShowsBeforeTheCoreAnswers)
{
    answerA();
    completed(m_holder.load(kMeetingA));
    Gate core;
    // The explicit QCoro::Task<void> return type makes this lambda a coroutine, so the co_await
    // holds the call until core.release().
    EXPECT_CALL(*m_port, setSegmentKeyed(kMeetingA, QStringLiteral("s1"), true)).WillOnce([&]() -> QCoro::Task<void> {
        co_await GateAwaiter{core};
    });

    QCoro::Task<std::optional<bool>> toggle = m_holder.toggleKey(kMeetingA, QStringLiteral("s1"));
    EXPECT_EQ(m_holder.state().keySegments, (QList<KeySegment>{kKeysA[0], key(kMeetingA, "s1", 0, 1, "开场")}));
    core.release();
    EXPECT_EQ(completed(std::move(toggle)), true);
}

// s1's star is pending when s2 is unstarred and that succeeds. When s1 then fails, only s1's entry
// is taken out, so the list ends empty rather than with s2 back.
TEST_F(PostMeetingTranscriptTest, ARollbackKeepsOtherTogglesMadeMeanwhile)
{
    answerA();
    completed(m_holder.load(kMeetingA));
    Gate first;
    EXPECT_CALL(*m_port, setSegmentKeyed(kMeetingA, QStringLiteral("s1"), true))
        .WillOnce([&] { return gatedVoidFailure(first, offline()); });
    EXPECT_CALL(*m_port, setSegmentKeyed(kMeetingA, QStringLiteral("s2"), false)).WillOnce([] { return readyVoid(); });

    QCoro::Task<std::optional<bool>> starS1 = m_holder.toggleKey(kMeetingA, QStringLiteral("s1"));
    EXPECT_EQ(completed(m_holder.toggleKey(kMeetingA, QStringLiteral("s2"))), false);
    first.release();
    EXPECT_EQ(completed(std::move(starS1)), std::nullopt);

    EXPECT_EQ(m_holder.state().keySegments, QList<KeySegment>{});
    EXPECT_EQ(m_log.lines(kTag), std::vector<QString>{QStringLiteral("WARN toggleKey 落库失败已回滚: ApiError(NETWORK_ERROR, offline)")});
}

// Meeting A's star fails after the page moved on to meeting B, which has a
// segment of the same id.
TEST_F(PostMeetingTranscriptTest, ALateRollbackLeavesTheNextMeetingAlone)
{
    answerA();
    ON_CALL(*m_port, getFinalSegments(kMeetingB)).WillByDefault([] { return ready(kSegmentsB); });
    const QList<KeySegment> keysB{key(kMeetingB, "s2", 0, 1, "另一场")};
    // keysB is captured by reference. It is a local that lives until the test ends, after the last
    // load that reads it.
    ON_CALL(*m_port, getKeySegments(kMeetingB)).WillByDefault([&] { return ready(keysB); });
    completed(m_holder.load(kMeetingA));
    Gate core;
    EXPECT_CALL(*m_port, setSegmentKeyed(kMeetingA, QStringLiteral("s2"), false))
        .WillOnce([&] { return gatedVoidFailure(core, offline()); });

    QCoro::Task<std::optional<bool>> unstar = m_holder.toggleKey(kMeetingA, QStringLiteral("s2"));
    m_holder.clear();
    completed(m_holder.load(kMeetingB));
    core.release();
    EXPECT_EQ(completed(std::move(unstar)), std::nullopt);

    EXPECT_EQ(m_holder.state().keySegments, keysB) << "A's entry is not put into B's list";
}

// A toggle naming a meeting other than the shown one returns nullopt, makes no core call, and
// leaves A's state untouched.
TEST_F(PostMeetingTranscriptTest, AStarNamingAnotherMeetingIsRefused)
{
    answerA();
    completed(m_holder.load(kMeetingA));
    EXPECT_CALL(*m_port, setSegmentKeyed(_, _, _)).Times(0);

    EXPECT_EQ(completed(m_holder.toggleKey(kMeetingB, QStringLiteral("s1"))), std::nullopt);
    EXPECT_EQ(m_holder.state(), loadedA());
}

TEST(PostMeetingTranscriptStateTest, ValueSemantics)
{
    const PostMeetingTranscriptState loaded{false, kSegmentsA, kGapsA, kKeysA, std::nullopt};
    // Each with* call yields a state with one field changed. Chained onto a default state, they
    // rebuild the loaded state field by field.
    EXPECT_EQ(PostMeetingTranscriptState{}.withLoading(false).withSegments(kSegmentsA).withGaps(kGapsA).withKeySegments(kKeysA),
              loaded);
    EXPECT_NE(loaded.withError(QStringLiteral("x")), loaded);
    EXPECT_NE(loaded.withKeySegments({kKeysA[0], kKeysA[0]}), loaded) << "lists compare element by element";
    // A copy hashes the same as its original, and dropping the gaps changes the hash.
    EXPECT_EQ(qHash(loaded), qHash(PostMeetingTranscriptState(loaded)));
    EXPECT_NE(qHash(loaded), qHash(loaded.withGaps({})));
    EXPECT_EQ(PostMeetingTranscriptState{}.toString(),
              QStringLiteral("PostMeetingTranscriptState(loading: true, segments: [], gaps: [], keySegments: [], error: null)"));
    // The "%1" in the text checks that toString prints a segment's text as it stands. Each segment
    // shows id, speaker, text and start..end.
    const PostMeetingTranscriptState failed{false, {segment(kMeetingA, "s1", 0, "%1 开场")}, {}, {}, QStringLiteral("失败")};
    EXPECT_EQ(failed.toString(),
              QStringLiteral("PostMeetingTranscriptState(loading: false, segments: [TranscriptSegment(s1, 1, %1 开场, "
                             "0..900)], gaps: [], keySegments: [], error: 失败)"));
}

} // namespace
} // namespace cf

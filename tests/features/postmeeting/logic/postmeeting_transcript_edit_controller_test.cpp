// The transcript edits over a scripted core: what is pushed on the undo
// stack and when the transcript is refreshed, the stack's depth, and undo,
// including one that fails or that names another meeting.

#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>

#include "core/errors/cf_exception.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"
#include "native/api_error.h"
#include "native/generated/mock_transcript_port.h"
#include "support/completed_task.h"

namespace cf {
namespace {

using test::failing;
using test::Gate;
using test::GateAwaiter;
using test::ready;
using testing::_;

// Two different meeting ids: the fixture loads A, and B is used to check that nothing from A's
// calls reaches another meeting's undo stack or core calls.
const QString kMeetingA = QStringLiteral("0b8f6f7e-6a59-4d1e-9a57-0c1d2e3f4a5b");
const QString kMeetingB = QStringLiteral("7c2d9e41-1f3a-4b6c-8d5e-2a3b4c5d6e7f");

// The failure used for every refused core call in this file;
// AFailedChangePropagatesAndLeavesTheStack checks that it reaches callers as
// CfErrorCode::networkError.
ApiError offline()
{
    return ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

// Builds the core's replace-all answer: how many occurrences it replaced and each touched
// segment's text from before. The edit controller pushes those texts as the undo record and does
// not compute them itself.
ReplaceAllResult replaced(std::uint32_t count, QList<SegmentTextOriginal> previous = {})
{
    return ReplaceAllResult{count, std::move(previous)};
}

// A core answer that stays pending until the test releases `gate`, then yields `value`. The test
// can then act on the controller while that call is still in flight.
template <typename T>
QCoro::Task<T> gated(Gate& gate, T value)
{
    co_await GateAwaiter{gate};
    co_return value;
}

// Like gated, but after the release it throws the offline ApiError, so the core call fails late
// rather than at once.
QCoro::Task<std::uint32_t> gatedFailure(Gate& gate)
{
    co_await GateAwaiter{gate};
    throw offline();
}

// Awaits `task` inside a coroutine and stores either its value or whatever it threw. While the
// task is still suspended, both outputs stay empty.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error)
{
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

// The outcome of a task whose core answers are all ready: its value, or its
// failure rethrown.
template <typename T>
T completed(QCoro::Task<T> task)
{
    std::optional<T> out;
    std::exception_ptr error;
    // QCoro tasks start eagerly, so `capture` runs as soon as it is created. With ready core
    // answers it finishes before this line returns. The driver has to stay alive to the end of the
    // function, because a suspended coroutine lives in it.
    QCoro::Task<void> driver = capture(std::move(task), out, error);
    if (error)
        std::rethrow_exception(error);
    EXPECT_TRUE(out.has_value()) << "the task waits on something";
    return std::move(out).value();
}

// A void task has no value to capture, so it goes to test::completed, which only drives the task
// to its end.
inline void completed(QCoro::Task<void> task)
{
    test::completed(std::move(task));
}

// The value of a call that succeeded.
template <typename T>
T succeeded(QCoro::Task<Result<T>> task)
{
    // On failure this reports the error text and returns a default T, so the test keeps running
    // and its other checks are still reported.
    const Result<T> result = completed(std::move(task));
    EXPECT_TRUE(result.isSuccess()) << "the call failed: " << result.failure()->error().toString().toStdString();
    return result.isSuccess() ? result.success()->value() : T{};
}

// The failure of a call that failed.
template <typename T>
std::optional<Fail> failed(QCoro::Task<Result<T>> task)
{
    // Returns the Fail when there is one and nullopt on success, so callers can ASSERT_TRUE on the
    // result before reading it.
    const Result<T> result = completed(std::move(task));
    if (const Fail* failure = result.failure())
        return *failure;
    return std::nullopt;
}


// NiceMock keeps unscripted port calls quiet. Members are built in declaration order: port, then
// service, then transcript controller, then edit controller. Each one uses the ones above it.
class TranscriptEditTest : public testing::Test {
protected:
    TranscriptEditTest()
    {
        // Each transcript load or reload asks the core for the final segments. Counting these
        // calls measures how often the edit controller refreshed the transcript.
        ON_CALL(*m_port, getFinalSegments(_)).WillByDefault([this] {
            ++m_refreshes;
            return ready(QList<TranscriptSegment>{});
        });
        ON_CALL(*m_port, getNetworkGaps(_)).WillByDefault([] { return ready(QList<NetworkGap>{}); });
        ON_CALL(*m_port, getKeySegments(_)).WillByDefault([] { return ready(QList<KeySegment>{}); });
        // By default an undo's restore succeeds with one row, unless a test sets its own
        // expectation.
        ON_CALL(*m_port, transcriptRestoreSegments(_, _)).WillByDefault([] { return ready(std::uint32_t{1}); });
        // Loading A first gives the transcript controller a current meeting. Resetting the counter
        // afterwards means only refreshes caused by edits are counted.
        completed(m_transcript->load(kMeetingA));
        m_refreshes = 0;
    }

    // An inline edit of segment "s<n>" from "old<n>".
    void edit(int n)
    {
        // Expects one update of s<n> to "new" that reports one row. "old<n>" is passed as the
        // previous text, and that is what the controller should push for undo.
        const QString id = QStringLiteral("s%1").arg(n);
        EXPECT_CALL(*m_port, transcriptUpdateSegment(kMeetingA, id, QStringLiteral("new")))
            .WillOnce([] { return ready(std::uint32_t{1}); });
        EXPECT_EQ(succeeded(m_edits.updateSegment(kMeetingA, id, QStringLiteral("new"), QStringLiteral("old%1").arg(n))), 1u);
    }

    // The record edit(n) pushes: one original (s<n>, old<n>) and the one-segment label. The label
    // is the same for every n, so records differ only in their originals.
    static TranscriptEditRecord editRecord(int n)
    {
        return {{{QStringLiteral("s%1").arg(n), QStringLiteral("old%1").arg(n)}}, QStringLiteral("编辑 1 段")};
    }

    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> m_port =
        std::make_shared<testing::NiceMock<MockTranscriptPort>>();
    std::shared_ptr<const PostMeetingTranscriptService> m_service =
        std::make_shared<PostMeetingTranscriptService>(m_port);
    std::shared_ptr<PostMeetingTranscriptController> m_transcript =
        std::make_shared<PostMeetingTranscriptController>(m_service,
                                                          std::make_shared<MeetingService>(nullptr, m_port, nullptr));
    // The edit controller gets the transcript controller through a getter. It looks the controller
    // up at call time rather than keeping the one it was built with.
    TranscriptEditController m_edits{m_service, [this] { return m_transcript; }};
    int m_refreshes = 0;
};

TEST_F(TranscriptEditTest, AnEditPushesItsOldTextAndRefreshes)
{
    edit(1);
    EXPECT_EQ(m_edits.state().records, QList<TranscriptEditRecord>{editRecord(1)});
    EXPECT_EQ(m_refreshes, 1);

    // A segment the core can no longer find: the update succeeds but reports 0 rows.
    EXPECT_CALL(*m_port, transcriptUpdateSegment(kMeetingA, QStringLiteral("gone"), _))
        .WillOnce([] { return ready(std::uint32_t{0}); });
    EXPECT_EQ(succeeded(m_edits.updateSegment(kMeetingA, QStringLiteral("gone"), QStringLiteral("x"), QStringLiteral("y"))),
              0u);
    EXPECT_EQ(m_edits.state().records.size(), 1) << "0 rows push nothing";
    EXPECT_EQ(m_refreshes, 1) << "and refresh nothing";
}

TEST_F(TranscriptEditTest, AFailedChangePropagatesAndLeavesTheStack)
{
    // Both the inline edit and the replace-all are refused. Neither may push a record or reload
    // the transcript.
    EXPECT_CALL(*m_port, transcriptUpdateSegment(_, _, _)).WillOnce([] { return failing<std::uint32_t>(offline()); });
    EXPECT_CALL(*m_port, transcriptReplaceAll(_, _, _)).WillOnce([] { return failing<ReplaceAllResult>(offline()); });
    const std::optional<Fail> edit =
        failed(m_edits.updateSegment(kMeetingA, QStringLiteral("s1"), QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->error().code(), CfErrorCode::networkError);
    const std::optional<Fail> replace = failed(m_edits.replaceAll(kMeetingA, QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->error().code(), CfErrorCode::networkError);
    EXPECT_TRUE(m_edits.state().records.isEmpty());
    EXPECT_EQ(m_refreshes, 0);
}

// The core stored the change, but the reload after it failed: the texts on
// screen are the stored ones, not the ones from before the change.
TEST_F(TranscriptEditTest, AStoredChangeShowsWhenTheReloadAfterItFails)
{
    const auto segment = [](const QString& id, const QString& text) {
        TranscriptSegment s{};
        s.segmentId = id;
        s.meetingId = kMeetingA;
        s.text = text;
        return s;
    };
    // s1 holds the find text twice around an emoji outside the Basic Multilingual Plane. This
    // checks that the local replace leaves the surrogate pair intact.
    const QList<TranscriptSegment> loaded{segment(QStringLiteral("s1"), QStringLiteral("甲方说 😀 甲方")),
                                          segment(QStringLiteral("s2"), QStringLiteral("无关"))};
    // The switch flips only after the first load, so just the reloads that follow a change fail.
    bool reloadFails = false;
    ON_CALL(*m_port, getFinalSegments(_)).WillByDefault([&] {
        return reloadFails ? failing<QList<TranscriptSegment>>(offline()) : ready(loaded);
    });
    // The key segment repeats s1's text, to check that the key list is rewritten along with the
    // segment list.
    ON_CALL(*m_port, getKeySegments(_)).WillByDefault([&] {
        return ready(QList<KeySegment>{{kMeetingA, QStringLiteral("s1"), 0, 0, loaded.at(0).text}});
    });
    completed(m_transcript->load(kMeetingA));
    reloadFails = true;
    const auto shown = [this](int index) { return m_transcript->state().segments.at(index).text; };

    EXPECT_CALL(*m_port, transcriptUpdateSegment(kMeetingA, QStringLiteral("s2"), QStringLiteral("改过")))
        .WillOnce([] { return ready(std::uint32_t{1}); });
    succeeded(m_edits.updateSegment(kMeetingA, QStringLiteral("s2"), QStringLiteral("改过"), QStringLiteral("无关")));
    // The reload failed, but the shown text is already the stored one: the controller applies the
    // change to its own state instead of relying on the reload.
    EXPECT_EQ(shown(1), QStringLiteral("改过"));

    EXPECT_CALL(*m_port, transcriptReplaceAll(kMeetingA, QStringLiteral("甲方"), QStringLiteral("客户")))
        .WillOnce([&] { return ready(replaced(2, {{QStringLiteral("s1"), loaded.at(0).text}})); });
    succeeded(m_edits.replaceAll(kMeetingA, QStringLiteral("甲方"), QStringLiteral("客户")));
    // Both occurrences in s1 became the replacement. The key segment's copy of the text shows the
    // same result.
    EXPECT_EQ(shown(0), QStringLiteral("客户说 😀 客户"));
    EXPECT_EQ(m_transcript->state().keySegments.at(0).text, QStringLiteral("客户说 😀 客户"));

    // Undo goes newest first: the replace-all is undone before the inline edit. Both restores use
    // the fixture's default answer of one row.
    succeeded(m_edits.undo(kMeetingA));
    EXPECT_EQ(shown(0), loaded.at(0).text);
    succeeded(m_edits.undo(kMeetingA));
    EXPECT_EQ(shown(1), QStringLiteral("无关"));
    EXPECT_FALSE(m_transcript->state().error) << "a failed reload shows no error over a shown transcript";
}

// One replace-all outcome: what is searched, what replaces it, the count the core reports, and the
// label the pushed record should carry.
struct ReplaceCase {
    const char* name;
    QString find;
    QString replacement;
    std::uint32_t count;
    // Empty: nothing is pushed.
    QString label;
};

// Only the case name is printed, so gtest test names and failure messages stay readable.
void PrintTo(const ReplaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class TranscriptReplaceLabelTest : public TranscriptEditTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(TranscriptReplaceLabelTest, PushesTheCoresPreviousTextsUnderItsLabel)
{
    const ReplaceCase& c = GetParam();
    const QList<SegmentTextOriginal> previous{{QStringLiteral("s1"), QStringLiteral("甲方甲方")},
                                              {QStringLiteral("s4"), QStringLiteral("甲方")}};
    // The core sends previous texts only when it replaced something. With a count of 0 the list is
    // empty.
    const ReplaceAllResult answer = replaced(c.count, c.count ? previous : QList<SegmentTextOriginal>{});
    EXPECT_CALL(*m_port, transcriptReplaceAll(kMeetingA, c.find, c.replacement)).WillOnce([&] { return ready(answer); });

    // replaceAll hands the core's answer back to its caller unchanged.
    EXPECT_EQ(succeeded(m_edits.replaceAll(kMeetingA, c.find, c.replacement)), answer);

    if (c.label.isEmpty()) {
        EXPECT_TRUE(m_edits.state().records.isEmpty());
        EXPECT_EQ(m_refreshes, 0);
    } else {
        // The pushed record holds the core's previous texts exactly as they came, plus the label
        // built from find, replacement and count.
        EXPECT_EQ(m_edits.state().records, (QList<TranscriptEditRecord>{{previous, c.label}}));
        EXPECT_EQ(m_refreshes, 1);
    }
}

// The label puts find, an arrow, the replacement and the count in a fixed frame. An empty
// replacement leaves nothing after the arrow. Spaces around find and replacement are kept, not
// trimmed. A count of 0 pushes no record and triggers no refresh.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptReplaceLabelTest,
    testing::Values(ReplaceCase{"Plain", QStringLiteral("甲方"), QStringLiteral("客户"), 3, QStringLiteral("替换 甲方→客户（3 处）")},
                    ReplaceCase{"EmptyReplacement", QStringLiteral("嗯"), QString(), 2, QStringLiteral("替换 嗯→（2 处）")},
                    ReplaceCase{"SpacesKept", QStringLiteral(" a "), QStringLiteral(" b "), 1,
                                QStringLiteral("替换  a → b （1 处）")},
                    ReplaceCase{"NothingReplaced", QStringLiteral("无"), QStringLiteral("有"), 0, QString()}),
    [](const testing::TestParamInfo<ReplaceCase>& row) { return row.param.name; });

TEST_F(TranscriptEditTest, UndoRestoresNewestFirstAndKeepsTwentyChanges)
{
    // Twenty-one edits against a stack capped at 20. The first edit is dropped, so edit 2 ends up
    // at the bottom.
    for (int n = 1; n <= 21; ++n)
        edit(n);
    ASSERT_EQ(m_edits.state().records.size(), 20);
    EXPECT_EQ(m_edits.state().records.front(), editRecord(2)) << "the oldest change fell off";

    // InSequence makes the restores match only in order from 21 down to 2, which proves undo pops
    // from the top.
    testing::InSequence order;
    for (int n = 21; n >= 2; --n) {
        EXPECT_CALL(*m_port, transcriptRestoreSegments(kMeetingA, editRecord(n).originals))
            .WillOnce([] { return ready(std::uint32_t{1}); });
    }
    m_refreshes = 0;
    // Each undo returns the label of the record it undid. For these edits that is the single
    // shared label.
    for (int n = 21; n >= 2; --n)
        EXPECT_EQ(succeeded(m_edits.undo(kMeetingA)), std::optional<QString>(QStringLiteral("编辑 1 段")));
    // One refresh after each of the 20 successful undos.
    EXPECT_EQ(m_refreshes, 20);
    EXPECT_EQ(succeeded(m_edits.undo(kMeetingA)), std::nullopt) << "the 21st undo has nothing left";
}

TEST_F(TranscriptEditTest, AnUndoTakesItsRecordBeforeTheCoreAnswers)
{
    edit(1);
    edit(2);
    Gate core;
    EXPECT_CALL(*m_port, transcriptRestoreSegments(kMeetingA, editRecord(2).originals))
        .WillOnce([&] { return gated(core, std::uint32_t{1}); });
    EXPECT_CALL(*m_port, transcriptRestoreSegments(kMeetingA, editRecord(1).originals))
        .WillOnce([] { return ready(std::uint32_t{1}); });

    // The first undo is now suspended at the gate. Its record has already left the stack, so the
    // check below sees only edit 1's record.
    QCoro::Task<Result<std::optional<QString>>> first = m_edits.undo(kMeetingA);
    EXPECT_EQ(m_edits.state().records, QList<TranscriptEditRecord>{editRecord(1)});
    EXPECT_TRUE(succeeded(m_edits.undo(kMeetingA)).has_value()) << "a second undo takes the next older record";
    // The gated restore finishes only after the second undo has completed. Both succeed and the
    // stack ends up empty.
    core.release();
    EXPECT_TRUE(succeeded(std::move(first)).has_value());
    EXPECT_TRUE(m_edits.state().records.isEmpty());
}

TEST_F(TranscriptEditTest, AFailedUndoPutsItsRecordBackToBeTriedAgain)
{
    edit(1);
    edit(2);
    EXPECT_CALL(*m_port, transcriptRestoreSegments(kMeetingA, editRecord(2).originals))
        .WillOnce([] { return failing<std::uint32_t>(offline()); })
        .WillOnce([] { return ready(std::uint32_t{1}); });

    // The restore fails first and succeeds on the next call, so a retry resends the same
    // originals.
    const std::optional<Fail> failure = failed(m_edits.undo(kMeetingA));
    ASSERT_TRUE(failure) << "the failure reaches the caller";
    // An ApiError failure embeds the user message built from that error. An unexpected exception
    // gets the generic text with the same retry hint.
    EXPECT_EQ(transcriptUndoFailedMessage(*failure),
              QStringLiteral("撤销失败：") + CfException::fromApiError(offline()).userMessage() + QStringLiteral("，可再次撤销"));
    EXPECT_EQ(transcriptUndoFailedMessage(Fail::unexpected(CfException(CfErrorCode::internalError, QStringLiteral("x")))),
              QStringLiteral("撤销失败，可再次撤销"));
    EXPECT_EQ(m_edits.state().records, (QList<TranscriptEditRecord>{editRecord(1), editRecord(2)}));
    // Both refreshes came from the two edits. The failed undo added none.
    EXPECT_EQ(m_refreshes, 2) << "no refresh after the failure";

    EXPECT_TRUE(succeeded(m_edits.undo(kMeetingA)).has_value()) << "the retry restores the same originals";
    EXPECT_EQ(m_edits.state().records, QList<TranscriptEditRecord>{editRecord(1)});
}

TEST_F(TranscriptEditTest, AFailedUndoGoesBackBelowChangesMadeMeanwhile)
{
    edit(1);
    Gate core;
    EXPECT_CALL(*m_port, transcriptRestoreSegments(kMeetingA, editRecord(1).originals))
        .WillOnce([&] { return gatedFailure(core); });

    // The undo takes edit 1's record off the stack. Edit 2 is then pushed while the restore is
    // still pending.
    QCoro::Task<Result<std::optional<QString>>> undo = m_edits.undo(kMeetingA);
    edit(2);
    core.release();
    EXPECT_TRUE(failed(std::move(undo)));

    // When it fails, the record goes back below the change pushed in the meantime, not on top of
    // it.
    EXPECT_EQ(m_edits.state().records, (QList<TranscriptEditRecord>{editRecord(1), editRecord(2)}))
        << "the newer change is still undone first";
}

// The page moved from meeting A to meeting B while A's change or undo was
// on its way to the core.
TEST_F(TranscriptEditTest, NothingOfTheLastMeetingReachesTheNextMeetingsStack)
{
    edit(1);
    Gate replace;
    Gate restore;
    EXPECT_CALL(*m_port, transcriptReplaceAll(kMeetingA, _, _)).WillOnce([&] {
        return gated(replace, replaced(1, {{QStringLiteral("s7"), QStringLiteral("甲")}}));
    });
    EXPECT_CALL(*m_port, transcriptRestoreSegments(kMeetingA, editRecord(1).originals))
        .WillOnce([&] { return gatedFailure(restore); });
    // No restore may ever be sent for meeting B.
    EXPECT_CALL(*m_port, transcriptRestoreSegments(kMeetingB, _)).Times(0);

    QCoro::Task<Result<ReplaceAllResult>> replaceA =
        m_edits.replaceAll(kMeetingA, QStringLiteral("甲"), QStringLiteral("乙"));
    QCoro::Task<Result<std::optional<QString>>> undoA = m_edits.undo(kMeetingA);
    // The page's switch order: empty the edit stack, clear the transcript, then load B, all while
    // A's replace-all and undo are still pending.
    m_edits.clear();
    m_transcript->clear();
    completed(m_transcript->load(kMeetingB));
    replace.release();
    restore.release();
    // The late replace-all still reports its success to its own caller, but it pushes nothing.
    EXPECT_EQ(succeeded(std::move(replaceA)).replacedCount, 1u);
    EXPECT_TRUE(failed(std::move(undoA)));

    EXPECT_TRUE(m_edits.state().records.isEmpty()) << "neither A's replace nor A's failed undo lands on B's stack";
    // B's stack is empty, so undo reports nothing to undo.
    EXPECT_EQ(succeeded(m_edits.undo(kMeetingB)), std::nullopt);
}

TEST_F(TranscriptEditTest, AnUndoNamingAnotherMeetingSendsNothing)
{
    edit(1);
    EXPECT_CALL(*m_port, transcriptRestoreSegments(_, _)).Times(0);
    // An undo for a meeting other than the one the stack belongs to sends nothing, returns nullopt
    // and leaves the record in place.
    EXPECT_EQ(succeeded(m_edits.undo(kMeetingB)), std::nullopt);
    EXPECT_EQ(m_edits.state().records, QList<TranscriptEditRecord>{editRecord(1)});
}

TEST_F(TranscriptEditTest, ClearEmptiesTheStack)
{
    edit(1);
    // clear() returns the state it leaves behind, which equals a default TranscriptEditState.
    EXPECT_EQ(m_edits.clear(), TranscriptEditState{});
    EXPECT_EQ(succeeded(m_edits.undo(kMeetingA)), std::nullopt);
}

} // namespace
} // namespace cf

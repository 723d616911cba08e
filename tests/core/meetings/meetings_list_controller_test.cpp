// The shared meetings list: which call's result is applied, what a silent
// refresh answers when it is overtaken, the refreshes the meeting-state
// stream asks for, and the current recording's start time read from it.

#include "core/meetings/meetings_list_controller.h"

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"
#include "core/ready_tasks.h"
#include "core/session/meeting_controller.h"
#include "native/api_error.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_meetings_port.h"
#include "platform/async/spawn.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::Gate;
using test::GateAwaiter;
using test::waitUntil;
using Value = AsyncValue<QList<Meeting>>;

// Tag the silent-refresh cases pass to m_log.lines, so that only the controller's lines are
// compared, in order.
const QString kTag = QStringLiteral("meetings_list");

// Sets only id, start time and an ended status; the braces value-initialise the rest. Two meetings
// built with the same arguments therefore compare equal, and the list assertions rely on that.
Meeting meeting(const char* id, qint64 startedAtMs = 1'715'328'000'000)
{
    Meeting m{};
    m.id = QString::fromLatin1(id);
    m.startedAtMs = startedAtMs;
    m.status = MeetingStatus::ended;
    return m;
}

Result<QList<Meeting>> listed(QList<Meeting> meetings)
{
    return Result<QList<Meeting>>(Success<QList<Meeting>>(std::move(meetings)));
}

// A failed reply whose CfException carries the given code, network error by default; the tests
// read back only the code.
Result<QList<Meeting>> failed(CfErrorCode code = CfErrorCode::networkError)
{
    return Result<QList<Meeting>>(Fail(CfException(code, QStringLiteral("offline"))));
}

// One scripted answer of the core's list, held back until released.
struct Answer {
    // Shared so that the test keeps a handle to release while the controller's pending task waits
    // on the same gate.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // next() always fills this before queuing the answer; answered dereferences it without a
    // check.
    std::optional<Result<QList<Meeting>>> result;
};

// The task handed to the controller: it suspends on the gate and returns the scripted result once
// released. The order of release, not of calls, decides which reply arrives first. Release resumes
// it at once, which is why the tests assert right after release() without spinning.
QCoro::Task<Result<QList<Meeting>>> answered(std::shared_ptr<Answer> answer)
{
    co_await GateAwaiter{*answer->gate};
    co_return *answer->result;
}

// Drives loadSilent's task and stores its boolean. out stays nullopt while the refresh is pending,
// so tests can tell "not answered yet" from false.
QCoro::Task<void> storeAnswer(QCoro::Task<bool> task, std::optional<bool>& out)
{
    out = co_await std::move(task);
}

// Drives a load task and sets done only after it has finished, whatever it applied.
QCoro::Task<void> flagDone(QCoro::Task<void> task, bool& done)
{
    co_await std::move(task);
    done = true;
}

// Fixture around one controller whose list source hands out scripted answers in call order. It
// records every state the controller emits. The driving tasks are kept in m_drivers for the test's
// lifetime.
class MeetingsListControllerTest : public testing::Test {
protected:
    MeetingsListControllerTest()
    {
        // Snapshots the state on each stateChanged, so the silent cases can check that no emitted
        // state was loading.
        QObject::connect(&m_controller, &ControllerBase::stateChanged,
                         [this] { m_states.push_back(m_controller.state()); });
    }

    // The next call of the core's list answers this once released.
    std::shared_ptr<Answer> next(Result<QList<Meeting>> result)
    {
        // Queued in call order: the nth call of the list source gets the nth answer from next(),
        // whatever order the gates are later released in.
        auto answer = std::make_shared<Answer>();
        answer->result = std::move(result);
        m_answers.push_back(answer);
        return answer;
    }

    // The next call answers at once.
    void nextReady(Result<QList<Meeting>> result) { next(std::move(result))->gate->release(); }

    // With a ready answer, the load finishes before this returns, so done is already true.
    void startLoad(bool& done) { m_drivers.push_back(flagDone(m_controller.load(), done)); }
    // Starts loadSilent now; result stays empty until the refresh answers.
    void startSilent(std::optional<bool>& answer) { m_drivers.push_back(storeAnswer(m_controller.loadSilent(), answer)); }

    // Brings the controller to a shown list through one completed load, using one queued answer.
    // It then clears the recorded states and the log, so the test body sees only its own.
    void loaded(QList<Meeting> meetings)
    {
        nextReady(listed(std::move(meetings)));
        bool done = false;
        startLoad(done);
        // Fails here if the ready answer did not complete the load synchronously.
        ASSERT_TRUE(done);
        m_states.clear();
        m_log.clear();
    }

    // Gives the list only when holdsData says the state shows data. It is null during loading and
    // on error, even though an error state still carries the previous list as its value.
    const QList<Meeting>* shown() const
    {
        return MeetingsListController::holdsData(m_controller.state()) ? m_controller.state().valueOrNull() : nullptr;
    }

    test::LogCapture m_log;
    std::deque<std::shared_ptr<Answer>> m_answers;
    // Counts calls of the list source, so a test can tell whether loadSilent started a load of its
    // own.
    int m_calls = 0;
    // m_answers and m_calls are declared before the controller, so they exist whenever its source
    // runs. m_drivers is declared after it, so the suspended tasks are destroyed before the
    // controller.
    MeetingsListController m_controller{[this] {
        ++m_calls;
        // Each call takes the oldest queued answer, so a test must queue one with next() for every
        // call it expects.
        std::shared_ptr<Answer> answer = m_answers.front();
        m_answers.pop_front();
        return answered(answer);
    }};
    std::vector<Value> m_states;
    std::vector<QCoro::Task<void>> m_drivers;
};

// A fresh controller is loading with no value, generation zero and no failure, before any call of
// its source.
TEST_F(MeetingsListControllerTest, StartsLoadingAtGenerationZero)
{
    EXPECT_TRUE(m_controller.state().isLoading());
    EXPECT_FALSE(m_controller.state().hasValue());
    EXPECT_EQ(m_controller.generation(), 0u);
    EXPECT_FALSE(m_controller.lastLoadFailed());
}

// loaded() leaves generation 1, and this load makes it 2. The list already shown gives way to
// loading until the gated reply is released.
TEST_F(MeetingsListControllerTest, LoadShowsLoadingThenTheCoresList)
{
    loaded({meeting("old")});
    auto answer = next(listed({meeting("b"), meeting("a")}));
    bool done = false;
    startLoad(done);
    EXPECT_TRUE(m_controller.state().isLoading()) << "the list on screen gives way to the loading view";
    EXPECT_FALSE(done);

    answer->gate->release();

    EXPECT_TRUE(done);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(*shown(), (QList<Meeting>{meeting("b"), meeting("a")})) << "the core's order";
    EXPECT_FALSE(m_controller.lastLoadFailed());
    EXPECT_EQ(m_controller.generation(), 2u);
}

TEST_F(MeetingsListControllerTest, AFailedLoadIsTheErrorStateWithItsException)
{
    loaded({meeting("old")});
    nextReady(failed());
    bool done = false;
    startLoad(done);

    ASSERT_TRUE(m_controller.state().hasError());
    EXPECT_FALSE(m_controller.state().isLoading());
    EXPECT_TRUE(m_controller.lastLoadFailed());
    // error() holds an exception_ptr; rethrowing it and catching CfException is how the code is
    // read.
    try {
        std::rethrow_exception(m_controller.state().error());
    } catch (const CfException& error) {
        EXPECT_EQ(error.code(), CfErrorCode::networkError);
    }
    // The last list stays inside the value for readers of the carried data.
    ASSERT_TRUE(m_controller.state().hasValue());
    EXPECT_EQ(m_controller.state().value(), (QList<Meeting>{meeting("old")}));

    // After a failure, a successful empty list counts as shown data and clears lastLoadFailed;
    // done is reused and not checked again.
    nextReady(listed({}));
    startLoad(done);
    ASSERT_NE(shown(), nullptr);
    EXPECT_TRUE(shown()->isEmpty());
    EXPECT_FALSE(m_controller.lastLoadFailed());
}

// The first call gets "first" and the second gets "second". Releasing the second first applies it.
// The first's later reply is dropped because a newer call exists, yet its load task still
// completes.
TEST_F(MeetingsListControllerTest, TwoLoadsInARowShowTheSecondEvenWhenTheFirstAnswersLast)
{
    auto first = next(listed({meeting("first")}));
    auto second = next(listed({meeting("second")}));
    bool firstDone = false;
    bool secondDone = false;
    startLoad(firstDone);
    startLoad(secondDone);

    second->gate->release();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(*shown(), (QList<Meeting>{meeting("second")}));
    first->gate->release();

    EXPECT_TRUE(firstDone);
    EXPECT_EQ(*shown(), (QList<Meeting>{meeting("second")}));
}

// An overtaken call's failure is dropped like its success would be: it must not set lastLoadFailed
// over the newer list. Both loads share one done flag.
TEST_F(MeetingsListControllerTest, ADroppedFailureLeavesTheNewerListAndNoFailure)
{
    auto first = next(failed());
    auto second = next(listed({meeting("second")}));
    bool done = false;
    startLoad(done);
    startLoad(done);
    second->gate->release();
    first->gate->release();
    ASSERT_NE(shown(), nullptr);
    EXPECT_FALSE(m_controller.lastLoadFailed());
}

// One reply to a silent refresh over an already shown list. It gives the boolean the refresh
// should answer, the list and lastLoadFailed afterwards, and the exact lines logged under kTag.
struct SilentCase {
    const char* name;
    Result<QList<Meeting>> reply;
    bool answer;
    QList<Meeting> shownAfter;
    bool failedAfter;
    std::vector<QString> log;
};

// Lets gtest name the case in failure output instead of printing its bytes.
void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << c.name;
}

class MeetingsListSilentTest : public MeetingsListControllerTest, public testing::WithParamInterface<SilentCase> {};

// Covers both outcomes: on failure the old list stays shown, yet lastLoadFailed becomes true.
// Every recorded state is checked to be non-loading.
TEST_P(MeetingsListSilentTest, KeepsTheListOnScreenThroughout)
{
    const SilentCase& c = GetParam();
    loaded({meeting("old")});
    auto answer = next(c.reply);
    std::optional<bool> result;
    startSilent(result);
    // Not answered while its reply is held back.
    EXPECT_FALSE(result.has_value());
    answer->gate->release();

    EXPECT_EQ(result, c.answer);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(*shown(), c.shownAfter);
    EXPECT_EQ(m_controller.lastLoadFailed(), c.failedAfter);
    for (const Value& state : m_states)
        EXPECT_FALSE(state.isLoading()) << "never passes through loading";
    EXPECT_EQ(m_log.lines(kTag), c.log);
}

// Success answers true and shows the two new meetings, logging the count 2. Failure answers false,
// keeps the old list and logs a warning. Both start with the same refresh line.
INSTANTIATE_TEST_SUITE_P(
    Replies, MeetingsListSilentTest,
    testing::Values(
        SilentCase{"Success", listed({meeting("new"), meeting("old")}), true, {meeting("new"), meeting("old")}, false,
                   {QStringLiteral("INFO loadSilent: 后台刷新（保留旧 data）"),
                    QStringLiteral("INFO loadSilent 完成: 2 场会议")}},
        SilentCase{"Failure", failed(), false, {meeting("old")}, true,
                   {QStringLiteral("INFO loadSilent: 后台刷新（保留旧 data）"), QStringLiteral("WARN loadSilent 失败")}}),
    [](const testing::TestParamInfo<SilentCase>& param) { return std::string(param.param.name); });

// The state is still loading, so there is no data to keep and loadSilent starts a load of its own,
// which makes m_calls 2. Settling the earlier load does not answer it, because its own load is
// newer; it answers true only when that load succeeds.
TEST_F(MeetingsListControllerTest, SilentWithoutDataRunsItsOwnLoadAndAnswersAfterTheNewestCall)
{
    auto running = next(listed({meeting("first")}));
    bool loadDone = false;
    startLoad(loadDone);
    auto own = next(listed({meeting("own")}));
    std::optional<bool> answer;
    startSilent(answer);
    EXPECT_EQ(m_calls, 2) << "a load of its own";
    EXPECT_TRUE(m_controller.state().isLoading());

    running->gate->release();
    EXPECT_TRUE(loadDone);
    EXPECT_FALSE(answer.has_value()) << "its own load is the newest";
    own->gate->release();

    EXPECT_EQ(answer, true);
    EXPECT_EQ(*shown(), (QList<Meeting>{meeting("own")}));
    EXPECT_EQ(m_controller.generation(), 3u);
}

// After a failed load there is no data, so the silent refresh loads. Both replies are ready, so it
// answers false at once and the state stays an error.
TEST_F(MeetingsListControllerTest, SilentAfterAFailedLoadLoadsAndAnswersFalseWhenThatFailsToo)
{
    nextReady(failed());
    bool done = false;
    startLoad(done);
    nextReady(failed());
    std::optional<bool> answer;
    startSilent(answer);
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(m_controller.state().hasError());
}

// The newest call's reply and the answer the overtaken silent refresh must give for it.
struct SupersededCase {
    const char* name;
    Result<QList<Meeting>> newest;
    bool answer;
};

void PrintTo(const SupersededCase& c, std::ostream* out)
{
    *out << c.name;
}

class MeetingsListSupersededTest : public MeetingsListControllerTest,
                                   public testing::WithParamInterface<SupersededCase> {};

// A silent refresh overtaken by a load answers only once that load has
// settled, from the state it left, whatever its own reply was.
TEST_P(MeetingsListSupersededTest, AnswersFromTheNewestCall)
{
    const SupersededCase& c = GetParam();
    loaded({meeting("old")});
    auto silent = next(listed({meeting("silent")}));
    std::optional<bool> answer;
    startSilent(answer);
    auto newest = next(c.newest);
    bool loadDone = false;
    startLoad(loadDone);

    silent->gate->release();
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(m_controller.state().isLoading()) << "its result was dropped";
    // Only now does the silent refresh answer: true if the newest load succeeded, false if it
    // failed.
    newest->gate->release();

    EXPECT_EQ(answer, c.answer);
}

// Succeeds expects true and Fails expects false, whatever the silent refresh's own reply was.
INSTANTIATE_TEST_SUITE_P(Newest, MeetingsListSupersededTest,
                         testing::Values(SupersededCase{"Succeeds", listed({meeting("new")}), true},
                                         SupersededCase{"Fails", failed(), false}),
                         [](const testing::TestParamInfo<SupersededCase>& param) { return std::string(param.param.name); });

// Three calls are queued as a, b and c: two silent refreshes, then a load. Releasing a and b
// answers neither, because c is newer than both. Once c succeeds, both answer true, even though
// b's own reply failed.
TEST_F(MeetingsListControllerTest, AChainOfOvertakingCallsIsFollowedToTheLast)
{
    loaded({meeting("old")});
    auto a = next(listed({meeting("a")}));
    auto b = next(failed());
    auto c = next(listed({meeting("c")}));
    std::optional<bool> first;
    std::optional<bool> second;
    startSilent(first);
    startSilent(second);
    bool done = false;
    startLoad(done);

    a->gate->release();
    b->gate->release();
    EXPECT_FALSE(first.has_value());
    EXPECT_FALSE(second.has_value());
    c->gate->release();

    EXPECT_EQ(first, true);
    EXPECT_EQ(second, true) << "b's failure was dropped, the newest call succeeded";
}

// The controller is destroyed while both calls wait on their gates. Releasing them afterwards
// still completes the load task, and the silent refresh answers false.
TEST_F(MeetingsListControllerTest, AResultAfterTheControllerHasGoneIsDropped)
{
    auto forLoad = next(listed({meeting("late")}));
    auto forSilent = next(listed({meeting("later")}));
    bool done = false;
    std::optional<bool> silent;
    {
        // A separate controller with the same queued-answer source, so that this scope can end its
        // lifetime before the replies arrive.
        auto controller = std::make_unique<MeetingsListController>([this] {
            std::shared_ptr<Answer> answer = m_answers.front();
            m_answers.pop_front();
            return answered(answer);
        });
        m_drivers.push_back(flagDone(controller->load(), done));
        m_drivers.push_back(storeAnswer(controller->loadSilent(), silent));
    }
    forLoad->gate->release();
    forSilent->gate->release();
    EXPECT_TRUE(done);
    EXPECT_EQ(silent, false);
}

// A newly emitted meeting state, the one before it (nullopt for the first emission) and whether
// the list should reload.
struct RefreshCase {
    const char* name;
    MeetingState next;
    std::optional<MeetingState> previous;
    bool refresh;
};

void PrintTo(const RefreshCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShouldRefreshOnStateTest : public testing::TestWithParam<RefreshCase> {};

TEST_P(ShouldRefreshOnStateTest, Verdict)
{
    EXPECT_EQ(MeetingsListController::shouldRefreshOnState(GetParam().next, GetParam().previous), GetParam().refresh);
}

// Builds a MeetingState from id, status and asr; the fourth and fifth fields are fixed to nullopt
// and false, so the cases vary only these three.
MeetingState state(std::optional<QString> id, MeetingStateStatus status, bool asr = true)
{
    return MeetingState{std::move(id), status, asr, std::nullopt, false};
}

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");

// The cases match this rule: the first state always refreshes. After that, a refresh happens when
// the status changes, or when the new id is present and differs from the previous one. A vanishing
// id with the same status, or a change only in asr, does not refresh.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShouldRefreshOnStateTest,
    testing::Values(
        RefreshCase{"FirstWithId", state(kA, MeetingStateStatus::recording), std::nullopt, true},
        RefreshCase{"FirstWithoutId", state(std::nullopt, MeetingStateStatus::recording), std::nullopt, true},
        RefreshCase{"SameIdSameStatus", state(kA, MeetingStateStatus::recording),
                    state(kA, MeetingStateStatus::recording), false},
        RefreshCase{"OnlyAnotherFieldChanged", state(kA, MeetingStateStatus::recording, false),
                    state(kA, MeetingStateStatus::recording, true), false},
        RefreshCase{"NewStatus", state(kA, MeetingStateStatus::paused), state(kA, MeetingStateStatus::recording), true},
        RefreshCase{"AnotherMeeting", state(kB, MeetingStateStatus::recording),
                    state(kA, MeetingStateStatus::recording), true},
        RefreshCase{"IdAppears", state(kA, MeetingStateStatus::recording),
                    state(std::nullopt, MeetingStateStatus::recording), true},
        RefreshCase{"IdGoesSameStatus", state(std::nullopt, MeetingStateStatus::ended),
                    state(kA, MeetingStateStatus::ended), false},
        RefreshCase{"IdGoesNewStatus", state(std::nullopt, MeetingStateStatus::ended),
                    state(kA, MeetingStateStatus::recording), true},
        RefreshCase{"NoIdEitherSameStatus", state(std::nullopt, MeetingStateStatus::importing),
                    state(std::nullopt, MeetingStateStatus::importing), false}),
    [](const testing::TestParamInfo<RefreshCase>& param) { return std::string(param.param.name); });

// Completes at once, so a listMeetings call yields the list without suspending.
QCoro::Task<QList<Meeting>> readyMeetings(QList<Meeting> meetings)
{
    co_return meetings;
}

// Runs the real providers in a container whose port is a mock and whose meeting-state stream is
// fed by the test. listMeetings counts its calls and copies m_listed as it stands at each call.
class MeetingsListProviderTest : public testing::Test {
protected:
    MeetingsListProviderTest()
    {
        test::usePort(m_container, m_port);
        m_container.overrideWith(meetingStateStreamProvider, [this](Ref) { return m_states.stream(); });
        // A default action, not an expectation, so any number of list calls is allowed and only
        // m_listCalls is checked.
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([this] {
            ++m_listCalls;
            return readyMeetings(m_listed);
        });
    }

    // Spins the event loop for 20 ms after adding the state, so the provider's reaction, a reload
    // or none, has run before calls are counted.
    void emitState(MeetingState next)
    {
        m_states.add(std::move(next));
        test::spinFor(std::chrono::milliseconds(20));
    }

    std::shared_ptr<MockAreaPorts> m_port =
        std::make_shared<MockAreaPorts>();
    StreamController<MeetingState> m_states;
    // Declared after the port and the stream, so it is destroyed before them.
    ProviderContainer m_container;
    QList<Meeting> m_listed{meeting("a")};
    int m_listCalls = 0;
};

// The first state reloads (1 call). The same id and status, with or without asr changed, do not. A
// new status (2 calls) and then another id (3 calls) each reload.
TEST_F(MeetingsListProviderTest, RefreshesOnlyForAnotherMeetingOrStatus)
{
    // Reading the controller alone starts no list call.
    auto controller = m_container.controller(meetingsListProvider);
    test::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(m_listCalls, 0) << "it does not load by itself";

    emitState(state(kA, MeetingStateStatus::recording));
    EXPECT_EQ(m_listCalls, 1);
    ASSERT_TRUE(MeetingsListController::holdsData(controller->state()));

    emitState(state(kA, MeetingStateStatus::recording));
    emitState(state(kA, MeetingStateStatus::recording, false));
    EXPECT_EQ(m_listCalls, 1);

    emitState(state(kA, MeetingStateStatus::paused));
    EXPECT_EQ(m_listCalls, 2);
    emitState(state(kB, MeetingStateStatus::paused));
    EXPECT_EQ(m_listCalls, 3);
}

// After a load shows data, invalidatePerAccount puts the list back to loading.
TEST_F(MeetingsListProviderTest, TheAccountResetStartsAgainFromLoading)
{
    auto controller = m_container.controller(meetingsListProvider);
    test::runTask(controller->load());
    ASSERT_TRUE(MeetingsListController::holdsData(m_container.read(meetingsListProvider)));
    invalidatePerAccount(m_container.ref());
    EXPECT_TRUE(m_container.read(meetingsListProvider).isLoading());
}

// The current recording's start time stays nullopt until an id is set and the loaded list has a
// meeting with that id. With duplicates, the first match wins (42, not 43).
TEST_F(MeetingsListProviderTest, CurrentRecordingStartedAtFollowsTheIdAndTheList)
{
    m_listed = {meeting("other", 1), meeting("live", 42), meeting("live", 43)};
    std::vector<std::optional<qint64>> heard;
    // Records each new value; the listener is not called on subscribing, and an unchanged value is
    // not heard again.
    ProviderSubscription subscription = m_container.listen(
        currentRecordingStartedAtProvider,
        [&heard](const std::optional<std::optional<qint64>>&, const std::optional<qint64>& next) { heard.push_back(next); });
    EXPECT_EQ(m_container.read(currentRecordingStartedAtProvider), std::nullopt) << "no current recording";

    auto meetingController = m_container.controller(meetingControllerProvider);
    meetingController->setCurrentRecording(QStringLiteral("live"), true);
    EXPECT_EQ(m_container.read(currentRecordingStartedAtProvider), std::nullopt) << "the list has not loaded";

    test::runTask(m_container.controller(meetingsListProvider)->load());
    EXPECT_EQ(m_container.read(currentRecordingStartedAtProvider), 42) << "the first meeting of that id";

    // Another field of the live meeting, or a reload with the same start:
    // the listeners hear nothing.
    meetingController->setPausedState(QStringLiteral("live"), true);
    test::runTask(m_container.controller(meetingsListProvider)->load());
    EXPECT_EQ(heard, (std::vector<std::optional<qint64>>{42}));

    // A reload without the id drops the value to nullopt, and a reload with it gives 42 again.
    // Clearing the recording gives nullopt: four changes in all.
    m_listed = {meeting("other", 1)};
    test::runTask(m_container.controller(meetingsListProvider)->load());
    EXPECT_EQ(m_container.read(currentRecordingStartedAtProvider), std::nullopt) << "not in the list";

    m_listed = {meeting("live", 42)};
    test::runTask(m_container.controller(meetingsListProvider)->load());
    meetingController->clearRecording();
    EXPECT_EQ(m_container.read(currentRecordingStartedAtProvider), std::nullopt);
    EXPECT_EQ(heard, (std::vector<std::optional<qint64>>{42, std::nullopt, 42, std::nullopt}));
}

} // namespace
} // namespace cf

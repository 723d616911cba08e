// The to-do list's holder: both core lists asked for at once, which failure
// is shown, a silent refresh that keeps the list, and the generation
// counter that drops every result but the newest.

#include "features/todos/logic/todo_list_controller.h"

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <gmock/gmock.h>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"

namespace cf {
namespace {

using test::Gate;
using test::GateAwaiter;
using Value = AsyncValue<QList<TodoGroup>>;

// Shared between the test, which opens the gate, and the awaiting coroutine; result must be set
// before the gate opens.
template <typename T>
struct Answer {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::optional<Result<T>> result;
};

// What the core's port answers once the gate opens: the value, or the
// failure as the core's error.
template <typename T>
QCoro::Task<T> answered(std::shared_ptr<Answer<T>> answer)
{
    // Suspends until the test releases this answer, so each port call's timing is under the test's
    // control.
    co_await GateAwaiter{*answer->gate};
    if (const Fail* failure = answer->result->failure())
        throw ApiError(wireCode(failure->error().code()), failure->error().message());
    co_return answer->result->success()->value();
}

// The id doubles as the title, so groups can be checked by id alone.
Meeting meeting(const char* id)
{
    Meeting m{};
    m.id = QString::fromLatin1(id);
    m.title = QString::fromLatin1(id);
    return m;
}

ActionItemRow item(const char* meetingId, const char* text)
{
    ActionItemRow row{};
    row.meetingId = QString::fromLatin1(meetingId);
    row.text = QString::fromLatin1(text);
    return row;
}

// A failed Result carrying a CfException; answered turns it back into a thrown ApiError with the
// same code and message.
template <typename T>
Result<T> fail(CfErrorCode code, const char* message)
{
    return Result<T>(Fail(CfException(code, QString::fromLatin1(message))));
}

// Sets done only when the wrapped task finishes, so a test can tell a suspended load from a
// finished one.
QCoro::Task<void> flagDone(QCoro::Task<void> task, bool& done)
{
    co_await std::move(task);
    done = true;
}

// Each port call takes the next answer queued by next() or nextReady(), in FIFO order, and counts
// itself, so every load needs one queued pair for each list.
class TodoListControllerTest : public testing::Test {
protected:
    TodoListControllerTest()
    {
        ON_CALL(*m_meetingsPort, listMeetings()).WillByDefault([this] {
            ++m_meetingCalls;
            auto answer = m_meetingAnswers.front();
            m_meetingAnswers.pop_front();
            return answered(answer);
        });
        ON_CALL(*m_notesPort, listOpenActionItems()).WillByDefault([this] {
            ++m_itemCalls;
            auto answer = m_itemAnswers.front();
            m_itemAnswers.pop_front();
            return answered(answer);
        });
    }

    using MeetingsAnswer = Answer<QList<Meeting>>;
    using ItemsAnswer = Answer<QList<ActionItemRow>>;

    // The next call of both lists; held until released.
    std::pair<std::shared_ptr<MeetingsAnswer>, std::shared_ptr<ItemsAnswer>> next(Result<QList<Meeting>> meetings,
                                                                                  Result<QList<ActionItemRow>> items)
    {
        auto meetingsAnswer = std::make_shared<MeetingsAnswer>();
        meetingsAnswer->result = std::move(meetings);
        auto itemsAnswer = std::make_shared<ItemsAnswer>();
        itemsAnswer->result = std::move(items);
        m_meetingAnswers.push_back(meetingsAnswer);
        m_itemAnswers.push_back(itemsAnswer);
        return {meetingsAnswer, itemsAnswer};
    }

    // Queues answers that are already released, so the load finishes without waiting.
    void nextReady(Result<QList<Meeting>> meetings, Result<QList<ActionItemRow>> items)
    {
        const auto [a, b] = next(std::move(meetings), std::move(items));
        a->gate->release();
        b->gate->release();
    }

    // Opens the items gate before the meetings gate; the load can finish only after both are open.
    static void release(const std::pair<std::shared_ptr<MeetingsAnswer>, std::shared_ptr<ItemsAnswer>>& answers)
    {
        answers.second->gate->release();
        answers.first->gate->release();
    }

    // QCoro tasks start eagerly, so the returned flag tells whether the task finished before its
    // first suspension. The task and its flag are kept so the task outlives this call and later
    // checks can read the flag.
    bool run(QCoro::Task<void> task)
    {
        auto done = std::make_shared<bool>(false);
        m_drivers.push_back(flagDone(std::move(task), *done));
        m_flags.push_back(done);
        return *done;
    }

    // Empty while the state holds no value, as when loading or failed.
    QStringList shownMeetingIds() const
    {
        QStringList ids;
        if (const QList<TodoGroup>* groups = m_controller.state().valueOrNull()) {
            for (const TodoGroup& group : *groups)
                ids.append(group.meetingId);
        }
        return ids;
    }

    // Rethrows the stored error to read a CfException's message; any other type yields an empty
    // string.
    static QString errorMessage(const Value& value)
    {
        try {
            std::rethrow_exception(value.error());
        } catch (const CfException& error) {
            return error.message();
        } catch (...) {
        }
        return QString();
    }

    // Captures log lines so a test can count those written under a category.
    test::LogCapture m_log;
    std::deque<std::shared_ptr<MeetingsAnswer>> m_meetingAnswers;
    std::deque<std::shared_ptr<ItemsAnswer>> m_itemAnswers;
    int m_meetingCalls = 0;
    int m_itemCalls = 0;
    std::shared_ptr<testing::NiceMock<MockMeetingsPort>> m_meetingsPort =
        std::make_shared<testing::NiceMock<MockMeetingsPort>>();
    std::shared_ptr<testing::NiceMock<MockNotesPort>> m_notesPort = std::make_shared<testing::NiceMock<MockNotesPort>>();
    // Declared after both ports, so they are built before the controller's initializer uses them.
    TodoListController m_controller{std::make_shared<MeetingService>(m_meetingsPort, nullptr, m_notesPort)};
    // Declared after the controller, so suspended tasks are destroyed before it.
    std::vector<QCoro::Task<void>> m_drivers;
    std::vector<std::shared_ptr<bool>> m_flags;
};

// Factories so each use builds a fresh Result for next() to move from; the items name B before A,
// so the groups show B then A.
const auto kTwoGroups = [] { return Result<QList<ActionItemRow>>(Success(QList<ActionItemRow>{item("B", "x"), item("A", "y")})); };
const auto kMeetingsAB = [] { return Result<QList<Meeting>>(Success(QList<Meeting>{meeting("A"), meeting("B")})); };

// A new controller is loading, has not failed and is at generation zero.
TEST_F(TodoListControllerTest, StartsLoadingAtGenerationZero)
{
    EXPECT_TRUE(m_controller.state().isLoading());
    EXPECT_EQ(m_controller.generation(), 0u);
    EXPECT_FALSE(m_controller.lastLoadFailed());
}

// Both port calls are counted before any answer is released, so the two lists are requested
// together; one load moves the generation to 1.
TEST_F(TodoListControllerTest, LoadAsksBothListsAtOnceAndShowsTheGroups)
{
    const auto answers = next(kMeetingsAB(), kTwoGroups());
    EXPECT_FALSE(run(m_controller.load()));
    // Both calls are made before either answers.
    EXPECT_EQ(m_meetingCalls, 1);
    EXPECT_EQ(m_itemCalls, 1);
    EXPECT_TRUE(m_controller.state().isLoading());
    release(answers);
    EXPECT_TRUE(*m_flags.back());
    EXPECT_TRUE(TodoListController::holdsData(m_controller.state()));
    EXPECT_EQ(shownMeetingIds(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(m_controller.generation(), 1u);
}

struct FailureCase {
    bool meetingsFail;
    bool itemsFail;
    const char* shown;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& row)
{
    return out << "meetings " << (row.meetingsFail ? "fail" : "answer") << ", items "
               << (row.itemsFail ? "fail" : "answer");
}

class TodoListFailure : public TodoListControllerTest, public testing::WithParamInterface<FailureCase> {};

// When both calls fail, the meetings message is the one shown; the next successful load clears the
// failure flag.
TEST_P(TodoListFailure, ShowsTheFailureWithTheMeetingsOneFirst)
{
    const FailureCase& row = GetParam();
    nextReady(row.meetingsFail ? fail<QList<Meeting>>(CfErrorCode::networkError, "meetings down") : kMeetingsAB(),
              row.itemsFail ? fail<QList<ActionItemRow>>(CfErrorCode::networkError, "items down") : kTwoGroups());
    EXPECT_TRUE(run(m_controller.load()));
    EXPECT_TRUE(m_controller.state().hasError());
    EXPECT_EQ(errorMessage(m_controller.state()), QString::fromLatin1(row.shown));
    EXPECT_TRUE(m_controller.lastLoadFailed());

    nextReady(kMeetingsAB(), kTwoGroups());
    EXPECT_TRUE(run(m_controller.load()));
    EXPECT_TRUE(TodoListController::holdsData(m_controller.state()));
    EXPECT_FALSE(m_controller.lastLoadFailed());
}

INSTANTIATE_TEST_SUITE_P(Table, TodoListFailure,
                         testing::Values(FailureCase{true, false, "meetings down"},
                                         FailureCase{false, true, "items down"},
                                         FailureCase{true, true, "meetings down"}));

// The second load raises the generation to 2. The first load still finishes later, but its result
// is dropped as stale, so only C stays shown.
TEST_F(TodoListControllerTest, ALoadOvertakenByANewerOneIsDropped)
{
    const auto first = next(kMeetingsAB(), kTwoGroups());
    EXPECT_FALSE(run(m_controller.load()));
    const auto second = next(kMeetingsAB(), Result<QList<ActionItemRow>>(Success(QList<ActionItemRow>{item("C", "z")})));
    EXPECT_FALSE(run(m_controller.load()));
    EXPECT_EQ(m_controller.generation(), 2u);

    release(second);
    EXPECT_EQ(shownMeetingIds(), QStringList{QStringLiteral("C")});
    release(first);
    EXPECT_TRUE(*m_flags[0]);
    EXPECT_EQ(shownMeetingIds(), QStringList{QStringLiteral("C")});
}

// The first load's failure arrives after a newer silent load succeeded, so it neither replaces the
// data nor sets the failure flag.
TEST_F(TodoListControllerTest, AStaleFailureDoesNotMarkTheListFailed)
{
    const auto first = next(fail<QList<Meeting>>(CfErrorCode::networkError, "old"), kTwoGroups());
    EXPECT_FALSE(run(m_controller.load()));
    nextReady(kMeetingsAB(), kTwoGroups());
    EXPECT_TRUE(run(m_controller.loadSilent()));
    release(first);
    EXPECT_TRUE(TodoListController::holdsData(m_controller.state()));
    EXPECT_FALSE(m_controller.lastLoadFailed());
}

// With a list already shown, a silent load emits no stateChanged at start or on failure; it only
// sets the failure flag and writes one log line. The log is cleared before release so only the
// failure's line is counted.
TEST_F(TodoListControllerTest, ASilentLoadKeepsTheListAndOnlyMarksAFailure)
{
    nextReady(kMeetingsAB(), kTwoGroups());
    EXPECT_TRUE(run(m_controller.load()));
    std::vector<Value> states;
    QObject::connect(&m_controller, &ControllerBase::stateChanged, [&] { states.push_back(m_controller.state()); });

    const auto answers = next(kMeetingsAB(), fail<QList<ActionItemRow>>(CfErrorCode::networkError, "items down"));
    EXPECT_FALSE(run(m_controller.loadSilent()));
    EXPECT_TRUE(states.empty()) << "the list stays on screen while the refresh runs";
    m_log.clear();
    release(answers);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(shownMeetingIds(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(m_controller.lastLoadFailed());
    ASSERT_EQ(m_log.lines(QStringLiteral("todo_list")).size(), 1u);
    EXPECT_TRUE(m_log.lines(QStringLiteral("todo_list"))[0].contains(QStringLiteral("loadSilent 失败")));
}

// A full load started after the silent one wins, and the silent one's later result is dropped.
TEST_F(TodoListControllerTest, ASilentLoadOvertakenByANewerLoadIsDropped)
{
    nextReady(kMeetingsAB(), kTwoGroups());
    EXPECT_TRUE(run(m_controller.load()));
    const auto silent = next(kMeetingsAB(), Result<QList<ActionItemRow>>(Success(QList<ActionItemRow>{item("S", "s")})));
    EXPECT_FALSE(run(m_controller.loadSilent()));
    nextReady(kMeetingsAB(), Result<QList<ActionItemRow>>(Success(QList<ActionItemRow>{item("L", "l")})));
    EXPECT_TRUE(run(m_controller.load()));
    release(silent);
    EXPECT_EQ(shownMeetingIds(), QStringList{QStringLiteral("L")});
}

// With no list yet, a silent load shows the loading state like a full load, and the generation
// rises from 0 to 2.
TEST_F(TodoListControllerTest, ASilentLoadWithoutAListLoadsInFull)
{
    const auto answers = next(kMeetingsAB(), kTwoGroups());
    EXPECT_FALSE(run(m_controller.loadSilent()));
    EXPECT_TRUE(m_controller.state().isLoading());
    EXPECT_EQ(m_controller.generation(), 2u);
    release(answers);
    EXPECT_TRUE(TodoListController::holdsData(m_controller.state()));
}

} // namespace
} // namespace cf

// The to-do page's logic through a fake host: what it shows for each state
// of the account's list, which load the first frame runs, and where a
// group, an item or the empty state's action sends the user.

#include "features/todos/logic/todo_page_controller.h"

#include <memory>
#include <ostream>
#include <stdexcept>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "core/services/meeting_service.h"
#include "features/todos/logic/todo_list_controller.h"
#include "features/todos/logic/todo_page_host.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using testing::NiceMock;
using Body = TodoPageViewState::Body;

class FakeTodoPageHost : public TodoPageHost {
public:
    MOCK_METHOD(void, go, (const QString& location), (override));
};

Meeting meeting(const char* id)
{
    Meeting m{};
    m.id = QString::fromLatin1(id);
    m.title = QString::fromLatin1(id);
    return m;
}

ActionItemRow item(const char* meetingId)
{
    ActionItemRow row{};
    row.meetingId = QString::fromLatin1(meetingId);
    row.text = QStringLiteral("发邮件");
    return row;
}

class TodoPageControllerTest : public testing::Test {
protected:
    TodoPageControllerTest()
    {
        ON_CALL(*m_meetings, listMeetings()).WillByDefault([] { return ready(QList<Meeting>{meeting("m1")}); });
        answerItems({item("m1")});
    }

    // Replaces the notes port's default answer; the lambda holds its own copy of the list and
    // returns it on every call until the next answerItems or failItems.
    void answerItems(QList<ActionItemRow> items)
    {
        ON_CALL(*m_notes, listOpenActionItems()).WillByDefault([items] { return ready(items); });
    }

    // Makes every items request fail with the given error, either an ApiError or any other
    // exception type, copied into the lambda.
    template <typename E>
    void failItems(E error)
    {
        ON_CALL(*m_notes, listOpenActionItems()).WillByDefault([error] {
            return failing<QList<ActionItemRow>>(error);
        });
    }

    test::LogCapture m_log;
    std::shared_ptr<NiceMock<MockMeetingsPort>> m_meetings = std::make_shared<NiceMock<MockMeetingsPort>>();
    std::shared_ptr<NiceMock<MockNotesPort>> m_notes = std::make_shared<NiceMock<MockNotesPort>>();
    // m_list is shared by m_controller and by any controller a test builds later, which is how a
    // second visit finds the list the first one loaded.
    std::shared_ptr<TodoListController> m_list =
        std::make_shared<TodoListController>(std::make_shared<MeetingService>(m_meetings, nullptr, m_notes));
    // Because the host is strict, a go() the test did not expect fails it, so a refused meeting id
    // shows as the absence of a call.
    testing::StrictMock<FakeTodoPageHost> m_host;
    // Declared last, so the list and host it takes are already constructed when it is.
    TodoPageController m_controller{m_list, m_host};
};

TEST_F(TodoPageControllerTest, ShowsTheSpinnerThenTheGroupsOrTheEmptyState)
{
    // Before opened() nothing has been loaded and the body is the spinner.
    EXPECT_EQ(m_controller.state().body, Body::loading);
    m_controller.opened();
    ASSERT_EQ(m_controller.state().body, Body::list);
    ASSERT_EQ(m_controller.state().groups.size(), 1);
    EXPECT_EQ(m_controller.state().groups.first().meetingId, QStringLiteral("m1"));

    // An empty items answer gives the empty state with no groups, not an empty list.
    answerItems({});
    m_controller.reload();
    EXPECT_EQ(m_controller.state().body, Body::empty);
    EXPECT_TRUE(m_controller.state().groups.isEmpty());
}

struct ErrorCase {
    const char* name;
    bool typed;
    QString shown;
    bool logged;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& row)
{
    return out << row.name;
}

class TodoPageErrorTest : public TodoPageControllerTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(TodoPageErrorTest, AFailedLoadShowsItsTextAndTheRetryLoadsAgain)
{
    // The typed case uses the NETWORK_ERROR code; its shown text is the one mapped from the code,
    // not the message items down.
    if (GetParam().typed)
        failItems(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("items down")));
    else
        failItems(std::runtime_error("broken"));
    m_controller.opened();
    ASSERT_EQ(m_controller.state().body, Body::error);
    EXPECT_EQ(m_controller.state().errorText, GetParam().shown);
    EXPECT_EQ(m_log.lines(QStringLiteral("todos")).size(), GetParam().logged ? 1u : 0u);

    answerItems({item("m1")});
    // A retry with the items restored brings the list back.
    m_controller.reload();
    EXPECT_EQ(m_controller.state().body, Body::list);
}

INSTANTIATE_TEST_SUITE_P(Table, TodoPageErrorTest,
                         testing::Values(ErrorCase{"the core's error", true,
                                                   QStringLiteral("网络连接失败，请检查网络后重试"),
                                                   false},
                                         ErrorCase{"anything else", false, QStringLiteral("加载失败，请重试"), true}));

TEST_F(TodoPageControllerTest, TheFirstFrameRefreshesAShownListSilentlyAndLoadsAFailedOneInFull)
{
    m_controller.opened();
    ASSERT_EQ(m_controller.state().body, Body::list);

    // A later visit: the kept list stays on screen while it refreshes.
    TodoPageController revisit(m_list, m_host);
    // A controller built over an already loaded list starts on the list, not on the spinner.
    EXPECT_EQ(revisit.state().body, Body::list);
    std::vector<Body> seen;
    QObject::connect(&revisit, &ControllerBase::stateChanged, [&] { seen.push_back(revisit.state().body); });
    revisit.opened();
    EXPECT_THAT(seen, testing::Each(Body::list)) << "the list stays on screen while it refreshes";
    EXPECT_FALSE(m_list->lastLoadFailed());

    // A list whose last refresh failed is loaded in full, with its spinner.
    failItems(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("down")));
    // m_controller is already showing the list, so this opened() is a refresh, and its failure is
    // what lastLoadFailed records.
    m_controller.opened();
    EXPECT_TRUE(m_list->lastLoadFailed());
    seen.clear();
    answerItems({item("m1")});
    revisit.opened();
    // With the last load failed, the revisit's opened() runs the full load: the spinner first,
    // then the list.
    EXPECT_EQ(seen, (std::vector<Body>{Body::loading, Body::list}));
}

TEST_F(TodoPageControllerTest, AMeetingOpensByASafeLocationAndTheEmptyStateStartsOne)
{
    // The id is percent-encoded into the location: the space becomes %20 and the question mark
    // %3F.
    EXPECT_CALL(m_host, go(QStringLiteral("%1/a%20b%3F").arg(QString::fromLatin1(kPostMeetingPrefix))));
    m_controller.openMeeting(QStringLiteral("a b?"));
    EXPECT_CALL(m_host, go(QString::fromLatin1(kPreMeetingRoute)));
    m_controller.startMeeting();

    // An id that would leave the minutes' location is refused.
    m_controller.openMeeting(QStringLiteral("x/y"));
    m_controller.openMeeting(QString());
    // Both refused ids, one with a slash and one empty, are logged, and under the strict host
    // neither reaches go().
    EXPECT_EQ(m_log.lines(QStringLiteral("todos")).size(), 2u);
}

} // namespace
} // namespace cf

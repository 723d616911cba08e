// The transcript service hands the core's streams through as they come and
// answers the star of a live line as a Result.

#include "core/services/transcript_service.h"

#include <exception>
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using testing::ElementsAre;
using testing::StrictMock;

// Collects what a stream delivers: each item in arrival order, the failure if one comes, and
// whether the end callback ran. Both stream tests wait on done, so the first test also relies on
// done being set after an error, not only after close.
template <typename T>
struct Received {
    std::vector<T> items;
    std::exception_ptr error;
    bool done = false;

    void listenTo(const Stream<T>& stream)
    {
        // listen takes one callback per item, one for a failure and one for the end. All three
        // capture this. Because subscription is the last member, it is destroyed before the items,
        // error and done that those callbacks write to.
        subscription = stream.listen([this](const T& item) { items.push_back(item); },
                                     [this](std::exception_ptr failure) { error = failure; }, [this] { done = true; });
    }
    // Kept as a member instead of being discarded, so the handle lives exactly as long as the
    // Received.
    StreamSubscription subscription;
};

// Strict mocks make any core call a test has not expected a failure. The service is built over
// both ports.
class TranscriptServiceTest : public testing::Test {
protected:
    std::shared_ptr<StrictMock<MockMeetingsPort>> m_meetings = std::make_shared<StrictMock<MockMeetingsPort>>();
    std::shared_ptr<StrictMock<MockTranscriptPort>> m_transcript = std::make_shared<StrictMock<MockTranscriptPort>>();
    // Declared after the two mocks, so they are already constructed when the service receives
    // them.
    TranscriptService m_service{m_meetings, m_transcript};
};

TEST_F(TranscriptServiceTest, MeetingStatesItemsAndErrorPassUnchanged)
{
    StreamController<MeetingState> core;
    // WillOnce with no other cardinality means exactly one call. The service must ask the core for
    // the stream once and must not cache or repeat the request.
    EXPECT_CALL(*m_meetings, observeMeetingState()).WillOnce([&] { return core.stream(); });
    Received<MeetingState> received;
    received.listenTo(m_service.observeMeetingState());

    const MeetingState recording{QStringLiteral("m1"), MeetingStateStatus::recording, true, std::nullopt, false};
    // An event with no id and with the persist flag set must also pass through untouched. The
    // service does not fill in or drop anything.
    const MeetingState persist{std::nullopt, MeetingStateStatus::recording, true, QStringLiteral("磁盘已满"), true};
    core.add(recording);
    core.add(persist);
    core.addError(std::make_exception_ptr(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("gone"))));
    // Delivery is asynchronous. The test waits for done before it checks anything, and it fails
    // instead of hanging if done never comes.
    ASSERT_TRUE(test::waitUntil([&] { return received.done; }));

    EXPECT_THAT(received.items, ElementsAre(recording, persist));
    ASSERT_TRUE(received.error);
    // Rethrowing shows that the failure keeps its ApiError type and is not wrapped or translated
    // on the way through.
    EXPECT_THROW(std::rethrow_exception(received.error), ApiError);
}

TEST_F(TranscriptServiceTest, TranscriptItemsAndEndPassUnchanged)
{
    StreamController<TranscriptUpdate> core;
    EXPECT_CALL(*m_transcript, observeTranscript()).WillOnce([&] { return core.stream(); });
    Received<TranscriptUpdate> received;
    received.listenTo(m_service.observeTranscript());

    // A draft line and its settled form share segment id s1 but differ in index, text and end
    // time. ElementsAre compares each struct as a whole.
    const TranscriptUpdate draft{TranscriptKind::draft, QStringLiteral("s1"), -1, QStringLiteral("大家"), 0, 400};
    const TranscriptUpdate settled{TranscriptKind::final_, QStringLiteral("s1"), 0, QStringLiteral("大家好"), 0, 900};
    core.add(draft);
    core.add(settled);
    // close ends the stream without a failure, so done is set while error stays null.
    core.close();
    ASSERT_TRUE(test::waitUntil([&] { return received.done; }));

    EXPECT_THAT(received.items, ElementsAre(draft, settled));
    EXPECT_FALSE(received.error);
}

// The service passes the meeting id, segment id and flag through to the port unchanged. A port
// call that completes gives a success Result. A thrown ApiError gives a failure Result instead of
// an exception.
TEST_F(TranscriptServiceTest, TheStarOfALiveLineAnswersAResultWithTheCoresCode)
{
    EXPECT_CALL(*m_transcript, setSegmentKeyed(QStringLiteral("m1"), QStringLiteral("s1"), true))
        .WillOnce([](const QString&, const QString&, bool) { return test::readyVoid(); });
    EXPECT_CALL(*m_transcript, setSegmentKeyed(QStringLiteral("m1"), QStringLiteral("s2"), false))
        .WillOnce([](const QString&, const QString&, bool) {
            return test::failingVoid(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
        });

    EXPECT_TRUE(test::runTask(m_service.setSegmentKeyed(QStringLiteral("m1"), QStringLiteral("s1"), true)).isSuccess());
    const Result<void> failed =
        test::runTask(m_service.setSegmentKeyed(QStringLiteral("m1"), QStringLiteral("s2"), false));
    ASSERT_FALSE(failed.isSuccess());
    // The core's string code NETWORK_ERROR comes out as the enum value CfErrorCode::networkError.
    EXPECT_EQ(failed.failure()->error().code(), CfErrorCode::networkError);
    // An ApiError from the core is reported as an expected failure, not an unexpected one.
    EXPECT_FALSE(failed.failure()->isUnexpected());
}

} // namespace
} // namespace cf

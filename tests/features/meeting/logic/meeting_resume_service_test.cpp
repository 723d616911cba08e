// The resume flows on their own, as a screen that watches them sees them:
// a screen that goes during the core's resume is shown nothing, and an
// interrupted meeting is resumed through the core and says so once.

#include "features/meeting/logic/meeting_resume_service.h"

#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include "features/meeting/logic/meeting_page_fixture.h"
#include "platform/async/spawn.h"

namespace cf {
namespace {

using test::Gate;
using test::GateAwaiter;
using testing::_;

// Drives MeetingResumeService::resume in the fixture's container with a watcher that counts each
// callback, then checks the stored outcome and the counts. The first test holds the port's
// meetingResume on a gate so the screen can go while the core call is suspended. The second makes
// a meeting already current whose driver reports not alive, so the active flow goes through the
// core. resume() stores the awaited outcome in the fixture, so each test reads it only after
// settle() has let the spawned task finish.
const QString kM1 = QStringLiteral("m1");

// present() and shown() both follow gone, so one flip makes the screen absent to every check the
// service makes. Both confirmations always agree, and takeResetOnRelease counts each ask but never
// grants a reset.
class RecordingResumeWatcher final : public MeetingResumeWatcher {
public:
    bool present() const override { return !gone; }
    bool shown() const override { return !gone; }
    QCoro::Task<bool> agreeToCancelTransition() override { co_return true; }
    QCoro::Task<bool> endOtherCurrent(QString) override { co_return true; }
    void interrupted() override { ++interruptions; }
    void resuming() override { ++resumings; }
    bool takeResetOnRelease() override
    {
        ++resetsAsked;
        return false;
    }

    // Set by a test while the service is suspended, to model the screen leaving.
    bool gone = false;
    int interruptions = 0;
    int resumings = 0;
    int resetsAsked = 0;
};

class MeetingResumeServiceTest : public test::MeetingPageFixture {
protected:
    // The service is read from the container on each call and given the fixture's meeting and
    // transcript holders. outcome stays empty until the awaited task ends, which is why the tests
    // assert it after settle().
    QCoro::Task<void> resume(MeetingResumeFlow flow)
    {
        const std::shared_ptr<const MeetingResumeService> service = container.read(meetingResumeServiceProvider);
        QCoro::Task<MeetingResumeOutcome> resuming =
            service->resume(kM1, flow, MeetingStartHolders{meeting(), transcript()}, watcher);
        outcome = co_await resuming;
    }

    std::shared_ptr<RecordingResumeWatcher> watcher = std::make_shared<RecordingResumeWatcher>();
    std::optional<MeetingResumeOutcome> outcome;
};

TEST_F(MeetingResumeServiceTest, AScreenThatWentDuringTheCoresResumeIsShownNothing)
{
    const auto gate = std::make_shared<Gate>();
    // The port's resume suspends on the gate, so the first settle() leaves the service inside the
    // core call after it has reported resuming once.
    EXPECT_CALL(*meetingsPort, meetingResume(kM1)).WillOnce([gate](const QString&) -> QCoro::Task<void> {
        co_await GateAwaiter{*gate};
    });
    spawn(resume(MeetingResumeFlow::core));
    settle();
    EXPECT_EQ(watcher->resumings, 1);
    // The screen goes while the core call is held; releasing the gate then lets the service see
    // present() false on its way out.
    watcher->gone = true;
    gate->release();
    settle();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, MeetingResumeOutcome::Kind::abandoned);
    EXPECT_EQ(meeting()->state().currentRecordingId, std::optional<QString>(kM1)) << "the core resumed it";
    EXPECT_EQ(watcher->resetsAsked, 0);
}

TEST_F(MeetingResumeServiceTest, AnInterruptedMeetingIsResumedThroughTheCoreAndSaysSoOnce)
{
    // With m1 already current and the driver reported not alive, the active flow is expected to
    // resume through the core once and to report the interruption once.
    meeting()->setCurrentRecording(kM1, true);
    ON_CALL(*meetingsPort, isDriverAlive()).WillByDefault([] { return test::ready(false); });
    EXPECT_CALL(*meetingsPort, meetingResume(kM1)).Times(1);
    spawn(resume(MeetingResumeFlow::active));
    settle();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, MeetingResumeOutcome::Kind::shown);
    EXPECT_EQ(outcome->meetingId, kM1);
    EXPECT_TRUE(outcome->interrupted);
    EXPECT_EQ(watcher->interruptions, 1);
    EXPECT_EQ(watcher->resetsAsked, 1);
}

} // namespace
} // namespace cf

// The restart after a restore: the new instance starts only once the
// statistics and the log are flushed, right before the core's exit, and a
// start that fails keeps this process running.

#include <gmock/gmock.h>

#include <QStringList>

#include "features/migration/logic/app_restart.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;

// The fixture's steps append a tag to m_calls as they run, so each test checks both
// restartApplication's answer and the exact order of the steps.
class AppRestartTest : public testing::Test {
protected:
    // canStart is what the availability check answers and starts is what the launch answers.
    // coreExit and endProcess also record their argument, giving entries such as "coreExit
    // restore_restart" or "endProcess 0".
    AppRestartSteps steps(bool canStart, bool starts)
    {
        AppRestartSteps restart;
        restart.canStart = [this, canStart] {
            m_calls << QStringLiteral("canStart");
            return canStart;
        };
        restart.startNewInstance = [this, starts] {
            m_calls << QStringLiteral("start");
            return starts;
        };
        restart.exit.flushStats = [this]() -> QCoro::Task<void> {
            m_calls << QStringLiteral("flushStats");
            co_return;
        };
        restart.exit.flushLog = [this] { m_calls << QStringLiteral("flushLog"); };
        restart.exit.coreExit = [this](QString reason) -> QCoro::Task<void> {
            m_calls << QStringLiteral("coreExit ") + reason;
            co_return;
        };
        restart.exit.endProcess = [this](int code) { m_calls << QStringLiteral("endProcess %1").arg(code); };
        return restart;
    }

    QStringList m_calls;
};

// The expected order is: the check, the statistics and log flushes, the start of the new instance,
// the core's exit with reason restore_restart, a second log flush and endProcess with code 0.
// restartApplication then answers true.
TEST_F(AppRestartTest, StartsTheNewInstanceRightBeforeTheCoreEndsThisOne)
{
    EXPECT_TRUE(runTask(restartApplication(steps(true, true))));
    EXPECT_EQ(m_calls, (QStringList{QStringLiteral("canStart"), QStringLiteral("flushStats"), QStringLiteral("flushLog"),
                                    QStringLiteral("start"), QStringLiteral("coreExit restore_restart"),
                                    QStringLiteral("flushLog"), QStringLiteral("endProcess 0")}));
}

// A false check makes restartApplication answer false with the check as its only call, before any
// flush or start.
TEST_F(AppRestartTest, WithoutAProgramToStartNothingEnds)
{
    EXPECT_FALSE(runTask(restartApplication(steps(false, true))));
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("canStart")});
}

// A failed launch answers false, and neither the core's exit nor the process end is recorded.
// Earlier flushes may still appear, so only the two ending calls are checked.
TEST_F(AppRestartTest, AFailedStartKeepsThisProcessRunning)
{
    EXPECT_FALSE(runTask(restartApplication(steps(true, false))));
    EXPECT_FALSE(m_calls.contains(QStringLiteral("coreExit restore_restart")));
    EXPECT_FALSE(m_calls.contains(QStringLiteral("endProcess 0")));
}

} // namespace
} // namespace cf

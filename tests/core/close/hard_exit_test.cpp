/*
 * Drives hardExit with recorded fake steps to check the order it runs them in and the exit code it
 * ends with. fakeSteps fills a HardExitSteps with lambdas that append labels to one shared
 * ExitRecord, so each test reads the sequence back after runTask has finished the coroutine. One
 * case lets the stats flush finish and makes the core exit throw, another makes the flush outlast
 * its limit, and a third pins the limit of the real steps.
 */
#include "core/close/hard_exit.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;

// The exit routine with fakes: a flush that never ends is cut at the
// limit, then the core is asked; its failure ends the process with 0.
struct ExitRecord {
    std::vector<QString> steps;
    std::optional<int> exitCode;
};

HardExitSteps fakeSteps(ExitRecord& record, bool flushHangs, bool coreFails)
{
    HardExitSteps steps;
    // 100 ms keeps the hanging case short while still being far above the 1 ms timer of the flush
    // that does end.
    steps.flushLimit = std::chrono::milliseconds(100);
    steps.flushStats = [&record, flushHangs]() -> QCoro::Task<void> {
        record.steps.push_back(QStringLiteral("flush-stats"));
        QTimer timer;
        timer.setSingleShot(true);
        // 1 ms lets the flush end on its own, while 600,000 ms outlasts flushLimit, so in that
        // case only the limit can move the routine on.
        timer.start(flushHangs ? 600'000 : 1);
        co_await qCoro(timer).waitForTimeout();
        record.steps.push_back(QStringLiteral("flush-stats-done"));
    };
    steps.flushLog = [&record] { record.steps.push_back(QStringLiteral("flush-log")); };
    steps.coreExit = [&record, coreFails](QString reason) -> QCoro::Task<void> {
        record.steps.push_back(QStringLiteral("core-exit ") + reason);
        if (coreFails)
            throw std::runtime_error("core gone");
        co_return;
    };
    // Records the code in place of ending the test process, so the tests can check it.
    steps.endProcess = [&record](int code) { record.exitCode = code; };
    return steps;
}

TEST(HardExitTest, FlushesThenHandsOverToTheCore)
{
    ExitRecord record;
    runTask(hardExit(QStringLiteral("tray_exit_app"), fakeSteps(record, false, true)));
    // flush-log appears twice, once before the core exit and once after it, and the core's thrown
    // error still ends with code 0.
    EXPECT_THAT(record.steps, testing::ElementsAre(QStringLiteral("flush-stats"), QStringLiteral("flush-stats-done"),
                                                   QStringLiteral("flush-log"), QStringLiteral("core-exit tray_exit_app"),
                                                   QStringLiteral("flush-log")));
    EXPECT_EQ(record.exitCode, 0);
}

TEST(HardExitTest, AHangingFlushIsCutAtItsLimit)
{
    ExitRecord record;
    runTask(hardExit(QStringLiteral("close_not_ready"), fakeSteps(record, true, false)));
    // No flush-stats-done: the hanging flush is left at its 100 ms limit and the routine carries
    // on with the log flush.
    EXPECT_THAT(record.steps, testing::ElementsAre(QStringLiteral("flush-stats"), QStringLiteral("flush-log"),
                                                   QStringLiteral("core-exit close_not_ready"),
                                                   QStringLiteral("flush-log")));
    // A core that returns has not ended the process: the routine does.
    EXPECT_EQ(record.exitCode, 0);
}

TEST(HardExitTest, TheRealStepsAreBoundedByFourSeconds)
{
    EXPECT_EQ(HardExitSteps::real().flushLimit, std::chrono::seconds(4));
}

} // namespace
} // namespace cf

/*
 * Checks that spawn() hands exceptions from the tasks it starts to the uncaught-error handler.
 * This holds whether a task throws before its first suspension or after it resumes, and for tasks
 * with a result too. A task that succeeds reports nothing. Completers decide when each suspended
 * task resumes.
 */
#include "platform/async/spawn.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/async/uncaught_error.h"
#include "platform/completer.h"

namespace cf {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The co_return makes this a coroutine, so the throw happens inside the task rather than in the
// caller.
QCoro::Task<void> failAtOnce()
{
    throw std::runtime_error("failed at once");
    co_return;
}

QCoro::Task<void> failAfter(test::Completer<int> resumed)
{
    const int step = co_await resumed.task();
    throw std::runtime_error("failed at step " + std::to_string(step));
}

QCoro::Task<int> answerAfter(test::Completer<int> resumed)
{
    co_return co_await resumed.task() * 2;
}

class SpawnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records the what() text of each reported std::exception so the tests can compare
        // messages.
        setUncaughtErrorHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                m_reported.emplace_back(e.what());
            }
        });
    }
    // Clears the handler so nothing reports into a fixture that no longer exists.
    void TearDown() override { setUncaughtErrorHandler({}); }

    std::vector<std::string> m_reported;
};

TEST_F(SpawnTest, ReportsWhatATaskThrowsBeforeItFirstWaits)
{
    spawn(failAtOnce());
    EXPECT_THAT(m_reported, ElementsAre("failed at once"));
}

TEST_F(SpawnTest, ReportsWhatATaskThrowsAfterItResumes)
{
    test::Completer<int> resumed;
    // The Completer is copied into the task, and the test relies on the copy resuming when the
    // original completes.
    spawn(failAfter(resumed));
    EXPECT_THAT(m_reported, IsEmpty());

    resumed.complete(3);
    EXPECT_THAT(m_reported, ElementsAre("failed at step 3"));
}

TEST_F(SpawnTest, ReportsAFailureOfATaskWithAResult)
{
    test::Completer<int> resumed;
    spawn(answerAfter(resumed));
    // Failing the completer makes the co_await throw inside answerAfter, and that exception is
    // what gets reported.
    resumed.fail(std::make_exception_ptr(std::runtime_error("no answer")));
    EXPECT_THAT(m_reported, ElementsAre("no answer"));
}

TEST_F(SpawnTest, ReportsNothingForTasksThatSucceed)
{
    test::Completer<int> resumed;
    spawn(answerAfter(resumed));
    resumed.complete(21);
    // An immediately finishing task is reported on synchronously, so the check can follow right
    // after.
    spawn([]() -> QCoro::Task<void> { co_return; }());
    EXPECT_THAT(m_reported, IsEmpty());
}

} // namespace
} // namespace cf

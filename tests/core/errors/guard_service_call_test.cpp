/*
 * Checks guardServiceCall, guardStreamError and guardCall, which run a coroutine call and turn its
 * outcome into a Result. A value becomes success with no log line. An ApiError becomes a Fail with
 * the mapped CfException and one warn line under the caller's tag. Anything else thrown becomes an
 * internalError marked unexpected. A LogCapture records console records, so tests check each
 * line's tag, level, message and error fields. The last tests cover describeFailure and
 * thrownTextOf, and guardCall, which hands each failure to a caller's own logger instead.
 */
#include "core/errors/guard_service_call.h"

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/logging/cf_logger.h"
#include "native/api_error.h"
#include "support/run_task.h"

namespace cf {
namespace {

using cf::test::runTask;

// Standard-level capture. m_console refers to its records, so it sees every line logged during a
// test.
class GuardServiceCallTest : public ::testing::Test {
protected:
    test::LogCapture m_log{test::LogCaptureLevel::standard};
    const std::vector<CfConsoleRecord>& m_console = m_log.records();
};

TEST_F(GuardServiceCallTest, ValueBecomesSuccessWithoutALogLine)
{
    // The call returns a value, so the guard gives success and logs nothing.
    const Result<QString> result =
        runTask(guardServiceCall(QStringLiteral("config"), QStringLiteral("get close_behavior"),
                                 []() -> QCoro::Task<QString> { co_return QStringLiteral("tray"); }));

    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.success()->value(), QStringLiteral("tray"));
    EXPECT_TRUE(m_console.empty());
}

TEST_F(GuardServiceCallTest, CallWithoutResultBecomesSuccess)
{
    bool ran = false;
    const Result<void> result = runTask(guardServiceCall(QStringLiteral("meeting"), QStringLiteral("pause"),
                                                         [&]() -> QCoro::Task<> {
                                                             ran = true;
                                                             co_return;
                                                         }));

    EXPECT_TRUE(ran);
    // fold runs the first function on success and the second on failure, turning the outcome into
    // a bool.
    EXPECT_TRUE(result.fold([] { return true; }, [](const CfException&) { return false; }));
}

TEST_F(GuardServiceCallTest, ApiErrorIsLoggedUnderTheTagAndBecomesFail)
{
    using namespace std::chrono_literals;
    const Result<int> result =
        runTask(guardServiceCall(QStringLiteral("meeting"), QStringLiteral("listMeetings"), []() -> QCoro::Task<int> {
            // The task suspends on a real timer before throwing, so the guard must catch an error
            // from a resumed task, not just from the first step.
            co_await QCoro::sleepFor(1ms);
            throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        }));

    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::networkError);
    EXPECT_EQ(result.failure()->error().message(), QStringLiteral("offline"));
    EXPECT_FALSE(result.failure()->isUnexpected());
    ASSERT_EQ(m_console.size(), 1u);
    EXPECT_EQ(m_console[0].tag, QStringLiteral("meeting"));
    EXPECT_EQ(m_console[0].level, CfLogLevel::warn);
    // The message reads "<what> failed: <code> <message>", and the error field holds the
    // ApiError's own text.
    EXPECT_EQ(m_console[0].message, QStringLiteral("listMeetings failed: NETWORK_ERROR offline"));
    EXPECT_EQ(m_console[0].error, QStringLiteral("ApiError(NETWORK_ERROR, offline)"));
}

TEST_F(GuardServiceCallTest, UnknownWireCodeKeepsItInRaw)
{
    const Result<int> result =
        runTask(guardServiceCall(QStringLiteral("note"), QStringLiteral("share"), []() -> QCoro::Task<int> {
            // Throws on the first step. The co_return only makes the lambda a coroutine.
            throw ApiError(QStringLiteral("SHARE_QUOTA"), QStringLiteral("quota"));
            co_return 0;
        }));

    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::internalError);
    EXPECT_EQ(result.failure()->error().raw(), QStringLiteral("SHARE_QUOTA"));
    // Still the core's own error, though its code is unknown here.
    EXPECT_FALSE(result.failure()->isUnexpected());
}

// name labels the case, call is the guarded call, and text is the message the failure must carry.
struct UnexpectedCase {
    const char* name;
    std::function<QCoro::Task<int>()> call;
    const char* text;
};

void PrintTo(const UnexpectedCase& row, std::ostream* out)
{
    *out << row.name;
}

class GuardUnexpectedTest : public GuardServiceCallTest, public ::testing::WithParamInterface<UnexpectedCase> {};

TEST_P(GuardUnexpectedTest, AnythingElseThrownBecomesInternalError)
{
    // Every case must give internalError with no raw, the thrown text as message, isUnexpected
    // set, and one line "<what> unexpected: <text>".
    const Result<int> result = runTask(guardServiceCall(QStringLiteral("speaker"), QStringLiteral("label"),
                                                        GetParam().call));

    ASSERT_FALSE(result.isSuccess());
    const CfException& error = result.failure()->error();
    EXPECT_EQ(error.code(), CfErrorCode::internalError);
    EXPECT_EQ(error.message(), QString::fromUtf8(GetParam().text));
    EXPECT_FALSE(error.raw().has_value());
    EXPECT_TRUE(result.failure()->isUnexpected());
    ASSERT_EQ(m_console.size(), 1u);
    EXPECT_EQ(m_console[0].tag, QStringLiteral("speaker"));
    EXPECT_EQ(m_console[0].message, QStringLiteral("label unexpected: ") + QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Thrown, GuardUnexpectedTest,
    ::testing::Values(
        UnexpectedCase{"StateError",
                       []() -> QCoro::Task<int> {
                           throw std::logic_error("core not initialised");
                           co_return 0;
                       },
                       "core not initialised"},
        // Thrown while making the call, before any task exists.
        UnexpectedCase{"ThrownBeforeTheTask",
                       []() -> QCoro::Task<int> { throw std::runtime_error("no port"); },
                       "no port"},
        UnexpectedCase{"CfException",
                       []() -> QCoro::Task<int> {
                           // Even a CfException thrown by the call counts as unexpected. Its
                           // toString becomes the message, while its own code is dropped.
                           throw CfException(CfErrorCode::vaultLocked, QStringLiteral("key gone"));
                           co_return 0;
                       },
                       "CfException(VAULT_LOCKED: key gone)"},
        UnexpectedCase{"NotAnException",
                       []() -> QCoro::Task<int> {
                           // A throw of a non-exception value has no text, so the message becomes
                           // "unknown exception".
                           throw 42;
                           co_return 0;
                       },
                       "unknown exception"}));

// What a guarded call threw, as the failure's two text forms: the code
// the core sent, a known one or not, and the plain text of anything else.
TEST_F(GuardServiceCallTest, AFailureReadsAsItsCodeAndMessageOrItsThrownText)
{
    // Runs a guarded call that rethrows the given exception and returns its Fail. Every input here
    // throws, so failure() is present.
    const auto failureOf = [](std::exception_ptr thrown) {
        const Result<void> result = runTask(guardServiceCall(
            QStringLiteral("config"), QStringLiteral("set"),
            [thrown]() -> QCoro::Task<void> { std::rethrow_exception(thrown); co_return; }));
        return *result.failure();
    };
    const Fail unknown = failureOf(std::make_exception_ptr(ApiError(QStringLiteral("DB_LOCKED_X"), QStringLiteral("db"))));
    // For an unknown code both forms keep the received "DB_LOCKED_X", not INTERNAL_ERROR.
    EXPECT_EQ(describeFailure(unknown), QStringLiteral("DB_LOCKED_X: db"));
    EXPECT_EQ(thrownTextOf(unknown), QStringLiteral("ApiError(DB_LOCKED_X, db)"));
    const Fail typed = failureOf(std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))));
    EXPECT_EQ(describeFailure(typed), QStringLiteral("NETWORK_ERROR: offline"));
    EXPECT_EQ(thrownTextOf(typed), QStringLiteral("ApiError(NETWORK_ERROR, offline)"));
    const Fail other = failureOf(std::make_exception_ptr(std::runtime_error("disk full")));
    // For a non-ApiError both forms are just the exception's what() text.
    EXPECT_EQ(describeFailure(other), QStringLiteral("disk full"));
    EXPECT_EQ(thrownTextOf(other), QStringLiteral("disk full"));
}

// A stream's error: the core's typed error is logged as a failed call is,
// anything else is left for the listener to log with what it was doing.
TEST_F(GuardServiceCallTest, AStreamsErrorBecomesTheFailureAGuardedCallGives)
{
    const Fail typed = guardStreamError(QStringLiteral("migration"), QStringLiteral("export stream"),
                                        std::make_exception_ptr(ApiError(QStringLiteral("WRONG_PASSWORD"),
                                                                         QStringLiteral("bad"))));
    // A mapped stream error is logged as a warn line in the same form as a failed call.
    EXPECT_EQ(typed.error().code(), CfErrorCode::wrongPassword);
    EXPECT_FALSE(typed.isUnexpected());
    ASSERT_EQ(m_console.size(), 1u);
    EXPECT_EQ(m_console[0].tag, QStringLiteral("migration"));
    EXPECT_EQ(m_console[0].level, CfLogLevel::warn);
    EXPECT_EQ(m_console[0].message, QStringLiteral("export stream failed: WRONG_PASSWORD bad"));
    EXPECT_EQ(m_console[0].error, QStringLiteral("ApiError(WRONG_PASSWORD, bad)"));

    const Fail other = guardStreamError(QStringLiteral("migration"), QStringLiteral("export stream"),
                                        std::make_exception_ptr(std::runtime_error("pipe closed")));
    EXPECT_EQ(other.error().code(), CfErrorCode::internalError);
    EXPECT_EQ(other.error().message(), QStringLiteral("pipe closed"));
    EXPECT_TRUE(other.isUnexpected());
    // Still one line: an unexpected stream error is not logged here.
    EXPECT_EQ(m_console.size(), 1u);
}

// A guard that logs its own way gets the failure and what was thrown.
TEST_F(GuardServiceCallTest, AGuardWithItsOwnLogLogsOnlyThat)
{
    std::vector<QString> logged;
    // The custom logger gets the Fail and the thrown exception. thrownText renders it in the same
    // form thrownTextOf gives.
    const auto logInto = [&logged](const Fail& failure, std::exception_ptr thrown) {
        logged.push_back(wireCode(failure.error().code()) + QLatin1Char(' ') + thrownText(thrown));
    };
    // A value passes through without calling the logger, so only the failure below adds an entry.
    const Result<int> value = runTask(guardCall([]() -> QCoro::Task<int> { co_return 7; }, logInto));
    EXPECT_EQ(value.success()->value(), 7);
    const Result<int> failed = runTask(guardCall(
        []() -> QCoro::Task<int> { throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("down")); }, logInto));
    EXPECT_EQ(failed.failure()->error().code(), CfErrorCode::networkError);
    EXPECT_EQ(logged, std::vector<QString>{QStringLiteral("NETWORK_ERROR ApiError(NETWORK_ERROR, down)")});
    // The guard's own logger replaces the standard one, so no console line is written.
    EXPECT_TRUE(m_console.empty());
}

} // namespace
} // namespace cf

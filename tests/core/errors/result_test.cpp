/*
 * Checks that Result::fold runs exactly one of its two callbacks. A success runs the first
 * callback with the held value, and a failure runs the second with the CfException. For
 * Result<void>, the success callback takes no argument.
 */
#include "core/errors/result.h"

#include <gtest/gtest.h>

namespace cf {
namespace {

TEST(Result, FoldCallsTheSuccessCallbackWithTheValue)
{
    const Result<int> result = Success(41);
    const QString folded = result.fold([](int value) { return QString::number(value + 1); },
                                       [](const CfException& error) { return error.message(); });
    EXPECT_EQ(folded, QStringLiteral("42"));
}

TEST(Result, FoldCallsTheFailureCallbackWithTheError)
{
    const Result<int> result = Fail(CfException(CfErrorCode::networkError, QStringLiteral("offline")));
    const QString folded = result.fold([](int value) { return QString::number(value); },
                                       [](const CfException& error) { return error.userMessage(); });
    // userMessage() gives the user-facing text tied to networkError, not the raw "offline" message
    // the exception was built with.
    EXPECT_EQ(folded, QStringLiteral("网络连接失败，请检查网络后重试"));
}

TEST(Result, FoldOfACallWithoutResultPassesNoValue)
{
    const Result<void> result = Success<void>();
    EXPECT_TRUE(result.fold([] { return true; }, [](const CfException&) { return false; }));
}

} // namespace
} // namespace cf

// The application's error codes and the core's, generated from the
// interface's list, are the same codes in the same order, so a code one
// side answers with is the one the other reads. The core's list ends with
// the codes only it answers with, which the application reads as an
// unknown code. Every internal text the core tells the user reaches the
// user.

#include <array>
#include <cstddef>

#include <gtest/gtest.h>

#include "cfcore/generated/core_error_codes.h"
#include "cfcore/generated/user_texts.h"
#include "core/errors/cf_error_code.h"
#include "core/errors/cf_exception.h"

namespace {

constexpr std::array<const char*, 1> kCoreOnlyCodes{"NOT_AVAILABLE"};

TEST(ErrorCodes, TheCoreAndTheApplicationListTheSameCodesInTheSameOrder)
{
    ASSERT_EQ(cfcore::kCoreErrorCodeCount, static_cast<std::size_t>(cf::kCfErrorCodeCount) + kCoreOnlyCodes.size());
    for (std::size_t i = 0; i < static_cast<std::size_t>(cf::kCfErrorCodeCount); ++i) {
        const char* core = cfcore::wireCode(static_cast<cfcore::CoreErrorCode>(i));
        EXPECT_EQ(cf::wireCode(static_cast<cf::CfErrorCode>(i)).toStdString(), core) << i;
        const auto read = cf::cfErrorCodeFromStr(QString::fromLatin1(core));
        ASSERT_TRUE(read.has_value()) << core;
        EXPECT_EQ(static_cast<std::size_t>(*read), i) << core;
    }
}

TEST(ErrorCodes, TheCodesOnlyTheCoreAnswersWithAreUnknownToTheApplication)
{
    for (std::size_t i = 0; i < kCoreOnlyCodes.size(); ++i) {
        const auto code = static_cast<cfcore::CoreErrorCode>(static_cast<std::size_t>(cf::kCfErrorCodeCount) + i);
        EXPECT_STREQ(cfcore::wireCode(code), kCoreOnlyCodes[i]);
        EXPECT_FALSE(cf::cfErrorCodeFromStr(QString::fromLatin1(kCoreOnlyCodes[i])).has_value()) << kCoreOnlyCodes[i];
    }
}

TEST(UserTexts, AnInternalErrorInTheCoresWordsForTheUserIsShownAsItStands)
{
    using cfcore::user_texts::Match;
    for (const cfcore::user_texts::UserText& text : cfcore::user_texts::kUserTexts) {
        SCOPED_TRACE(text.text);
        // After a prefix the core adds a detail, such as the file it met.
        QString message = QString::fromUtf8(text.text);
        if (text.match == Match::prefix)
            message += QStringLiteral("：/d/u/confera.db");
        EXPECT_EQ(cf::CfException(cf::CfErrorCode::internalError, message).userMessage(), message);
        // Anything in front of it hides it again.
        EXPECT_EQ(cf::CfException(cf::CfErrorCode::internalError, QStringLiteral("保存失败：") + message).userMessage(),
                  cf::fixedUserMessage(cf::CfErrorCode::internalError));
    }
}

} // namespace

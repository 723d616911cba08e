/*
 * Table-driven checks of decideRedirect, the choice of where the router sends the user. Each case
 * gives a location, whether a meeting entry exists, and the authed, onboarded and consent flags,
 * each of which can be unknown, true or false. It then states the expected target, whether the
 * current meeting is aborted, whether onboarding is reset, and the info lines. A separate test
 * checks the debug line built from the same inputs.
 */
#include <gmock/gmock.h>

#include "core/routing/app_redirect.h"

namespace cf {
namespace {

// Flag values for the table, used in the order authed, onboarded, consent, as the debug-line test
// shows.
constexpr std::optional<bool> U = std::nullopt;
constexpr std::optional<bool> T = true;
constexpr std::optional<bool> F = false;

// A target of nullopt means stay on the current page. info is empty when the decision logs no info
// line.
struct Case {
    const char* name;
    const char* location;
    bool hasMeetingEntry;
    RedirectFlags flags;
    std::optional<QString> target;
    bool abortMeeting;
    bool resetOnboarding;
    QStringList info;
};

class AppRedirect : public testing::TestWithParam<Case> {};

TEST_P(AppRedirect, Decides)
{
    const Case& c = GetParam();
    // Only the location, the meeting-entry flag and the flags go in. Every field except debugLine
    // is compared.
    const RedirectDecision d = decideRedirect(QString::fromUtf8(c.location), c.hasMeetingEntry, c.flags);
    EXPECT_EQ(d.target, c.target);
    EXPECT_EQ(d.abortCurrentMeeting, c.abortMeeting);
    EXPECT_EQ(d.resetOnboarding, c.resetOnboarding);
    EXPECT_EQ(d.infoLines, c.info);
}

const QString kHome = QStringLiteral("/home");
const QString kAuth = QStringLiteral("/auth");
const QString kOnb = QStringLiteral("/onboarding");

// From the rows: /data-policy, with or without a trailing slash, goes to /privacy even with all
// flags unknown. Otherwise any unknown flag stays put. A logged-out onboarded user goes to /auth,
// and a logged-out user who is not onboarded goes to /onboarding with a reset. Leaving /meeting
// for onboarding also aborts the meeting.
INSTANTIATE_TEST_SUITE_P(
    Table, AppRedirect,
    testing::Values(
        Case{"dataPolicyWhileUnknown", "/data-policy", false, {U, U, U}, QStringLiteral("/privacy"), false, false, {}},
        Case{"dataPolicySlash", "/data-policy/", false, {T, T, T}, QStringLiteral("/privacy"), false, false, {}},
        Case{"unknownFlagsStay", "/home", false, {T, U, T}, std::nullopt, false, false, {}},
        Case{"legalAlwaysReachable", "/terms", false, {F, F, F}, std::nullopt, false, false, {}},
        Case{"privacyWhileLoggedIn", "/privacy", false, {T, F, F}, std::nullopt, false, false, {}},
        Case{"readyLeavesStart", "/onboarding", false, {T, T, T}, kHome, false, false, {}},
        Case{"readyLeavesAuth", "/auth?x=1", false, {T, T, T}, kHome, false, false, {}},
        Case{"readyMeetingWithEntryStays", "/meeting", true, {T, T, T}, std::nullopt, false, false, {}},
        Case{"readyMeetingWithoutEntry", "/meeting", false, {T, T, T}, QStringLiteral("/meetings"), false, false, {}},
        Case{"readyElsewhereStays", "/settings", false, {T, T, T}, std::nullopt, false, false, {}},
        Case{"reconsentFromHome", "/home", false, {T, T, F}, kOnb, false, true,
             {QStringLiteral("policy re-consent -> /onboarding")}},
        Case{"reconsentFromMeetingAborts", "/meeting", true, {T, T, F}, kOnb, true, true,
             {QStringLiteral("policy re-consent -> /onboarding")}},
        Case{"reconsentAtOnboardingStays", "/onboarding", false, {T, T, F}, std::nullopt, false, false, {}},
        Case{"notOnboardedForced", "/qa", false, {T, F, T}, kOnb, false, true,
             {QStringLiteral("force onboarding -> /onboarding")}},
        Case{"notOnboardedMeetingAborts", "/meeting", false, {T, F, F}, kOnb, true, true,
             {QStringLiteral("force onboarding -> /onboarding")}},
        Case{"loggedOutOnboardedAtOnboarding", "/onboarding", false, {F, T, T}, kAuth, false, false,
             {QStringLiteral("logout -> /auth")}},
        Case{"loggedOutNewUserAtOnboardingStays", "/onboarding", false, {F, F, F}, std::nullopt, false, false, {}},
        Case{"loggedOutAtAuthStays", "/auth", false, {F, T, T}, std::nullopt, false, false, {}},
        Case{"loggedOutOnboardedKicked", "/home", false, {F, T, T}, kAuth, false, false,
             {QStringLiteral("kicked -> /auth")}},
        Case{"loggedOutNewUserKicked", "/home", false, {F, F, T}, kOnb, false, true,
             {QStringLiteral("kicked -> /onboarding")}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(AppRedirectLog, DebugLineNamesEveryFlag)
{
    // The query string is dropped from "from", and an unknown flag prints as null.
    EXPECT_EQ(decideRedirect(QStringLiteral("/home?a=b"), false, {T, F, U}).debugLine,
              QStringLiteral("redirect from=/home authed=true onboarded=false consent=null"));
}

} // namespace
} // namespace cf

#pragma once

#include <QString>

namespace cf {

// The application's route paths, one name each, so that a page that sends
// the user somewhere and the route table agree on the text.
inline constexpr auto kOnboardingRoute = "/onboarding";
inline constexpr auto kAuthRoute = "/auth";
inline constexpr auto kTermsRoute = "/terms";
inline constexpr auto kPrivacyRoute = "/privacy";
// Has no page of its own: the redirect sends it on to the privacy page.
inline constexpr auto kDataPolicyRoute = "/data-policy";
inline constexpr auto kHomeRoute = "/home";
inline constexpr auto kMeetingsRoute = "/meetings";
inline constexpr auto kTodosRoute = "/todos";
inline constexpr auto kMeetingRoute = "/meeting";
inline constexpr auto kPostMeetingRoute = "/postmeeting/:meetingId";
// What every location of a meeting's minutes starts with.
inline constexpr auto kPostMeetingPrefix = "/postmeeting";
inline constexpr auto kPreMeetingRoute = "/pre-meeting";
inline constexpr auto kImportingRoute = "/importing";
inline constexpr auto kQaRoute = "/qa";
inline constexpr auto kSettingsRoute = "/settings";
inline constexpr auto kRecordingsRoute = "/settings/recordings";
inline constexpr auto kMigrationRoute = "/settings/migration";
inline constexpr auto kNetworkRoute = "/settings/network";

// The location of one meeting's minutes.
QString postMeetingRoute(const QString& meetingId);

} // namespace cf

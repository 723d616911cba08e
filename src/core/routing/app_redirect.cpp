/*
 * Decides, from a location and the three start-up flags alone, where the router should send the
 * user; it changes nothing and only fills a RedirectDecision.
 */
#include "core/routing/app_redirect.h"

#include "core/routing/route_paths.h"

namespace cf {

namespace {

QString flagText(const std::optional<bool>& flag)
{
    if (!flag)
        return QStringLiteral("null");
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
}

const QString kOnboarding = QString::fromLatin1(kOnboardingRoute);
const QString kAuth = QString::fromLatin1(kAuthRoute);

} // namespace

RedirectDecision decideRedirect(const QString& location, bool hasMeetingEntry, const RedirectFlags& flags)
{
    const qsizetype query = location.indexOf(QLatin1Char('?'));
    // The query is ignored: "/meeting?x=1" is judged as "/meeting".
    const QString loc = query < 0 ? location : location.left(query);

    RedirectDecision decision;
    // This alias is redirected before any flag is checked, so it applies in every state.
    if (loc == QLatin1String(kDataPolicyRoute) || loc == QString::fromLatin1(kDataPolicyRoute) + QLatin1Char('/')) {
        decision.target = QString::fromLatin1(kPrivacyRoute);
        return decision;
    }
    const bool isEntry = loc == kOnboarding || loc == kAuth;
    const bool isLegal = loc == QLatin1String(kTermsRoute) || loc == QLatin1String(kPrivacyRoute);
    decision.debugLine = QStringLiteral("redirect from=%1 authed=%2 onboarded=%3 consent=%4")
                             .arg(loc, flagText(flags.authed), flagText(flags.onboarded), flagText(flags.consent));
    // While any flag is unknown the user stays; on the terms and privacy pages the user stays in
    // every state.
    if (!flags.authed || !flags.onboarded || !flags.consent || isLegal)
        return decision;

    if (*flags.authed) {
        if (*flags.onboarded && *flags.consent) {
            // A meeting page opened without a meeting entry falls back to the meeting list.
            if (loc == QLatin1String(kMeetingRoute) && !hasMeetingEntry)
                decision.target = QString::fromLatin1(kMeetingsRoute);
            else if (isEntry)
                decision.target = QString::fromLatin1(kHomeRoute);
            return decision;
        }
        // Logged in but not onboarded or not consented: a meeting in progress is aborted, and
        // onboarding starts afresh unless the user is already there.
        decision.abortCurrentMeeting = loc == QLatin1String(kMeetingRoute);
        if (loc != kOnboarding) {
            decision.infoLines << (*flags.onboarded ? QStringLiteral("policy re-consent -> /onboarding")
                                                    : QStringLiteral("force onboarding -> /onboarding"));
            decision.resetOnboarding = true;
            decision.target = kOnboarding;
        }
        return decision;
    }

    if (loc == kOnboarding && *flags.onboarded) {
        decision.infoLines << QStringLiteral("logout -> /auth");
        decision.target = kAuth;
        return decision;
    }
    if (isEntry)
        return decision;
    // Trace, logged out on /home: onboarded true gives /auth with no reset; onboarded false gives
    // /onboarding and a reset.
    const QString target = *flags.onboarded ? kAuth : kOnboarding;
    decision.infoLines << QStringLiteral("kicked -> ") + target;
    decision.resetOnboarding = !*flags.onboarded;
    decision.target = target;
    return decision;
}

} // namespace cf

/*
 * Decides, for one navigation, whether the router should go somewhere else, judged from the
 * location, whether a meeting entry came with it, and three optional flags: signed in, onboarded,
 * consent. It only describes the outcome: a target (none means stay), requests to abort the
 * current meeting or reset onboarding, and log lines; the caller carries them out.
 */
#include "app/router/app_redirect.h"

namespace cf {

namespace {

QString flagText(const std::optional<bool>& flag)
{
    if (!flag)
        return QStringLiteral("null");
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
}

const QString kOnboarding = QStringLiteral("/onboarding");
const QString kAuth = QStringLiteral("/auth");

} // namespace

RedirectDecision decideRedirect(const QString& location, bool hasMeetingEntry, const RedirectFlags& flags)
{
    // The query part is dropped before any comparison, so "/meeting?x=1" is judged as "/meeting".
    const qsizetype query = location.indexOf(QLatin1Char('?'));
    const QString loc = query < 0 ? location : location.left(query);

    RedirectDecision decision;
    // Both spellings of the data-policy path go to "/privacy" before any flag is read, so this
    // holds even while the flags are still unknown.
    if (loc == QLatin1String("/data-policy") || loc == QLatin1String("/data-policy/")) {
        decision.target = QStringLiteral("/privacy");
        return decision;
    }
    const bool isEntry = loc == kOnboarding || loc == kAuth;
    const bool isLegal = loc == QLatin1String("/terms") || loc == QLatin1String("/privacy");
    decision.debugLine = QStringLiteral("redirect from=%1 authed=%2 onboarded=%3 consent=%4")
                             .arg(loc, flagText(flags.authed), flagText(flags.onboarded), flagText(flags.consent));
    // While any flag is still unknown, or on the terms or privacy page, the user stays; the debug
    // line is still returned for logging.
    if (!flags.authed || !flags.onboarded || !flags.consent || isLegal)
        return decision;

    if (*flags.authed) {
        if (*flags.onboarded && *flags.consent) {
            if (loc == QLatin1String("/meeting") && !hasMeetingEntry)
                decision.target = QStringLiteral("/meetings");
            else if (isEntry)
                decision.target = QStringLiteral("/home");
            return decision;
        }
        // Example: signed in, consent false, at "/meeting": abort the meeting, reset onboarding
        // and go to "/onboarding"; already at "/onboarding" nothing moves.
        decision.abortCurrentMeeting = loc == QLatin1String("/meeting");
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
    // Signed out elsewhere: onboarded false at "/home" gives "/onboarding" with a reset; onboarded
    // true gives "/auth" without one.
    const QString target = *flags.onboarded ? kAuth : kOnboarding;
    decision.infoLines << QStringLiteral("kicked -> ") + target;
    decision.resetOnboarding = !*flags.onboarded;
    decision.target = target;
    return decision;
}

} // namespace cf

#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace cf {

// The three start-up flags the redirect reads; absent while not yet known.
struct RedirectFlags {
    std::optional<bool> authed;
    std::optional<bool> onboarded;
    std::optional<bool> consent;
};

// What the redirect decided for one location. The side effects (aborting
// the current meeting, starting onboarding afresh) and the log lines are
// carried out by the caller after the decision, never while deciding.
struct RedirectDecision {
    std::optional<QString> target;  // absent: stay
    bool abortCurrentMeeting = false;
    bool resetOnboarding = false;
    QString debugLine;
    QStringList infoLines;

    friend bool operator==(const RedirectDecision&, const RedirectDecision&) = default;
};

// Keeps the user on the pages the login, onboarding and consent flags
// allow. `location` may carry a query; `hasMeetingEntry` says whether the
// navigation's argument is a meeting entry.
RedirectDecision decideRedirect(const QString& location, bool hasMeetingEntry, const RedirectFlags& flags);

} // namespace cf

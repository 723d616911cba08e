#pragma once

#include <QString>

namespace cf {

// What the onboarding's logic asks of the page that shows it. Every call
// runs on the UI thread.
class OnboardingHost {
public:
    virtual ~OnboardingHost() = default;

    // Opens `location` over the onboarding; closing it comes back here.
    virtual void openOnTop(const QString& location) = 0;
    // Replaces the page with `location`.
    virtual void go(const QString& location) = 0;
    // A plain snack bar.
    virtual void showNotice(const QString& message) = 0;

protected:
    OnboardingHost() = default;
    OnboardingHost(const OnboardingHost&) = default;
    OnboardingHost& operator=(const OnboardingHost&) = default;
};

} // namespace cf

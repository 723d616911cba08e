#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "platform/state/providers.h"
#include "platform/state/state_controller.h"

namespace cf {

// The three steps of the first-run road, in the order the user takes them.
// The index (0 to 2) is the number the step indicator shows.
enum class OnboardingStep { intro, auth, background };

int onboardingStepIndex(OnboardingStep step);

// What the onboarding screens render. Deliberately without value equality:
// every change is published, also one that leaves the step where it is.
struct OnboardingState {
    OnboardingStep step = OnboardingStep::intro;
    QList<QString> terms;  // the work terms entered so far

    // Each argument left out keeps the old value.
    OnboardingState copyWith(std::optional<OnboardingStep> nextStep = std::nullopt,
                             std::optional<QList<QString>> nextTerms = std::nullopt) const;
};

// Holds the step and the entered terms while the user moves back and
// forth; the router drops it whenever it sends a user here from another
// page, so such an entry starts afresh.
class OnboardingController final : public StateController<OnboardingState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingController)

public:
    // Reads the logged-in and consent flags once to pick the first step.
    explicit OnboardingController(Ref ref);
    // A logged-in user with current consent only has the work terms left;
    // everyone else, also while either flag is still unknown, starts over.
    static OnboardingStep startingStep(std::optional<bool> authed, std::optional<bool> consentOk);

    OnboardingState next();
    OnboardingState back();
    OnboardingState setTerms(const QList<QString>& terms);

private:
    OnboardingState publish(OnboardingState next);
};

extern const ControllerProvider<OnboardingController> onboardingControllerProvider;

} // namespace cf

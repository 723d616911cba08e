/*
 * Keeps the onboarding step and the entered terms as value snapshots. Each move builds a changed
 * copy through copyWith, publishes it with setState and returns the snapshot now held. next goes
 * intro, auth, background and stays on background, while back goes the other way and stays on
 * intro. The constructor reads the logged-in and consent flags from the providers once to pick the
 * first step.
 */
#include "features/onboarding/logic/onboarding_controller.h"

#include <memory>
#include <utility>

#include "core/providers/core_providers.h"

namespace cf {

int onboardingStepIndex(OnboardingStep step)
{
    // The enum's declaration order gives the index: intro 0, auth 1, background 2.
    return static_cast<int>(step);
}

OnboardingState OnboardingState::copyWith(std::optional<OnboardingStep> nextStep,
                                          std::optional<QList<QString>> nextTerms) const
{
    OnboardingState copy = *this;
    if (nextStep)
        copy.step = *nextStep;
    if (nextTerms)
        copy.terms = std::move(*nextTerms);
    return copy;
}

OnboardingController::OnboardingController(Ref ref)
    : StateController<OnboardingState>(
          OnboardingState{startingStep(ref.read(authStateProvider), ref.read(consentOkProvider)), {}})
{
}

OnboardingStep OnboardingController::startingStep(std::optional<bool> authed, std::optional<bool> consentOk)
{
    // An unknown flag counts as false, so (true, nullopt) gives intro.
    if (authed.value_or(false) && consentOk.value_or(false))
        return OnboardingStep::background;
    return OnboardingStep::intro;
}

OnboardingState OnboardingController::next()
{
    switch (state().step) {
    case OnboardingStep::intro:
        return publish(state().copyWith(OnboardingStep::auth));
    case OnboardingStep::auth:
    case OnboardingStep::background:
        // From the last step, next republishes background, so listeners still get a change.
        return publish(state().copyWith(OnboardingStep::background));
    }
    // This is reached only for a value outside the enum, and the state is returned unchanged.
    return state();
}

OnboardingState OnboardingController::back()
{
    switch (state().step) {
    case OnboardingStep::background:
        return publish(state().copyWith(OnboardingStep::auth));
    case OnboardingStep::auth:
    case OnboardingStep::intro:
        return publish(state().copyWith(OnboardingStep::intro));
    }
    // This is reached only for a value outside the enum, and the state is returned unchanged.
    return state();
}

OnboardingState OnboardingController::setTerms(const QList<QString>& terms)
{
    // The list is copied into the optional because copyWith moves from it, and the step stays as
    // it is.
    return publish(state().copyWith(std::nullopt, QList<QString>(terms)));
}

OnboardingState OnboardingController::publish(OnboardingState next)
{
    setState(std::move(next));
    return state();
}

const ControllerProvider<OnboardingController> onboardingControllerProvider(
    "onboardingControllerProvider", [](Ref ref) { return std::make_shared<OnboardingController>(ref); });

} // namespace cf

// The onboarding's step holder: where it starts and how it moves.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/providers/core_providers.h"
#include "features/onboarding/logic/onboarding_controller.h"
#include "platform/state/provider_container.h"

namespace cf {
namespace {

// One row of the start table: each flag as the container holds it, where std::nullopt means not
// known yet, and the step a freshly built holder must report.
struct StartCase {
    const char* name;
    std::optional<bool> authed;
    std::optional<bool> consentOk;
    OnboardingStep expected;
};

class OnboardingStartStepTest : public testing::TestWithParam<StartCase> {};

TEST_P(OnboardingStartStepTest, OnlyALoggedInUserWithCurrentConsentSkipsToTheWorkTerms)
{
    // Each row gets its own container, so the holder is built on the first read from exactly this
    // row's two flags.
    const StartCase& c = GetParam();
    ProviderContainer container;
    // The flags are set before that read because the holder takes them only when it is built.
    container.set(authStateProvider, c.authed);
    container.set(consentOkProvider, c.consentOk);
    const OnboardingState state = container.read(onboardingControllerProvider);
    EXPECT_EQ(state.step, c.expected);
    // Whatever the flags, a new holder starts with an empty term list.
    EXPECT_TRUE(state.terms.isEmpty());
}

// A disengaged optional, so rows can tell "not known yet" apart from false.
constexpr std::optional<bool> kUnset;
// The nine rows are every pairing of unset, false and true. Only LoggedInConsent expects
// background, so an unknown flag starts at intro just as false does. The name generator turns each
// row's name into its test's suffix.
INSTANTIATE_TEST_SUITE_P(EveryFlagCombination, OnboardingStartStepTest,
                         testing::Values(StartCase{"UnsetUnset", kUnset, kUnset, OnboardingStep::intro},
                                         StartCase{"UnsetNoConsent", kUnset, false, OnboardingStep::intro},
                                         StartCase{"UnsetConsent", kUnset, true, OnboardingStep::intro},
                                         StartCase{"LoggedOutUnset", false, kUnset, OnboardingStep::intro},
                                         StartCase{"LoggedOutNoConsent", false, false, OnboardingStep::intro},
                                         StartCase{"LoggedOutConsent", false, true, OnboardingStep::intro},
                                         StartCase{"LoggedInUnset", true, kUnset, OnboardingStep::intro},
                                         StartCase{"LoggedInNoConsent", true, false, OnboardingStep::intro},
                                         StartCase{"LoggedInConsent", true, true, OnboardingStep::background}),
                         [](const testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

class OnboardingControllerTest : public testing::Test {
protected:
    // Returns the container's holder; repeated calls reach the same one until it is invalidated.
    OnboardingController& controller() { return *m_container.controller(onboardingControllerProvider); }
    // Reads the published state, so checks through it confirm that what next or back returned was
    // also published.
    OnboardingStep step() { return m_container.read(onboardingControllerProvider).step; }

    ProviderContainer m_container;
};

TEST_F(OnboardingControllerTest, NextAndBackWalkTheStepsAndStopAtTheEnds)
{
    // With no flags set the holder starts at intro, so back on the first step leaves it there.
    EXPECT_EQ(controller().back().step, OnboardingStep::intro);
    EXPECT_EQ(controller().next().step, OnboardingStep::auth);
    EXPECT_EQ(controller().next().step, OnboardingStep::background);
    // There are three steps, so next on background stays on background.
    EXPECT_EQ(controller().next().step, OnboardingStep::background);
    EXPECT_EQ(step(), OnboardingStep::background);
    EXPECT_EQ(controller().back().step, OnboardingStep::auth);
    EXPECT_EQ(controller().back().step, OnboardingStep::intro);
    EXPECT_EQ(step(), OnboardingStep::intro);
}

TEST_F(OnboardingControllerTest, EveryCallPublishesAlsoWhenTheStepStays)
{
    int published = 0;
    ProviderSubscription subscription = m_container.listen(
        onboardingControllerProvider,
        ProviderListener<OnboardingState>([&](const auto&, const auto&) { ++published; }));
    // Back on intro keeps the step yet still publishes once.
    controller().back();
    // Setting an empty list over empty terms publishes too, which makes two.
    controller().setTerms({});
    EXPECT_EQ(published, 2);
}

TEST_F(OnboardingControllerTest, TermsAreKeptWhileMovingAndDroppedWithTheHolder)
{
    controller().next();
    // setTerms returns the whole state, with the step left where next put it.
    const OnboardingState state = controller().setTerms({QStringLiteral("张总"), QStringLiteral("KPI")});
    EXPECT_EQ(state.step, OnboardingStep::auth);
    controller().next();
    // Going to background and back keeps the terms.
    controller().back();
    EXPECT_EQ(m_container.read(onboardingControllerProvider).terms,
              (QList<QString>{QStringLiteral("张总"), QStringLiteral("KPI")}));

    // The flags are read once: a later change only counts for a new holder.
    m_container.set(authStateProvider, true);
    m_container.set(consentOkProvider, true);
    EXPECT_EQ(step(), OnboardingStep::auth);
    // Invalidating drops the holder. The next read builds a new one from the current flags, true
    // and true, so it starts at background with no terms.
    m_container.invalidate(onboardingControllerProvider);
    EXPECT_EQ(step(), OnboardingStep::background);
    EXPECT_TRUE(m_container.read(onboardingControllerProvider).terms.isEmpty());
}

TEST(OnboardingStateTest, CopyWithKeepsWhatIsLeftOut)
{
    const OnboardingState start{OnboardingStep::auth, {QStringLiteral("AI")}};
    EXPECT_EQ(start.copyWith().step, OnboardingStep::auth);
    EXPECT_EQ(start.copyWith().terms, start.terms);
    EXPECT_EQ(start.copyWith(OnboardingStep::intro).terms, start.terms);
    // nullopt leaves the step. An empty list counts as given, so it replaces the terms rather than
    // keeping them.
    EXPECT_EQ(start.copyWith(std::nullopt, QList<QString>{}).step, OnboardingStep::auth);
    EXPECT_TRUE(start.copyWith(std::nullopt, QList<QString>{}).terms.isEmpty());
}

} // namespace
} // namespace cf

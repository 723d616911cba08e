// The onboarding page's logic through a fake host and a fake session over
// a scripted settings port: the consent, the completion, the sign-in
// step's cards, and the state a step keeps only while it is shown.

#include "features/onboarding/logic/onboarding_page_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>

#include <QCoreApplication>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/onboarding/logic/onboarding_host.h"
#include "native/api_error.h"
#include "native/generated/mock_settings_port.h"
#include "platform/state/provider_container.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::readyVoid;
using test::runTask;
using testing::_;

// Records what the page controller asks of its host. The fixture wraps it in StrictMock, so any
// call a test did not expect fails that test.
class MockOnboardingHost : public OnboardingHost {
public:
    MOCK_METHOD(void, openOnTop, (const QString& location), (override));
    MOCK_METHOD(void, go, (const QString& location), (override));
    MOCK_METHOD(void, showNotice, (const QString& message), (override));
};

// Finishes only once the gate is released, letting a test hold a session or port answer back.
QCoro::Task<void> afterGate(test::Gate& gate)
{
    co_await test::GateAwaiter{gate};
}

// A session whose flags are plain fields. The start-up flags are known at once, refreshes are
// counted and held on refreshGate when it is set, and the two setters only flip bools the tests
// check.
class FakeOnboardingSession final : public OnboardingSession {
public:
    QCoro::Task<void> startupFlagsKnown() override { return readyVoid(); }
    QCoro::Task<void> refreshAfterLogin() override
    {
        ++refreshes;
        return refreshGate ? afterGate(*refreshGate) : readyVoid();
    }
    void setConsentOk() override { consentOk = true; }
    void setOnboarded() override { onboarded = true; }
    // Returns registry as it is when asked, so tests fill it before open.
    AccountsRegistryData accounts() override { return registry; }

    int refreshes = 0;
    // Holds the refresh back while set.
    test::Gate* refreshGate = nullptr;
    bool consentOk = false;
    bool onboarded = false;
    AccountsRegistryData registry;
};

ApiError diskFull()
{
    return ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("disk full"));
}

// Derives the expected text from the same error, so tests need not spell out the user message.
QString diskFullMessage()
{
    return CfException::fromApiError(diskFull()).userMessage();
}

// refused and stored match configSet's parameters, so they can be handed straight to WillOnce.
QCoro::Task<void> refused(const QString&, const QString&)
{
    return test::failingVoid(diskFull());
}

QCoro::Task<void> stored(const QString&, const QString&)
{
    return readyVoid();
}

class OnboardingPageControllerTest : public testing::Test {
protected:
    // The holder starts from the flags as the provider builds it.
    void open(std::optional<bool> loggedIn, std::optional<bool> consentOk)
    {
        // Set before the controller exists, because the provider builds the step holder from these
        // flags.
        m_container.set(authStateProvider, loggedIn);
        m_container.set(consentOkProvider, consentOk);
        // The consent time is this value in milliseconds written as a decimal string,
        // 1750000000000.
        m_clock.setNow(QDateTime::fromMSecsSinceEpoch(1'750'000'000'000));
        // The work-terms step reads what is stored each time it is entered.
        EXPECT_CALL(*m_port, getWorkBackground()).Times(testing::AnyNumber()).WillRepeatedly([this] {
            // Goes through m_storedTerms on each call, so a test can swap in a held or failing
            // read before open.
            return m_storedTerms();
        });
        // The holder comes from the container, and both the preferences service and the config
        // getter sit on the one ConfigService over the strict port. The host and clock are passed
        // separately.
        m_controller = std::make_unique<OnboardingPageController>(
            OnboardingPageServices{
                m_container.controller(onboardingControllerProvider),
                {std::make_shared<PreferencesService>(m_config), [config = m_config] { return config; }},
                m_session},
            m_host, m_clock.clock());
        // The controller is told the login flag once, with the same value just set on the
        // container.
        m_controller->loggedInChanged(loggedIn);
    }

    const OnboardingPageViewState& state() const { return m_controller->state(); }

    // What the core answers for the terms stored earlier: none by default.
    std::function<QCoro::Task<std::optional<QList<QString>>>()> m_storedTerms = [] {
        // An empty optional means nothing was stored, which is not the same as a failed read.
        return test::ready(std::optional<QList<QString>>());
    };
    test::LogCapture m_log;
    // Strict, so a port call no test expects fails; this is how tests show that a write did not
    // happen.
    std::shared_ptr<testing::StrictMock<MockSettingsPort>> m_port =
        std::make_shared<testing::StrictMock<MockSettingsPort>>();
    std::shared_ptr<const ConfigService> m_config = std::make_shared<ConfigService>(m_port);
    std::shared_ptr<FakeOnboardingSession> m_session = std::make_shared<FakeOnboardingSession>();
    testing::StrictMock<MockOnboardingHost> m_host;
    test::FakeClock m_clock;
    ProviderContainer m_container;
    // Declared last, so it is destroyed first, before the container, host and session it uses.
    std::unique_ptr<OnboardingPageController> m_controller;
};

TEST_F(OnboardingPageControllerTest, TheConsentIsRecordedWithTheClocksTimeBeforeTheFlagIsSet)
{
    open(false, false);
    // Makes the time write come before the version write.
    const testing::InSequence inOrder;
    EXPECT_CALL(*m_port, configSet(QString("consent_accepted_at"), QString("1750000000000"))).WillOnce(stored);
    EXPECT_CALL(*m_port, configSet(QString("consent_version"), QString("1.3")))
        .WillOnce([this](const QString&, const QString&) {
            // Inside the second write the session flag is still unset and the intro is busy,
            // because the flag waits for both writes.
            EXPECT_FALSE(m_session->consentOk);
            EXPECT_TRUE(state().intro.saving);
            return readyVoid();
        });
    runTask(m_controller->consentChanged(true));
    EXPECT_TRUE(state().intro.consented);
    EXPECT_FALSE(state().intro.saving);
    EXPECT_TRUE(m_session->consentOk);

    // Clearing the tick writes nothing and leaves it ticked.
    runTask(m_controller->consentChanged(false));
    // Nothing is written for the untick, as no third configSet is expected.
    EXPECT_TRUE(state().intro.consented);
}

TEST_F(OnboardingPageControllerTest, AFailedConsentSaysSoAndLeavesTheBoxUntickedAndTheFlagUnset)
{
    open(true, false);
    EXPECT_CALL(*m_port, configSet(QString("consent_accepted_at"), _)).WillOnce(stored);
    EXPECT_CALL(*m_port, configSet(QString("consent_version"), _)).WillOnce(refused);
    // The notice is the fixed prefix followed by the error's user message.
    EXPECT_CALL(m_host, showNotice(QStringLiteral("同意记录保存失败，请重试：") + diskFullMessage()));
    runTask(m_controller->consentChanged(true));
    // The box falls back to unticked even though the time write had succeeded.
    EXPECT_FALSE(state().intro.consented);
    EXPECT_FALSE(state().intro.saving);
    EXPECT_FALSE(m_session->consentOk);
}

TEST_F(OnboardingPageControllerTest, CompletingStoresTheTermsThenTheFlagAndGoesHome)
{
    open(true, true);
    // Logged in with current consent starts on the terms step, which the rest of the test relies
    // on.
    ASSERT_EQ(state().step, OnboardingStep::background);
    const QList<QString> terms{QStringLiteral("OKR")};
    m_controller->setTerms(terms);
    EXPECT_EQ(state().terms, terms);
    // Terms first, then the flag, then the move home.
    const testing::InSequence inOrder;
    EXPECT_CALL(*m_port, setWorkBackground(terms)).WillOnce([](const QList<QString>&) { return readyVoid(); });
    EXPECT_CALL(*m_port, configSet(QString("onboarded"), QString("true"))).WillOnce(stored);
    EXPECT_CALL(m_host, go(QStringLiteral("/home"))).WillOnce([this](const QString&) {
        // By the time the host is told to go, the session is marked and saving is over.
        EXPECT_TRUE(m_session->onboarded);
        EXPECT_FALSE(state().background.saving);
    });
    runTask(m_controller->complete());
    // Exactly one line is logged under the onboarding category.
    EXPECT_EQ(m_log.lines(QStringLiteral("onboarding")),
              std::vector<QString>{QStringLiteral("INFO background step done, onboarding complete")});
}

// A user sent through the first run again keeps the terms stored before:
// the step shows them, terms typed before the read came back win, and a
// list the read could not fill replaces nothing.
TEST_F(OnboardingPageControllerTest, TheTermsStepShowsTheStoredTermsAndCompletingKeepsThem)
{
    const QList<QString> earlier{QStringLiteral("OKR"), QStringLiteral("飞轮")};
    m_storedTerms = [earlier] { return test::ready(std::optional<QList<QString>>(earlier)); };
    open(true, true);
    // The read answers at once, so the stored terms are shown as soon as open returns.
    EXPECT_EQ(state().terms, earlier);
    // Completing writes the stored list back unchanged.
    EXPECT_CALL(*m_port, setWorkBackground(earlier)).WillOnce([](const QList<QString>&) { return readyVoid(); });
    EXPECT_CALL(*m_port, configSet(QString("onboarded"), QString("true"))).WillOnce(stored);
    EXPECT_CALL(m_host, go(QStringLiteral("/home")));
    runTask(m_controller->complete());
}

TEST_F(OnboardingPageControllerTest, TermsTypedBeforeTheStoredOnesArriveAreKept)
{
    test::Gate gate;
    // The read stays pending at the gate, so terms can be typed before it answers.
    m_storedTerms = [&gate]() -> QCoro::Task<std::optional<QList<QString>>> {
        co_await test::GateAwaiter{gate};
        co_return QList<QString>{QStringLiteral("OKR")};
    };
    open(true, true);
    const QList<QString> typed{QStringLiteral("复盘")};
    m_controller->setTerms(typed);
    gate.release();
    // Lets anything queued by the resumed read run before the check.
    QCoreApplication::processEvents();
    // The typed list wins over the OKR the read returned.
    EXPECT_EQ(state().terms, typed);
}

TEST_F(OnboardingPageControllerTest, AnEmptyListReplacesNoTermsThatCouldNotBeRead)
{
    m_storedTerms = [] { return test::failing<std::optional<QList<QString>>>(diskFull()); };
    open(true, true);
    EXPECT_TRUE(state().terms.isEmpty());
    // No setWorkBackground: the strict port would refuse it.
    EXPECT_CALL(*m_port, configSet(QString("onboarded"), QString("true"))).WillOnce(stored);
    EXPECT_CALL(m_host, go(QStringLiteral("/home")));
    // With nothing read or typed, completion skips the term write yet still marks onboarding done.
    runTask(m_controller->complete());
    EXPECT_TRUE(m_session->onboarded);
}

TEST_F(OnboardingPageControllerTest, AFailedCompletionShowsTheMessageAndSetsNoFlag)
{
    open(true, true);
    EXPECT_CALL(*m_port, setWorkBackground(_)).WillOnce([](const QList<QString>&) { return readyVoid(); });
    EXPECT_CALL(*m_port, configSet(QString("onboarded"), _)).WillOnce(refused);
    // The term write succeeds and the flag write is refused.
    runTask(m_controller->complete());
    EXPECT_EQ(state().background.error, diskFullMessage());
    EXPECT_FALSE(state().background.saving);
    EXPECT_FALSE(m_session->onboarded);
    // Checks and drops the first round's expectations, so the second round sees only its own.
    testing::Mock::VerifyAndClearExpectations(m_port.get());

    // Asking again repeats both writes; the error goes as it starts.
    EXPECT_CALL(*m_port, setWorkBackground(_)).WillOnce([](const QList<QString>&) {
        // No configSet is expected now, so a flag write after this failure would fail the strict
        // port.
        return test::failingVoid(diskFull());
    });
    runTask(m_controller->complete());
    EXPECT_EQ(state().background.error, diskFullMessage());
    EXPECT_FALSE(m_session->onboarded);
}

TEST_F(OnboardingPageControllerTest, WhatAStepKeepsStartsAfreshWhenTheStepChanges)
{
    m_session->registry = AccountsRegistryData{QStringLiteral("u-1"),
                                               {AccountEntry{QStringLiteral("u-1"), QStringLiteral("138****5678")}}};
    open(true, false);
    // Allows any number of config writes, as the consent is recorded twice here.
    EXPECT_CALL(*m_port, configSet(_, _)).WillRepeatedly(stored);
    runTask(m_controller->consentChanged(true));
    ASSERT_TRUE(state().intro.consented);

    m_controller->next();
    ASSERT_EQ(state().step, OnboardingStep::auth);
    // Logged in, so the auth step shows the account rather than the login card.
    EXPECT_FALSE(state().auth.showsLoginCard);
    EXPECT_EQ(state().auth.phoneMasked, QStringLiteral("138****5678"));
    m_controller->switchAccount();
    EXPECT_TRUE(state().auth.showsLoginCard);

    m_controller->back();
    // The intro's tick starts afresh on return, so consent is recorded again before going on.
    EXPECT_FALSE(state().intro.consented);
    runTask(m_controller->consentChanged(true));
    m_controller->next();
    EXPECT_FALSE(state().auth.switching);
    // Switching does not survive leaving the auth step.
    EXPECT_FALSE(state().auth.showsLoginCard);

    m_controller->next();
    EXPECT_CALL(*m_port, setWorkBackground(_)).WillOnce([](const QList<QString>&) {
        return test::failingVoid(diskFull());
    });
    runTask(m_controller->complete());
    ASSERT_TRUE(state().background.error.has_value());
    m_controller->back();
    m_controller->next();
    // The failure message from the earlier visit is gone on a new visit.
    EXPECT_FALSE(state().background.error.has_value());
}

TEST_F(OnboardingPageControllerTest, ACompletionWhoseStepWasLeftChangesNothing)
{
    open(true, true);
    test::Gate gate;
    EXPECT_CALL(*m_port, setWorkBackground(_)).WillOnce([&gate](const QList<QString>&) { return afterGate(gate); });
    // Kept unawaited, so the step can change while the term write is held.
    QCoro::Task<void> completing = m_controller->complete();
    m_controller->back();
    gate.release();
    runTask(std::move(completing));
    EXPECT_EQ(state().step, OnboardingStep::auth);
    EXPECT_FALSE(state().background.error.has_value());
    // The step stays auth and no error is shown. With no configSet expected, the flag is never
    // written.
    EXPECT_FALSE(m_session->onboarded);
}

TEST_F(OnboardingPageControllerTest, ALoginReadsTheFlagsAndMovesOnOnlyFromTheStepItStartedOn)
{
    open(false, false);
    m_controller->next();
    ASSERT_TRUE(state().auth.showsLoginCard);
    // From the login card one refresh is made, and the step moves on to background.
    runTask(m_controller->continueAfterLogin());
    EXPECT_EQ(m_session->refreshes, 1);
    EXPECT_EQ(state().step, OnboardingStep::background);

    m_controller->back();
    test::Gate gate;
    m_session->refreshGate = &gate;
    QCoro::Task<void> continuing = m_controller->continueAfterLogin();
    // Leaving and coming back makes auth a new visit, so the pending continuation, started on the
    // earlier visit, must not move it.
    m_controller->back();
    m_controller->next();
    gate.release();
    runTask(std::move(continuing));
    // The step is still auth after the refresh lands.
    EXPECT_EQ(state().step, OnboardingStep::auth);
}

TEST_F(OnboardingPageControllerTest, TheLinksAreTheHosts)
{
    open(false, false);
    EXPECT_CALL(m_host, openOnTop(QStringLiteral("/privacy")));
    EXPECT_CALL(m_host, go(QStringLiteral("/terms")));
    // Each link is passed to its host call as given.
    m_controller->openOnTop(QStringLiteral("/privacy"));
    m_controller->openLoginLink(QStringLiteral("/terms"));
}

} // namespace
} // namespace cf

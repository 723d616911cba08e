#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "features/onboarding/logic/onboarding_recorder.h"
#endif

#include "core/accounts/accounts_registry.h"
#include "features/onboarding/logic/onboarding_controller.h"
#include "platform/async/clock.h"
#include "platform/state/state_controller.h"

namespace cf {

class OnboardingHost;
class ProviderContainer;

// What the onboarding reads and sets of the session beyond its own steps:
// the shared flags the router watches, and the accounts registry.
class OnboardingSession {
public:
    virtual ~OnboardingSession() = default;

    // Resolves once the stored login has been read and the start-up flags
    // are set (so the core is open); at once when they already are.
    virtual QCoro::Task<void> startupFlagsKnown() = 0;
    // After a login through the card: the onboarded and consent flags read
    // again, then the logged-in flag set.
    virtual QCoro::Task<void> refreshAfterLogin() = 0;
    virtual void setConsentOk() = 0;
    virtual void setOnboarded() = 0;
    // Never fails: a missing or damaged registry reads as empty.
    virtual AccountsRegistryData accounts() = 0;

protected:
    OnboardingSession() = default;
    OnboardingSession(const OnboardingSession&) = default;
    OnboardingSession& operator=(const OnboardingSession&) = default;
};

struct OnboardingPageServices {
    // The step holder; the router may drop it and a new one take its place
    // while the page shows (followSteps).
    std::shared_ptr<OnboardingController> steps;
    OnboardingServices storage;
    std::shared_ptr<OnboardingSession> session;
};

// What a step keeps only while it is shown.
struct OnboardingIntroState {
    // The box is ticked and the consent recorded.
    bool consented = false;
    bool saving = false;

    bool operator==(const OnboardingIntroState&) const = default;
};

struct OnboardingAuthState {
    // The user chose to log in with another account.
    bool switching = false;
    // The login card rather than the account already logged in.
    bool showsLoginCard = true;
    // The current account's masked phone, else "已登录"; read from the
    // registry whenever the account card appears.
    QString phoneMasked;

    bool operator==(const OnboardingAuthState&) const = default;
};

struct OnboardingBackgroundState {
    // The terms and the completion are being stored.
    bool saving = false;
    // The user message of the last failed completion.
    std::optional<QString> error;

    bool operator==(const OnboardingBackgroundState&) const = default;
};

// What the onboarding page shows: the holder's step and terms, and the
// state of the step on screen. Whenever the step changes, the state of
// every step starts afresh.
struct OnboardingPageViewState {
    OnboardingStep step = OnboardingStep::intro;
    QList<QString> terms;
    bool loggedIn = false;
    OnboardingIntroState intro;
    OnboardingAuthState auth;
    OnboardingBackgroundState background;

    bool operator==(const OnboardingPageViewState&) const = default;
};

// The first-run road without its widgets: the steps through the holder, the
// consent and the completion with the flags they set, and the sign-in
// step's choice between the login card and the account. A result that
// arrives after its step was left, or after the page went, changes nothing.
class OnboardingPageController final : public StateController<OnboardingPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingPageController)

public:
    // Without a clock it takes the event loop's.
    OnboardingPageController(OnboardingPageServices services, OnboardingHost& host,
                             std::unique_ptr<Clock> clock = nullptr);
    ~OnboardingPageController() override;

    // The holder the provider holds now.
    void followSteps(std::shared_ptr<OnboardingController> steps);
    void loggedInChanged(std::optional<bool> loggedIn);

    void next();
    void back();
    void setTerms(const QList<QString>& terms);

    // The intro's box was clicked. Clearing the tick has no effect, and a
    // ticked box stays ticked; ticking records the consent of the current
    // policy version, once the core is open.
    QCoro::Task<void> consentChanged(bool value);
    // A legal page over the onboarding.
    void openOnTop(const QString& location);

    // The login card takes the account card's place while the step shows.
    // Logs nobody out: a login through the card makes its account the
    // current one.
    void switchAccount();
    // After a login through the card: the flags first, then the next step
    // if the user is still on this one.
    QCoro::Task<void> continueAfterLogin();
    // The login card's footer links replace the onboarding.
    void openLoginLink(const QString& location);

    // Stores the terms as shown, then the onboarded flag, and goes home.
    // What was stored before a failure stays stored; asking again repeats
    // both. An empty list replaces no stored terms that could not be read
    // onto the step.
    QCoro::Task<void> complete();

private:
    static bool stillOn(const QPointer<OnboardingPageController>& self, std::uint64_t visit);
    void publish(OnboardingPageViewState next);
    void render();
    QCoro::Task<void> loadStoredTerms(std::uint64_t visit);
    void consentFailed(const QString& message);
    void completionFailed(const QString& message);

    OnboardingPageServices m_services;
    OnboardingHost& m_host;
    std::unique_ptr<Clock> m_clock;
    QMetaObject::Connection m_stepsConnection;
    bool m_loggedIn = false;
    // Counts the changes of step: a flow applies its result only to the
    // visit of the step that started it.
    std::uint64_t m_visit = 0;
    // The terms stored earlier were read on this visit of the work-terms
    // step: until then an empty list on it says nothing of what to keep.
    bool m_storedTermsRead = false;
};

// The page's controller over the container: it follows the step holder the
// provider holds and the logged-in flag for as long as it lives.
std::unique_ptr<OnboardingPageController> composeOnboardingPageController(ProviderContainer& container,
                                                                          OnboardingHost& host,
                                                                          std::unique_ptr<Clock> clock = nullptr);

} // namespace cf

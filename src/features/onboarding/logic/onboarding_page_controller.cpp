/*
 * Drives the onboarding page's view state from the step holder, the logged-in flag and the async
 * flows for consent, completion and stored terms. Every change goes through publish, which pulls
 * the step and terms from the holder. Whenever the step differs from the one shown, publish also
 * bumps the visit counter, resets each step's own state and, on entering the background step,
 * starts the stored-terms read. Each coroutine captures a QPointer and the visit number before
 * awaiting and, through stillOn, drops its result if the page went or the step changed meanwhile.
 * composeOnboardingPageController wires the controller to the container so it follows a replaced
 * holder and login changes.
 */
#include "features/onboarding/logic/onboarding_page_controller.h"

#include <utility>

#include "core/errors/result.h"
#include "core/logging/cf_log.h"
#include "core/providers/bootstrap.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/stats/stats.h"
#include "features/onboarding/logic/onboarding_host.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

// Falls back to the fixed label when no account is current or when the current id matches no entry
// in the registry.
QString phoneMaskedOf(const AccountsRegistryData& registry)
{
    if (!registry.current)
        return QStringLiteral("已登录");
    for (const AccountEntry& entry : registry.accounts) {
        if (entry.userId == *registry.current)
            return entry.phoneMasked;
    }
    return QStringLiteral("已登录");
}

// The container's flags and registry.
class ContainerOnboardingSession final : public OnboardingSession {
public:
    explicit ContainerOnboardingSession(ProviderContainer& container)
        : m_container(container)
    {
    }

    QCoro::Task<void> startupFlagsKnown() override { return cf::startupFlagsKnown(m_container); }
    QCoro::Task<void> refreshAfterLogin() override { return refreshOnboardedAfterLogin(m_container.ref()); }
    // Both setters write true into shared providers, which the rest of the app reads.
    void setConsentOk() override { m_container.set(consentOkProvider, std::optional<bool>(true)); }
    void setOnboarded() override { m_container.set(onboardedProvider, std::optional<bool>(true)); }
    AccountsRegistryData accounts() override { return m_container.read(accountsStoreProvider)->load(); }

private:
    ProviderContainer& m_container;
};

OnboardingServices recorderServicesOf(ProviderContainer& container)
{
    const Ref ref = container.ref();
    // The preferences service is read once here, while the config service is read through the
    // captured Ref each time the recorder asks for it.
    return {container.read(preferencesServiceProvider), [ref] { return ref.read(configServiceProvider); }};
}

} // namespace

OnboardingPageController::OnboardingPageController(OnboardingPageServices services, OnboardingHost& host,
                                                   std::unique_ptr<Clock> clock)
    : StateController(OnboardingPageViewState{})
    , m_services(std::move(services))
    , m_host(host)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
{
    // render runs on every holder change, so the view state mirrors the holder's step and terms,
    // and the first render fills it at once.
    m_stepsConnection =
        connect(m_services.steps.get(), &ControllerBase::stateChanged, this, &OnboardingPageController::render);
    render();
}

OnboardingPageController::~OnboardingPageController() = default;

std::unique_ptr<OnboardingPageController>
composeOnboardingPageController(ProviderContainer& container, OnboardingHost& host, std::unique_ptr<Clock> clock)
{
    OnboardingPageServices services{container.controller(onboardingControllerProvider), recorderServicesOf(container),
                                    std::make_shared<ContainerOnboardingSession>(container)};
    auto controller = std::make_unique<OnboardingPageController>(std::move(services), host, std::move(clock));
    OnboardingPageController* page = controller.get();
    // The router drops the holder when it sends a user here from another
    // page, on a later turn than the one that built this page.
    container.listen(onboardingControllerProvider, page,
                     ProviderListener<OnboardingState>([page, &container](const auto&, const OnboardingState&) {
                         // Re-reads the provider so that a replacement holder is picked up;
                         // followSteps ignores the same or a null holder and only re-renders.
                         page->followSteps(container.controller(onboardingControllerProvider));
                     }));
    container.listen(authStateProvider, page,
                     ProviderListener<std::optional<bool>>(
                         [page](const auto&, const std::optional<bool>& next) { page->loggedInChanged(next); }),
                     true);
    return controller;
}

bool OnboardingPageController::stillOn(const QPointer<OnboardingPageController>& self, std::uint64_t visit)
{
    // A stale flow sees either a null pointer, because the page went, or a different visit. For
    // example, a consent save started on visit 3 is ignored once back() has moved to visit 4.
    return self && self->m_visit == visit;
}

void OnboardingPageController::followSteps(std::shared_ptr<OnboardingController> steps)
{
    // Swapping the connection keeps only the current holder wired to render, so the dropped
    // holder's later changes no longer reach the page.
    if (steps && steps != m_services.steps) {
        disconnect(m_stepsConnection);
        m_services.steps = std::move(steps);
        m_stepsConnection =
            connect(m_services.steps.get(), &ControllerBase::stateChanged, this, &OnboardingPageController::render);
    }
    render();
}

void OnboardingPageController::loggedInChanged(std::optional<bool> loggedIn)
{
    // An unknown login counts as logged out, so the login card shows.
    m_loggedIn = loggedIn.value_or(false);
    render();
}

void OnboardingPageController::render()
{
    // Republishing the current state is enough, since publish pulls the step, the terms and the
    // login flag fresh from their sources.
    publish(state());
}

void OnboardingPageController::publish(OnboardingPageViewState next)
{
    const OnboardingState& steps = m_services.steps->state();
    const OnboardingPageViewState& shown = state();
    const bool stepChanged = steps.step != shown.step;
    // A step change starts a new visit and clears every step's own state. A saving flag or error
    // from the step that was left therefore never reappears on return.
    if (stepChanged) {
        ++m_visit;
        next.intro = {};
        next.auth = {};
        next.background = {};
    }
    next.step = steps.step;
    next.terms = steps.terms;
    next.loggedIn = m_loggedIn;

    // accountShown is true when the account card was already on screen in this visit. The registry
    // is then not read again, and the masked phone from the earlier read carries over in next.
    const bool accountShown = !stepChanged && shown.step == OnboardingStep::auth && !shown.auth.showsLoginCard;
    // The login card shows while switching or when logged out. For example, logged in and not
    // switching gives the account card.
    next.auth.showsLoginCard = next.auth.switching || !m_loggedIn;
    if (next.step == OnboardingStep::auth && !next.auth.showsLoginCard && !accountShown)
        next.auth.phoneMasked = phoneMaskedOf(m_services.session->accounts());
    // The read starts only after setState, so the flow captures the new visit. m_storedTermsRead
    // is cleared first, so complete() knows the earlier terms have not yet been read on this
    // visit.
    const bool termsStepEntered = stepChanged && next.step == OnboardingStep::background;
    setState(std::move(next));
    if (termsStepEntered) {
        m_storedTermsRead = false;
        spawn(loadStoredTerms(m_visit));
    }
}

// A user sent through the first run again (a new policy version, a run cut
// off before it was marked done) finds the terms stored earlier on the
// step, so that completing keeps them unless the user changes them. Terms
// the user entered before the read came back are theirs to keep.
QCoro::Task<void> OnboardingPageController::loadStoredTerms(std::uint64_t visit)
{
    const QPointer<OnboardingPageController> self(this);
    const OnboardingRecorder recorder(m_services.storage);
    QCoro::Task<Result<std::optional<QList<QString>>>> reading = recorder.storedTerms();
    const Result<std::optional<QList<QString>>> stored = co_await reading;
    if (!stillOn(self, visit))
        co_return;
    // A failed read is logged where the call is guarded; the list shown
    // then stays as the user leaves it.
    const auto* success = stored.success();
    if (!success)
        co_return;
    m_storedTermsRead = true;
    // An absent stored list reads as empty, and an empty list changes nothing below.
    const QList<QString> terms = success->value().value_or(QList<QString>());
    // Stored terms fill the step only when the user has entered none and no completion is saving,
    // so the read never overwrites the user's input or the list being stored.
    if (!terms.isEmpty() && m_services.steps->state().terms.isEmpty() && !state().background.saving)
        m_services.steps->setTerms(terms);
}

void OnboardingPageController::next()
{
    m_services.steps->next();
}

void OnboardingPageController::back()
{
    m_services.steps->back();
}

void OnboardingPageController::setTerms(const QList<QString>& terms)
{
    m_services.steps->setTerms(terms);
}

void OnboardingPageController::openOnTop(const QString& location)
{
    m_host.openOnTop(location);
}

void OnboardingPageController::openLoginLink(const QString& location)
{
    m_host.go(location);
}

void OnboardingPageController::switchAccount()
{
    OnboardingPageViewState next = state();
    next.auth.switching = true;
    publish(std::move(next));
}

// Named tasks and copies of what the flows need across their awaits (see
// platform/async/README.md); the page may go at any of them.
QCoro::Task<void> OnboardingPageController::consentChanged(bool value)
{
    // Unticking, and a second tick while a save is running, are both ignored.
    if (!value || state().intro.saving)
        co_return;
    const QPointer<OnboardingPageController> self(this);
    const std::uint64_t visit = m_visit;
    // The session and recorder are held locally, so the flow keeps them after the page goes
    // mid-await.
    const std::shared_ptr<OnboardingSession> session = m_services.session;
    const OnboardingRecorder recorder(m_services.storage);
    OnboardingPageViewState saving = state();
    saving.intro.saving = true;
    publish(std::move(saving));

    // On a first start this page shows while the core still opens.
    QCoro::Task<void> known = session->startupFlagsKnown();
    co_await known;
    if (!stillOn(self, visit))
        co_return;
    // The consent time comes from the injected clock in milliseconds since the epoch, taken only
    // after the core is open.
    QCoro::Task<Result<void>> recording = recorder.recordConsent(m_clock->now().toMSecsSinceEpoch());
    const Result<void> recorded = co_await recording;
    if (const Fail* failure = recorded.failure()) {
        // On failure the tick reverts and the notice shows only while the page and the visit
        // remain.
        if (stillOn(self, visit))
            consentFailed(failure->error().userMessage());
        co_return;
    }
    if (!stillOn(self, visit))
        co_return;
    OnboardingPageViewState next = state();
    next.intro.saving = false;
    next.intro.consented = true;
    publish(std::move(next));
    // The consent flag is set only after the view shows the box as consented.
    session->setConsentOk();
}

void OnboardingPageController::consentFailed(const QString& message)
{
    OnboardingPageViewState next = state();
    next.intro.saving = false;
    next.intro.consented = false;
    publish(std::move(next));
    m_host.showNotice(QStringLiteral("同意记录保存失败，请重试：") + message);
}

QCoro::Task<void> OnboardingPageController::continueAfterLogin()
{
    const QPointer<OnboardingPageController> self(this);
    const std::uint64_t visit = m_visit;
    const std::shared_ptr<OnboardingSession> session = m_services.session;
    QCoro::Task<void> refreshing = session->refreshAfterLogin();
    co_await refreshing;
    // Advances through self, and only while the user is still in this visit.
    if (stillOn(self, visit))
        self->next();
}

QCoro::Task<void> OnboardingPageController::complete()
{
    // A second press while a completion is in flight is ignored.
    if (state().background.saving)
        co_return;
    const QPointer<OnboardingPageController> self(this);
    const std::uint64_t visit = m_visit;
    const std::shared_ptr<OnboardingSession> session = m_services.session;
    const OnboardingRecorder recorder(m_services.storage);
    OnboardingPageViewState saving = state();
    saving.background.saving = true;
    saving.background.error.reset();
    publish(std::move(saving));

    const QList<QString> terms = m_services.steps->state().terms;
    // An empty list is stored only once the earlier terms were read in this visit, so a read that
    // failed cannot lead to wiping them. For example, after a failed read with an empty step,
    // storing is skipped and only the flag is marked.
    if (!terms.isEmpty() || m_storedTermsRead) {
        QCoro::Task<Result<void>> storing = recorder.storeTerms(terms);
        const Result<void> stored = co_await storing;
        if (!stillOn(self, visit))
            co_return;
        if (const Fail* failure = stored.failure()) {
            completionFailed(failure->error().userMessage());
            co_return;
        }
    }
    QCoro::Task<Result<void>> marking = recorder.markOnboarded();
    const Result<void> marked = co_await marking;
    if (!stillOn(self, visit))
        co_return;
    if (const Fail* failure = marked.failure()) {
        // The terms stored above stay stored; pressing again repeats both.
        completionFailed(failure->error().userMessage());
        co_return;
    }
    cfInfo(QStringLiteral("onboarding"), QStringLiteral("background step done, onboarding complete"));
    Stats::log(QStringLiteral("onboarding_completed"));
    // The flag lets the router's redirect move on by itself, which takes
    // this page away on a later turn; the explicit navigation follows.
    session->setOnboarded();
    // self is checked again because setting the flag can take the page away.
    if (!self)
        co_return;
    OnboardingPageViewState done = state();
    done.background.saving = false;
    publish(std::move(done));
    m_host.go(QString::fromLatin1(kHomeRoute));
}

void OnboardingPageController::completionFailed(const QString& message)
{
    OnboardingPageViewState next = state();
    next.background.saving = false;
    // The error stays on the step until the next completion attempt clears it.
    next.background.error = message;
    publish(std::move(next));
}

} // namespace cf

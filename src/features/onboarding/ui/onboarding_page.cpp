#include "features/onboarding/ui/onboarding_page.h"

#include <QVBoxLayout>

#include "features/onboarding/ui/onboarding_steps.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/slim_title_bar_slot.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

OnboardingPage::OnboardingPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_controller(composeOnboardingPageController(container, static_cast<OnboardingHost&>(*this)))
{
    setObjectName(QStringLiteral("page-onboarding"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(makeSlimTitleBar(this));
    showStep(m_controller->state().step);
    connect(m_controller.get(), &ControllerBase::stateChanged, this, &OnboardingPage::render);
}

// The step views, also those retired and not yet deleted, use the
// controller: they go before it.
OnboardingPage::~OnboardingPage()
{
    qDeleteAll(findChildren<OnboardingStepView*>(Qt::FindDirectChildrenOnly));
}

void OnboardingPage::openOnTop(const QString& location)
{
    if (!m_router)
        return;
    // The legal page opens over the onboarding and closing it comes back
    // here; nothing waits for that.
    spawn(m_router->push(location));
}

void OnboardingPage::go(const QString& location)
{
    if (m_router)
        m_router->go(location);
}

void OnboardingPage::showNotice(const QString& message)
{
    AppSnackBar::show(this, message);
}

// Read at each ask: a login form shown anew talks to the core open then.
std::unique_ptr<LoginController> OnboardingPage::loginController(LoginHost& host)
{
    return composeLoginController(m_container, host);
}

std::shared_ptr<const ProxyConfigSource> OnboardingPage::proxyConfig()
{
    return composeProxyConfigSource(m_container);
}

void OnboardingPage::render()
{
    const OnboardingStep step = m_controller->state().step;
    if (step != m_shownStep)
        showStep(step);
    else if (m_stepView)
        m_stepView->render();
}

void OnboardingPage::showStep(OnboardingStep step)
{
    // The old view may be running the click that changed the step, so it
    // goes on a later turn; until then it counts as no longer shown.
    if (m_stepView) {
        m_stepView->retire();
        m_stepView->hide();
        m_layout->removeWidget(m_stepView);
        m_stepView->deleteLater();
    }
    m_shownStep = step;
    switch (step) {
    case OnboardingStep::intro:
        m_stepView = new IntroStep(*m_controller, this);
        break;
    case OnboardingStep::auth:
        m_stepView = new AuthStep(*m_controller, static_cast<AuthStepSupplier&>(*this), this);
        break;
    case OnboardingStep::background:
        m_stepView = new BackgroundStep(*m_controller, this);
        break;
    }
    m_layout->addWidget(m_stepView, 1);
}

} // namespace cf

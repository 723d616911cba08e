#include "features/onboarding/ui/onboarding_page.h"

#include <QVBoxLayout>

#include "features/onboarding/ui/onboarding_steps.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/slim_title_bar_slot.h"

namespace cf {

OnboardingPage::OnboardingPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("page-onboarding"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(makeSlimTitleBar(this));
    showStep(m_container.read(onboardingControllerProvider).step);
    m_container.listen(onboardingControllerProvider, this,
                       ProviderListener<OnboardingState>([this](const auto&, const OnboardingState& next) {
                           if (next.step != m_shownStep)
                               showStep(next.step);
                       }));
}

OnboardingPage::~OnboardingPage() = default;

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
        m_stepView = new IntroStep(m_container, m_router.data(), this);
        break;
    case OnboardingStep::auth:
        m_stepView = new AuthStep(m_container, m_router.data(), this);
        break;
    case OnboardingStep::background:
        m_stepView = new BackgroundStep(m_container, m_router.data(), this);
        break;
    }
    m_layout->addWidget(m_stepView, 1);
}

} // namespace cf

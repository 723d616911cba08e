#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "features/onboarding/logic/onboarding_controller.h"

class QVBoxLayout;

namespace cf {

class OnboardingStepView;
class ProviderContainer;
class Router;

// The first-run road at "/onboarding": consent, login, work terms. Shows
// the view of the holder's current step under the slim title bar and
// builds it anew whenever the step changes, so no transient state of a
// step survives leaving it.
class OnboardingPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingPage)

public:
    OnboardingPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~OnboardingPage() override;

private:
    void showStep(OnboardingStep step);

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    QVBoxLayout* m_layout = nullptr;
    OnboardingStepView* m_stepView = nullptr;
    std::optional<OnboardingStep> m_shownStep;
};

} // namespace cf

#pragma once

#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "features/onboarding/logic/onboarding_host.h"
#include "features/onboarding/logic/onboarding_page_controller.h"
#include "features/onboarding/ui/onboarding_steps.h"

class QVBoxLayout;

namespace cf {

class OnboardingStepView;
class ProviderContainer;
class Router;

// The first-run road at "/onboarding": consent, login, work terms. Shows
// the view of its controller's current step under the slim title bar and
// builds it anew whenever the step changes; answers what the controller
// asks of the screen.
class OnboardingPage final : public QWidget, private OnboardingHost, private AuthStepSupplier {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingPage)

public:
    OnboardingPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~OnboardingPage() override;

private:
    void openOnTop(const QString& location) override;
    void go(const QString& location) override;
    void showNotice(const QString& message) override;

    std::unique_ptr<LoginController> loginController(LoginHost& host) override;
    std::shared_ptr<const ProxyConfigSource> proxyConfig() override;

    void render();
    void showStep(OnboardingStep step);

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    std::unique_ptr<OnboardingPageController> m_controller;
    QVBoxLayout* m_layout = nullptr;
    OnboardingStepView* m_stepView = nullptr;
    std::optional<OnboardingStep> m_shownStep;
};

} // namespace cf

#pragma once

// The three step views of the onboarding page; only the page makes them.

#include <memory>
#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif
#include "features/auth/ui/login_card.h"
#include "features/onboarding/ui/onboarding_step_scaffold.h"
#include "features/proxy/logic/proxy_config_source.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace cf {

class TermsChipInput;

// What the account step asks its page for: the controller of a login form
// it shows anew, and the stored proxy setting of its corner entry. The page
// makes them from what it was composed with.
class AuthStepSupplier {
public:
    virtual ~AuthStepSupplier() = default;

    virtual std::unique_ptr<LoginController> loginController(LoginHost& host) = 0;
    virtual std::shared_ptr<const ProxyConfigSource> proxyConfig() = 0;

protected:
    AuthStepSupplier() = default;
    AuthStepSupplier(const AuthStepSupplier&) = default;
    AuthStepSupplier& operator=(const AuthStepSupplier&) = default;
};

// Welcome and consent: ticking the box records the consent of the current
// policy version before "开始使用" may be pressed.
class IntroStep final : public OnboardingStepView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntroStep)

public:
    IntroStep(OnboardingPageController& page, QWidget* parent = nullptr);

    void render() override;

private:
    void buildConsentRow(QVBoxLayout* column);

    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_next = nullptr;
    std::optional<ButtonBusyRing> m_nextBusy;
    QLabel* m_hint = nullptr;
};

// The login, or the account already logged in with the choice to switch.
// Hosts the login card it shows.
class AuthStep final : public OnboardingStepView, private LoginHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthStep)

public:
    AuthStep(OnboardingPageController& page, AuthStepSupplier& supplier, QWidget* parent = nullptr);

    void render() override;

private:
    QCoro::Task<void> loggedIn() override;
    void openLegal(const QString& location) override;
    void openProxyDialog() override;

    QWidget* buildLoginCard();
    QWidget* buildAccountCard();

    AuthStepSupplier& m_supplier;
    std::optional<bool> m_shownLoginCard;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QWidget* m_cardContent = nullptr;
};

// The work terms, then the completion of the onboarding.
class BackgroundStep final : public OnboardingStepView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundStep)

public:
    BackgroundStep(OnboardingPageController& page, QWidget* parent = nullptr);

    void render() override;

private:
    QWidget* buildCard();

    TermsChipInput* m_terms = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_submit = nullptr;
    std::optional<ButtonBusyRing> m_submitBusy;
};

} // namespace cf

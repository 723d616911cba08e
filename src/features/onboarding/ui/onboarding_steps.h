#pragma once

// The three step views of the onboarding page; only the page makes them.

#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif
#include "features/auth/ui/login_card.h"
#include "features/onboarding/ui/onboarding_step_scaffold.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace cf {

class TermsChipInput;

// Welcome and consent: ticking the box records the consent of the current
// policy version before "开始使用" may be pressed.
class IntroStep final : public OnboardingStepView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntroStep)

public:
    IntroStep(ProviderContainer& container, OnboardingPageController& page, QWidget* parent = nullptr);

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
    AuthStep(ProviderContainer& container, OnboardingPageController& page, QWidget* parent = nullptr);

    void render() override;

private:
    QCoro::Task<void> loggedIn() override;
    void openLegal(const QString& location) override;
    void openProxyDialog() override;

    QWidget* buildLoginCard();
    QWidget* buildAccountCard();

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
    BackgroundStep(ProviderContainer& container, OnboardingPageController& page, QWidget* parent = nullptr);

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

#pragma once

// The three step views of the onboarding page; only the page makes them.

#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif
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
    IntroStep(ProviderContainer& container, Router* router, QWidget* parent = nullptr);

private:
    void buildConsentRow(QVBoxLayout* column);
    void render();
    void openOnTop(const QString& location);
    QCoro::Task<void> onConsentChanged(bool value);
    void consentFailed(const QString& message);

    bool m_consented = false;
    bool m_saving = false;
    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_next = nullptr;
    std::optional<ButtonBusyRing> m_nextBusy;
    QLabel* m_hint = nullptr;
};

// The login, or the account already logged in with the choice to switch.
class AuthStep final : public OnboardingStepView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthStep)

public:
    AuthStep(ProviderContainer& container, Router* router, QWidget* parent = nullptr);

    // The masked phone of the current account in the registry, else "已登录".
    static QString phoneMasked(ProviderContainer& container);

private:
    bool showsLoginCard() const;
    void render();
    QWidget* buildLoginCard();
    QWidget* buildAccountCard();

    bool m_switching = false;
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
    BackgroundStep(ProviderContainer& container, Router* router, QWidget* parent = nullptr);

private:
    QWidget* buildCard();
    void render();
    QCoro::Task<void> submit();
    void showFailure(const QString& message);

    bool m_saving = false;
    std::optional<QString> m_error;
    TermsChipInput* m_terms = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_submit = nullptr;
    std::optional<ButtonBusyRing> m_submitBusy;
};

} // namespace cf

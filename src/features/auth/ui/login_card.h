#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif
#include "core/errors/cf_error_code.h"
#include "native/generated/core_types.h"
#include "platform/state/async_value.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace cf {

class ProviderContainer;
class Router;

// The SMS login form: phone and code, the send button with its countdown,
// the login button. After a successful login it drops the previous
// account's state and awaits onLoggedIn; where the user goes next is the
// host's business. Results that arrive after the card is gone are dropped.
// The padding of every card that holds a LoginCard (the /auth page and onboarding).
inline constexpr int kLoginCardPadding = 32;

class LoginCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginCard)

public:
    LoginCard(ProviderContainer& container, Router* router, std::function<QCoro::Task<void>()> onLoggedIn,
              QWidget* parent = nullptr);
    ~LoginCard() override;

    // The countdown's second; tests shorten it.
    void setCountdownInterval(std::chrono::milliseconds interval);
    qint64 countdown() const { return m_countdown; }

private:
    void buildForm();
    QWidget* buildCodeRow();
    QWidget* buildFooter();
    void render();
    bool canSendSms() const;
    bool canSubmit() const;
    bool showProxyHint() const;
    void showFailure(CfErrorCode code, const QString& message);
    void clearFailure();
    void startCountdown(qint64 seconds = kDefaultCountdown);
    void tickCountdown();
    void openLink(const QString& location);
    void openProxyDialog();
    void submitFromKeyboard();
    QCoro::Task<void> sendSms();
    QCoro::Task<void> submit();

    static constexpr qint64 kDefaultCountdown = 60;

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    std::function<QCoro::Task<void>()> m_onLoggedIn;

    bool m_submitting = false;
    bool m_sending = false;
    std::optional<QString> m_error;
    std::optional<CfErrorCode> m_errorCode;
    qint64 m_countdown = 0;
    std::optional<qint64> m_expiresIn;
    AsyncValue<ProxyConfig> m_proxyConfig = AsyncValue<ProxyConfig>::loading();
    QTimer* m_countdownTimer = nullptr;

    QLineEdit* m_phone = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_sendSms = nullptr;
    QProgressBar* m_sendBusy = nullptr;
    QLabel* m_expireHint = nullptr;
    QWidget* m_errorBlock = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_proxyHint = nullptr;
    QPushButton* m_submit = nullptr;
    QProgressBar* m_submitBusy = nullptr;
};

} // namespace cf

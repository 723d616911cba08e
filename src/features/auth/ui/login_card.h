#pragma once

#include <memory>

#include <QWidget>
#include <QtGlobal>

#include "features/auth/logic/login_controller.h"
#include "features/auth/logic/login_host.h"
#include "platform/async/clock.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace cf {

// The padding of every card that holds a LoginCard (the /auth page and onboarding).
inline constexpr int kLoginCardPadding = 32;

// The SMS login form: phone and code, the send button with its countdown,
// the login button. Renders its controller's state and forwards what the
// user types and clicks; after a successful login the controller tells the
// host, which decides where the user goes next. The card touches nothing
// but its controller, which goes with it.
class LoginCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginCard)

public:
    explicit LoginCard(std::unique_ptr<LoginController> controller, QWidget* parent = nullptr);
    ~LoginCard() override;

    qint64 countdown() const;

private:
    void buildForm();
    QWidget* buildCodeRow();
    QWidget* buildFooter();
    void render();
    void sendSms();

    std::unique_ptr<LoginController> m_controller;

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

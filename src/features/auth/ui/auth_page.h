#pragma once

#include <QPointer>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/auth/logic/login_host.h"

namespace cf {

class ProviderContainer;
class Router;

// The page of "/auth": the login card on its own, below the brand. The
// card's controller is the page's logic and the page its host: after a
// login it reads the start-up flags again and goes to "/home"; the
// router's redirect sends a user who is not onboarded on to the onboarding.
class AuthPage final : public QWidget, private LoginHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthPage)

public:
    AuthPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);

private:
    QCoro::Task<void> loggedIn() override;
    void openLegal(const QString& location) override;
    void openProxyDialog() override;

    QWidget* buildPage();
    QWidget* buildColumn(QWidget* parent);

    ProviderContainer& m_container;
    QPointer<Router> m_router;
};

} // namespace cf

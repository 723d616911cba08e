#pragma once

#include <QWidget>

namespace cf {

class ProviderContainer;
class Router;

// The page of "/auth": the login card on its own, below the brand. After a
// login it reads the start-up flags again and goes to "/home"; the router's
// redirect sends a user who is not onboarded on to the onboarding.
class AuthPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthPage)

public:
    AuthPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);

private:
    QWidget* buildPage(ProviderContainer& container, Router* router);
    QWidget* buildColumn(ProviderContainer& container, Router* router, QWidget* parent);
};

} // namespace cf

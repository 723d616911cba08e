#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

// What the login form's logic asks of the screen that shows it: the login
// page on its own, or the onboarding's sign-in step. Every call runs on the
// UI thread.
class LoginHost {
public:
    virtual ~LoginHost() = default;

    // After a successful login, once the previous account's state is gone:
    // where the user goes next is the screen's business. The form may be
    // gone when this completes.
    virtual QCoro::Task<void> loggedIn() = 0;
    // A footer link ("/terms", "/privacy"): replaces the current page.
    virtual void openLegal(const QString& location) = 0;
    // The proxy configuration dialog, over the form.
    virtual void openProxyDialog() = 0;

protected:
    LoginHost() = default;
    LoginHost(const LoginHost&) = default;
    LoginHost& operator=(const LoginHost&) = default;
};

} // namespace cf

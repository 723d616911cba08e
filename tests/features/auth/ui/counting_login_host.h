#pragma once

#include <QString>

#include "core/ready_tasks.h"
#include "features/auth/logic/login_host.h"

namespace cf::test {

// A login host that counts the logins the card completed.
class CountingLoginHost final : public LoginHost {
public:
    QCoro::Task<void> loggedIn() override
    {
        ++loggedIns;
        return readyVoid();
    }
    void openLegal(const QString&) override {}
    void openProxyDialog() override {}

    int loggedIns = 0;
};

} // namespace cf::test

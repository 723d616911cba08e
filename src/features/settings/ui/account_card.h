/*
 * Declares the account card, whose two signals fire when the logout or deletion row is clicked.
 */
#pragma once

#include "features/settings/ui/navigation_card.h"

namespace cf {

// Logout and account deletion.
class AccountCard final : public NavigationCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountCard)

public:
    explicit AccountCard(QWidget* parent);
    ~AccountCard() override;

signals:
    void logoutRequested();
    void deletionRequested();
};

} // namespace cf

/*
 * Adds the account card's two danger-styled rows and forwards each row button's click as the
 * card's own request signal. Nothing is confirmed or carried out here.
 */
#include "features/settings/ui/account_card.h"

#include <QPushButton>

namespace cf {

using settings_ui::dangerLook;

AccountCard::AccountCard(QWidget* parent)
    : NavigationCard(parent)
{
    QPushButton* logout = addRow(QStringLiteral("settings-logout"), QStringLiteral("退出登录"),
                                 QStringLiteral("清除登录态，会议数据保留在本机"), dangerLook(AppSvgIcon::logout));
    // The click goes straight to the signal, with no check in the card.
    connect(logout, &QPushButton::clicked, this, &AccountCard::logoutRequested);
    QPushButton* deletion = addRow(QStringLiteral("settings-delete-account"), QStringLiteral("注销账号"),
                                   QStringLiteral("永久删除云端账号数据，不可恢复"),
                                   dangerLook(AppSvgIcon::personRemove));
    connect(deletion, &QPushButton::clicked, this, &AccountCard::deletionRequested);
}

AccountCard::~AccountCard() = default;

} // namespace cf

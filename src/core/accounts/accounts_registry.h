#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

namespace cf {

// One account that logged in on this computer.
struct AccountEntry {
    QString userId;       // a UUID version 4 as the core issues it
    QString phoneMasked;  // as AccountsRegistry::maskPhone made it

    friend bool operator==(const AccountEntry&, const AccountEntry&) = default;
};

// The content of Confera/accounts.json.
struct AccountsRegistryData {
    std::optional<QString> current;  // the logged-in account's user id
    QList<AccountEntry> accounts;    // the most recent last

    friend bool operator==(const AccountsRegistryData&, const AccountsRegistryData&) = default;
};

class AccountsRegistry final {
public:
    AccountsRegistry() = delete;

    // Fewer than 8 characters stay as they are; otherwise the first 3, then
    // "****", then the last 4 (counted in code points).
    static QString maskPhone(const QString& phone);
    // Five groups of 8-4-4-4-12 hexadecimal digits, the third beginning with
    // "4" and the fourth with 8, 9, a or b; any letter case; nothing around.
    static bool isValidUuidV4(const QString& text);
};

// Compact UTF-8 JSON with the keys in the order "current", "accounts" and,
// per entry, "userId", "phoneMasked".
QByteArray encodeAccountsRegistry(const AccountsRegistryData& data);

// Nothing, with the reason in failure, when the bytes are not UTF-8, not
// JSON, not an object, or a field has the wrong type. Unknown keys are
// ignored; a missing or null "accounts" reads as no accounts.
std::optional<AccountsRegistryData> decodeAccountsRegistry(const QByteArray& bytes, QString& failure);

} // namespace cf

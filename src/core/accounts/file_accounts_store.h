#pragma once

#include <memory>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/accounts/accounts_store.h"

namespace cf {

namespace detail {
class AccountsWriteQueue;
} // namespace detail

// The folder the registry and the databases live under: the same root as
// the logs (appDataRoot()).
QString accountsRegistryRoot();

// The registry as the file <root>/Confera/accounts.json. Writes go to a
// temporary file that is flushed to the disk and renamed over the registry,
// then the folder is flushed too; they run one after another, each reading
// the registry as the previous one left it. A damaged registry is replaced
// only once a whole copy of it lies beside it: it may still hold the list
// of accounts, so without a copy the write fails and the file stays.
class FileAccountsStore final : public AccountsStore {
public:
    explicit FileAccountsStore(QString root);
    ~FileAccountsStore() override;
    FileAccountsStore(const FileAccountsStore&) = delete;
    FileAccountsStore& operator=(const FileAccountsStore&) = delete;

    const QString& root() const { return m_root; }
    QString registryPath() const;

    AccountsRegistryData load() override;
    QString dbPathForCurrent() override;
    QCoro::Task<void> setCurrent(QString userId, QString phoneMasked) override;
    QCoro::Task<void> clearCurrent() override;

private:
    QString m_root;
    std::shared_ptr<detail::AccountsWriteQueue> m_writes;
};

} // namespace cf

#pragma once

#include <memory>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/backup_port.h"
#include "native/generated/core_types.h"
#include "platform/async/stream.h"
#include "platform/state/providers.h"

namespace cf {

class AccountsStore;

// The backup operations of the core, with the arguments passed through
// unchanged. Holds no state beyond the port.
class BackupService final {
public:
    explicit BackupService(std::shared_ptr<const BackupPort> port);

    // The core's progress stream of writing the backup file.
    Stream<BackupProgressEvent> exportBackup(const QString& filePath, const QString& password,
                                             const QString& phoneMasked) const;
    // The core's progress stream of restoring the backup file.
    Stream<BackupProgressEvent> importBackup(const QString& filePath, const QString& password) const;
    // The summary of the backup file; a failure is logged under "backup".
    QCoro::Task<Result<BackupPreviewInfo>> preview(const QString& filePath, const QString& password) const;

private:
    std::shared_ptr<const BackupPort> m_port;
};

extern const Provider<std::shared_ptr<const BackupService>> backupServiceProvider;

// The masked phone number of the current account in the registry; empty
// without a current account or without its entry.
QString currentAccountLabel(AccountsStore& accounts);

} // namespace cf

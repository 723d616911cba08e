/*
 * Passes the dialogs' backup requests to the core's port. Export and import return the port's
 * progress streams as they come. Preview runs through guardServiceCall under the "backup" scope,
 * so a failure arrives as a Result. A provider builds the service over the API port, and
 * currentAccountLabel finds the masked phone number of the registry's current account.
 */
#include "features/migration/logic/backup_service.h"

#include <utility>

#include "core/accounts/accounts_store.h"
#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"

namespace cf {

BackupService::BackupService(std::shared_ptr<const BackupPort> port)
    : m_port(std::move(port))
{
}

Stream<BackupProgressEvent> BackupService::exportBackup(const QString& filePath, const QString& password,
                                                        const QString& phoneMasked) const
{
    // The port takes the password before the path, the reverse of this method's order.
    return m_port->backupExport(password, filePath, phoneMasked);
}

Stream<BackupProgressEvent> BackupService::importBackup(const QString& filePath, const QString& password) const
{
    return m_port->backupImport(filePath, password);
}

QCoro::Task<Result<BackupPreviewInfo>> BackupService::preview(const QString& filePath, const QString& password) const
{
    // Not a coroutine itself: the call and its copies of the arguments live
    // in guardServiceCall's frame.
    return guardServiceCall(QStringLiteral("backup"), QStringLiteral("preview"),
                            [port = m_port, filePath, password] { return port->backupPreview(filePath, password); });
}

const Provider<std::shared_ptr<const BackupService>> backupServiceProvider(
    "backupServiceProvider", [](Ref ref) -> std::shared_ptr<const BackupService> {
        return std::make_shared<BackupService>(ref.watch(apiPortProvider));
    });

QString currentAccountLabel(AccountsStore& accounts)
{
    const AccountsRegistryData data = accounts.load();
    if (!data.current)
        return {};
    // The scan returns the first matching entry, so with repeated user ids the earliest one labels
    // the file.
    for (const AccountEntry& entry : data.accounts) {
        if (entry.userId == *data.current)
            return entry.phoneMasked;
    }
    return {};
}

} // namespace cf

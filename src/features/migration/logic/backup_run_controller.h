#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "features/migration/logic/backup_rules.h"
#include "native/generated/core_types.h"
#include "platform/async/stream.h"

namespace cf {

class BackupService;

// What a backup dialog's controller hears of a running export or restore.
// Calls come on the UI thread, never after the run controller is gone.
class BackupRunHost {
public:
    virtual ~BackupRunHost() = default;

    virtual void progressed(const BackupProgressView& view) = 0;
    // The user's text for the failure; the run has ended.
    virtual void failed(const QString& text) = 0;
    // The core's stream ended, also after a failure.
    virtual void finished() = 0;

protected:
    BackupRunHost() = default;
    BackupRunHost(const BackupRunHost&) = default;
    BackupRunHost& operator=(const BackupRunHost&) = default;
};

// The backup dialogs' calls to the core: the password check of a backup
// file and one export or restore at a time, its progress folded into the
// text and fraction the dialog shows. The export and import dialogs'
// controllers each run one.
class BackupRunController final {
public:
    BackupRunController(std::shared_ptr<const BackupService> service, BackupRunHost& host);
    ~BackupRunController();
    BackupRunController(const BackupRunController&) = delete;
    BackupRunController& operator=(const BackupRunController&) = delete;

    // The summary of the file; a wrong password is a failure.
    QCoro::Task<Result<BackupPreviewInfo>> preview(QString filePath, QString password) const;
    void runExport(const QString& filePath, const QString& password, const QString& phoneMasked);
    void runImport(const QString& filePath, const QString& password);

private:
    void follow(BackupDirection direction, Stream<BackupProgressEvent> stream);

    std::shared_ptr<const BackupService> m_service;
    BackupRunHost& m_host;
    BackupDirection m_direction = BackupDirection::exportBackup;
    BackupProgressView m_view;
    std::optional<StreamSubscription> m_subscription;
};

} // namespace cf

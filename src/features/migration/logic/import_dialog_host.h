#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

// What the import dialog's logic asks of the dialog showing it. Every call
// runs on the UI thread.
class ImportDialogHost {
public:
    virtual ~ImportDialogHost() = default;

    // The open dialog for one backup file; nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseBackupFile(QString title) = 0;

protected:
    ImportDialogHost() = default;
    ImportDialogHost(const ImportDialogHost&) = default;
    ImportDialogHost& operator=(const ImportDialogHost&) = default;
};

} // namespace cf

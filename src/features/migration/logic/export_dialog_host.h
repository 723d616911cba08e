#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

// What the export dialog's logic asks of the dialog showing it. Every call
// runs on the UI thread.
class ExportDialogHost {
public:
    virtual ~ExportDialogHost() = default;

    // The save dialog over the export dialog, suggesting `defaultName`;
    // nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString defaultName) = 0;

protected:
    ExportDialogHost() = default;
    ExportDialogHost(const ExportDialogHost&) = default;
    ExportDialogHost& operator=(const ExportDialogHost&) = default;
};

} // namespace cf

#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/state/providers.h"

class QWidget;

namespace cf {

// The save and open dialogs of the backup file; tests put chosen paths in
// their place. Each completes with the chosen path, or nothing when the
// user cancelled.
struct BackupFileDialogs {
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString defaultName)> saveFile;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title)> openFile;

    // QFileDialog filtered to ".cfb"; Qt's own dialog in test mode.
    static BackupFileDialogs real();
};

extern const Provider<BackupFileDialogs> backupFileDialogsProvider;

} // namespace cf

#pragma once

#include <exception>
#include <optional>

#include <QDate>
#include <QList>
#include <QString>

#include "native/generated/core_types.h"

namespace cf {

enum class BackupDirection { exportBackup, importBackup };

// Counted in UTF-16 code units: a character outside the Basic Multilingual
// Plane counts two.
inline constexpr int kBackupPasswordMinLength = 8;

bool isBackupPasswordLongEnough(const QString& password);
// Long enough and confirmed: "导出" may start.
bool isExportPasswordValid(const QString& password, const QString& confirmation);
// A confirmation was typed and differs from the password.
bool exportPasswordsDiffer(const QString& password, const QString& confirmation);

// "confera-backup-20250307.cfb" for 7 March 2025.
QString defaultBackupFileName(const QDate& date);

// What the running step shows.
struct BackupProgressView {
    QString text;
    double fraction = 0;
    // The core's note, at the end, of recordings it could not carry whole,
    // which the done step shows.
    std::optional<QString> notice;

    bool operator==(const BackupProgressView&) const = default;
};

// The running step after `event`: its text always, the bar's fraction only
// on a byte event with a known total and at "done".
BackupProgressView nextProgressView(BackupDirection direction, const BackupProgressEvent& event,
                                    const BackupProgressView& current);

struct PreviewRow {
    QString label;
    QString value;

    bool operator==(const PreviewRow&) const = default;
};

// The summary rows shown before an import, in order.
QList<PreviewRow> previewRows(const BackupPreviewInfo& info);

// The text of a failed progress stream: the core's typed error as its user
// message, a declared text in the stream's error item as it stands;
// anything else as the fixed retry text of the direction. Each is logged
// under "migration".
QString streamFailureText(BackupDirection direction, std::exception_ptr error);

// The export's "done" message names recordings that went in cut or stayed
// out.
bool isDamagedRecordingsNotice(const QString& message);

} // namespace cf

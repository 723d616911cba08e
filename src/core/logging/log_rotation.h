#pragma once

#include <QString>

namespace cf {

// Size at which the application log, the crash log and the trace log are
// rotated: 10 MiB.
inline constexpr qint64 kLogRotateBytes = 10'485'760;

// Moves path into its numbered backups: path.4 (oldest) is deleted, path.3
// becomes path.4, path.2 path.3, path.1 path.2, and path itself path.1.
// The first step that fails ends the rotation silently; the later steps are
// skipped, so a failed rename leaves the remaining files where they were.
// Each moved backup is left readable by the user only.
void rotateFiles(const QString& path);

} // namespace cf

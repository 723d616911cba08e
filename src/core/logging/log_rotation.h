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

// The lock beside a log ("<log path>.lock"). Only its holder rotates the
// log: another instance writing to the same file (one refused as already
// running) must not move the holder's open file away under it.
class LogFileLock final {
public:
    LogFileLock() = default;
    ~LogFileLock();
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // Takes the lock without waiting; false when another instance holds it
    // or it can not be made. The log's folder must exist.
    bool tryAcquire(const QString& logPath);
    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

} // namespace cf

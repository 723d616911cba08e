#pragma once

#include <memory>
#include <utility>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

class ConferaApi;

// An event's dimensions, sent in this order.
using StatDimensions = QList<std::pair<QString, QString>>;

// Usage statistics through the core's telemetry. Until the bootstrap hands
// over the core handle every call does nothing. Counting never waits and
// ignores failures; so do the flushes; setAppVersion and resetAnonId report
// theirs. Whether anything is collected is the core's statistics switch.
// UI thread only.
class Stats final {
public:
    Stats() = delete;

    // The bootstrap's handle; a retried bootstrap replaces it. Null forgets it.
    static void setHandle(std::shared_ptr<const ConferaApi> api);

    static void log(const QString& event, const StatDimensions& dimensions = {});
    // One dimension record per entry, count 1, not awaited.
    static void logCount(const QString& event, const StatDimensions& dimensions);

    // Reports the application's version.
    static QCoro::Task<void> setAppVersion();
    static QCoro::Task<void> flushForStartup();
    // Gives up after 4 seconds, so a stuck core can not hold the exit.
    static QCoro::Task<void> flushForExit();
    static QCoro::Task<void> resetAnonId();
};

} // namespace cf

#pragma once

// The real stand-in core behind the bridge, in a temporary data folder, for
// tests that take the road users take.

#include <memory>

#include <QByteArray>
#include <QString>

#include "native/bridge/confera_api.h"

namespace cf::test {

// A gateway no request can reach.
QString testGatewayUrl();

// Loads the core library (once per process) and opens the core on dbPath.
std::shared_ptr<ConferaApi> openStandInCore(const QString& dbPath);

// The core opened once per process on the database of one account in a
// temporary data folder that lives until the process ends, as the core's
// lock on it does, and is removed then.
struct SharedStandInCore {
    QString root;           // the temporary folder
    QString accountFolder;  // <root>/Confera/data/<userId>
    std::shared_ptr<ConferaApi> api;

    QString filePath(const QString& relative) const;
};

// The first call opens the core; later calls return it (for the same userId
// only: one process holds one core).
const SharedStandInCore& sharedStandInCore(const QString& userId);

// The code on the last line of the core's development SMS outbox.
QString lastOutboxCode(const QString& dataRoot);

// A file's bytes; empty when it cannot be read.
QByteArray contentOf(const QString& path);

} // namespace cf::test

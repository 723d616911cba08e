#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "native/generated/core_types.h"
#include "platform/async/stream.h"

namespace cf {

// The handle of the opened native core. Each method is one request; a
// single-result method yields a task of its result, a streaming method the
// stream itself. Every method throws BridgeStateError at once when the
// bridge has not been initialised. The handle holds one strong count of the
// core object and gives it back when it is destroyed.
class ConferaApi final {
public:
    // Opens the core on the account database `dbPath` with the cloud gateway
    // `gatewayUrl`. Fails with ApiError (for example "ALREADY_RUNNING").
    static QCoro::Task<std::shared_ptr<ConferaApi>> init(const QString& dbPath, const QString& gatewayUrl);

    ~ConferaApi();
    ConferaApi(const ConferaApi&) = delete;
    ConferaApi& operator=(const ConferaApi&) = delete;

    std::uint64_t address() const { return m_address; }
    // The core's estimate of the native object's size; information only.
    std::int32_t externalSizeHint() const { return m_externalSizeHint; }

#include "native/generated/confera_api_methods.inc"

private:
    ConferaApi(std::uint64_t address, std::int32_t externalSizeHint);

    std::uint64_t m_address;
    std::int32_t m_externalSizeHint;
};

// Tells the core that the process ends now. The core finishes its pending
// writes and ends the process; the task only completes if that fails.
QCoro::Task<void> exitNow(const QString& reason);

} // namespace cf

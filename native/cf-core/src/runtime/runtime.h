#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "native/interface/cf_core_abi.h"

namespace cfcore {

// Posts one framed message (action byte + payload) to a port of the
// application. false when the application has no such port any more.
bool postMessage(std::int64_t port, const std::vector<std::uint8_t>& message);
void setPostFunction(CfPostMessageFn post);

// Runs jobs one after another on the core's single worker thread, which
// owns the database connection. Jobs posted from the worker itself run
// after the current one.
void runOnWorker(std::function<void()> job);
// Blocks until every job queued before this call has finished. Never call
// it from the worker.
void drainWorker();
bool isWorkerThread();

// Handle objects: tokens the application holds strong counts on. Addresses
// the application sends back are checked against the live set, so a stale
// or forged address is refused rather than dereferenced.
std::uint64_t createHandle();
bool isLiveHandle(std::uint64_t address);
void incrementHandle(std::uint64_t address);
void decrementHandle(std::uint64_t address);

} // namespace cfcore

#pragma once

#include <cstdint>
#include <string>

#include "cfcore/generated/core_ops.h"

namespace cfcore {

// Hooks for the application's tests: they see what the core decoded and can
// script the frames a request is answered with. They do nothing unless the
// process was started with CF_CORE_TEST_HOOKS set, and the application
// never binds them.
bool testHooksEnabled();

// Keeps the re-encoded arguments of the latest request.
void recordDecodedRequest(const DecodedRequest& request);

// Posts the frames scripted for `functionId`, if any, in place of running
// its handler. true when a script was used.
bool runScriptedReply(std::int32_t functionId, std::int64_t replyPort, std::int64_t sinkPort);

// Opens the core's modules from `folder` instead of the core's own folder
// (or from the binary they are linked into), each anew on its next use; an
// empty folder restores the usual places.
void setCoreModuleFolderForTesting(const std::string& folder);

} // namespace cfcore

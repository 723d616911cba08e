// The nine plain C functions the application binds.

#include <cstdlib>
#include <cstring>
#include <vector>

#include <sodium.h>

#include "cfcore/generated/core_ops.h"
#include "cfcore/generated/core_types.h"
#include "common/core_error.h"
#include "core_areas.h"
#include "native/interface/cf_core_abi.h"
#include "runtime/call.h"
#include "runtime/runtime.h"
#include "runtime/test_hooks.h"

#define CF_EXPORT extern "C" __attribute__((visibility("default")))

using namespace cfcore;

namespace {

void postPanic(std::int64_t replyPort, const char* what)
{
    cfwire::WireSerializer w;
    w.writeU8(3);
    w.writeString(what);
    const auto out = w.release();
    postMessage(replyPort, std::vector<std::uint8_t>(out.data, out.data + out.length));
    std::free(out.data);
}

void handleRequest(std::int32_t functionId, std::int64_t replyPort, cfwire::WireDeserializer& reader)
{
    DecodedRequest request;
    try {
        request = decodeRequest(functionId, reader);
    } catch (const cfwire::FormatError&) {
        // Every text argument is checked as it is read: text that is not
        // UTF-8 reaches no handler, so nothing of it is ever stored.
        postMessage(replyPort, frameError(CoreErrorCode::badRequest, invalidTextMessage(operationName(functionId))));
        return;
    } catch (const std::exception& e) {
        replyBadRequest(replyPort, functionId, e.what());
        return;
    }
    if (testHooksEnabled()) {
        recordDecodedRequest(request);
        if (runScriptedReply(functionId, replyPort, request.sinkPort))
            return;
    }
    try {
        invokeHandler(Core::instance().areas, replyPort, std::move(request));
    } catch (const std::exception& e) {
        // A handler that throws is a fault of the core: report it as a panic.
        postPanic(replyPort, e.what());
    }
}

void runRequest(std::int32_t functionId, std::int64_t replyPort, const std::vector<std::uint8_t>& bytes)
{
    cfwire::WireDeserializer reader(bytes.data(), bytes.size());
    if (isStaticOperation(functionId)) {
        handleRequest(functionId, replyPort, reader);
        return;
    }
    // The handle comes first; the strong count it carries is released once
    // the request has been handled.
    std::uint64_t handle = 0;
    if (bytes.size() >= 8) {
        cfwire::WireDeserializer peek(bytes.data(), bytes.size());
        handle = peek.readU64();
    }
    if (!isLiveHandle(handle)) {
        postMessage(replyPort, frameError(CoreErrorCode::internalError, "unknown core handle"));
        return;
    }
    handleRequest(functionId, replyPort, reader);
    decrementHandle(handle);
}

} // namespace

CF_EXPORT void cfcore_dispatch(int32_t functionId, int64_t replyPort, uint8_t* data, int32_t capacity, int32_t length)
{
    (void)capacity;
    // The vector is ours now; copy it into the job and free it at once.
    std::vector<std::uint8_t> bytes;
    if (data && length > 0) {
        bytes.assign(data, data + length);
        sodium_memzero(data, static_cast<std::size_t>(length));
    }
    std::free(data);
    runOnWorker([functionId, replyPort, bytes = std::move(bytes)]() mutable {
        runRequest(functionId, replyPort, bytes);
        // Requests carry passwords and codes: leave none of them in freed memory.
        sodium_memzero(bytes.data(), bytes.size());
    });
}

CF_EXPORT int32_t cfcore_content_hash(void)
{
    return kInterfaceContentHash;
}

CF_EXPORT uint8_t* cfcore_vec_u8_new(int32_t capacity)
{
    return static_cast<uint8_t*>(std::malloc(capacity > 0 ? static_cast<std::size_t>(capacity) : 1));
}

CF_EXPORT uint8_t* cfcore_vec_u8_resize(uint8_t* data, int32_t oldCapacity, int32_t newCapacity)
{
    (void)oldCapacity;
    return static_cast<uint8_t*>(std::realloc(data, newCapacity > 0 ? static_cast<std::size_t>(newCapacity) : 1));
}

CF_EXPORT void cfcore_store_post_cobject(CfPostMessageFn post)
{
    setPostFunction(post);
}

CF_EXPORT intptr_t cfcore_init_api(const CfClientApi* api)
{
    return api ? api->version : 0;
}

namespace {
void shutdownCore(void*)
{
    // The application is going away without exitNow: stop posting to it.
    setPostFunction(nullptr);
}
} // namespace

CF_EXPORT CfShutdownCallback cfcore_create_shutdown_callback(void)
{
    return &shutdownCore;
}

CF_EXPORT void cfcore_handle_increment_strong_count(const void* object)
{
    incrementHandle(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object)));
}

CF_EXPORT void cfcore_handle_decrement_strong_count(const void* object)
{
    decrementHandle(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object)));
}

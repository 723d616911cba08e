// A core library that is wrong on purpose, to test how the bridge refuses
// it: built once with a foreign interface hash and once without one export.

#include <cstdint>
#include <cstdlib>

#include "cfcore/generated/core_types.h"
#include "native/interface/cf_core_abi.h"

#ifndef FAKE_CORE_HASH
#define FAKE_CORE_HASH cfcore::kInterfaceContentHash
#endif

#define CF_EXPORT extern "C" __attribute__((visibility("default")))

CF_EXPORT int32_t cfcore_content_hash(void)
{
    return FAKE_CORE_HASH;
}

CF_EXPORT void cfcore_dispatch(int32_t, int64_t, uint8_t* data, int32_t, int32_t)
{
    std::free(data);
}

CF_EXPORT uint8_t* cfcore_vec_u8_new(int32_t capacity)
{
    return static_cast<uint8_t*>(std::malloc(capacity > 0 ? static_cast<std::size_t>(capacity) : 1));
}

CF_EXPORT uint8_t* cfcore_vec_u8_resize(uint8_t* data, int32_t, int32_t capacity)
{
    return static_cast<uint8_t*>(std::realloc(data, static_cast<std::size_t>(capacity)));
}

#ifndef FAKE_CORE_OMIT_STORE_POST
CF_EXPORT void cfcore_store_post_cobject(CfPostMessageFn) {}
#endif

CF_EXPORT intptr_t cfcore_init_api(const CfClientApi*)
{
    return 0;
}

static void noShutdown(void*) {}

CF_EXPORT CfShutdownCallback cfcore_create_shutdown_callback(void)
{
    return &noShutdown;
}

CF_EXPORT void cfcore_handle_increment_strong_count(const void*) {}
CF_EXPORT void cfcore_handle_decrement_strong_count(const void*) {}

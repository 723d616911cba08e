#pragma once

// The plain C functions the core library exports and the application binds.
// Both sides include this header; it is the whole binary contract besides
// the wire encoding.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Posts one message (action byte + payload) to a receive port of the
// application. The bytes are copied before it returns. false: the port is
// closed or unknown, and the message was dropped.
typedef bool (*CfPostMessageFn)(int64_t port, const uint8_t* data, int64_t length);

// What the application hands the core at start-up about itself.
typedef struct CfClientApi {
    int32_t version;
} CfClientApi;

typedef void (*CfShutdownCallback)(void* context);

typedef void (*CfDispatchFn)(int32_t functionId, int64_t replyPort, uint8_t* data, int32_t capacity, int32_t length);
typedef int32_t (*CfContentHashFn)(void);
typedef uint8_t* (*CfVecNewFn)(int32_t capacity);
typedef uint8_t* (*CfVecResizeFn)(uint8_t* data, int32_t oldCapacity, int32_t newCapacity);
typedef void (*CfStorePostFn)(CfPostMessageFn post);
typedef intptr_t (*CfInitApiFn)(const CfClientApi* api);
typedef CfShutdownCallback (*CfCreateShutdownCallbackFn)(void);
typedef void (*CfStrongCountFn)(const void* object);

#define CF_CORE_CLIENT_API_VERSION 1

#ifdef __cplusplus
}
#endif

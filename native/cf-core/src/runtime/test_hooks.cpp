#include "runtime/test_hooks.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "runtime/runtime.h"

namespace cfcore {

namespace {

struct ScriptedFrame {
    bool toSink;
    std::vector<std::uint8_t> bytes;
};

struct HookState {
    std::mutex mutex;
    std::int32_t lastFunctionId = 0;
    std::vector<std::uint8_t> lastArgs;
    bool haveLast = false;
    std::map<std::int32_t, std::deque<std::vector<ScriptedFrame>>> scripts;
};

HookState& state()
{
    static HookState* s = new HookState;
    return *s;
}

} // namespace

bool testHooksEnabled()
{
    static const bool enabled = std::getenv("CF_CORE_TEST_HOOKS") != nullptr;
    return enabled;
}

void recordDecodedRequest(const DecodedRequest& request)
{
    cfwire::WireSerializer w;
    encodeRequestArgs(request, w);
    const auto bytes = w.release();
    HookState& s = state();
    std::lock_guard lock(s.mutex);
    s.lastFunctionId = request.functionId;
    s.lastArgs.assign(bytes.data, bytes.data + bytes.length);
    s.haveLast = true;
    std::free(bytes.data);
}

bool runScriptedReply(std::int32_t functionId, std::int64_t replyPort, std::int64_t sinkPort)
{
    std::vector<ScriptedFrame> frames;
    {
        HookState& s = state();
        std::lock_guard lock(s.mutex);
        auto it = s.scripts.find(functionId);
        if (it == s.scripts.end() || it->second.empty())
            return false;
        frames = std::move(it->second.front());
        it->second.pop_front();
    }
    for (const auto& frame : frames)
        postMessage(frame.toSink ? sinkPort : replyPort, frame.bytes);
    return true;
}

} // namespace cfcore

#define CF_EXPORT extern "C" __attribute__((visibility("default")))

// The re-encoded arguments of the latest request: its function id into
// *functionId, up to `capacity` bytes into `buffer`; returns the full
// length, or -1 when there is none or the hooks are off.
CF_EXPORT int32_t cfcore_test_last_request(int32_t* functionId, uint8_t* buffer, int32_t capacity)
{
    using namespace cfcore;
    if (!testHooksEnabled())
        return -1;
    HookState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.haveLast)
        return -1;
    *functionId = s.lastFunctionId;
    const auto length = static_cast<int32_t>(s.lastArgs.size());
    if (buffer && capacity > 0)
        std::memcpy(buffer, s.lastArgs.data(), static_cast<std::size_t>(std::min(capacity, length)));
    return length;
}

// Scripts the answer to the next request with `functionId`: a sequence of
// frames, each one byte of target (0 the reply port, 1 the stream's sink),
// a little-endian uint32 length and that many bytes of message.
CF_EXPORT bool cfcore_test_script(int32_t functionId, const uint8_t* data, int64_t length)
{
    using namespace cfcore;
    if (!testHooksEnabled())
        return false;
    std::vector<ScriptedFrame> frames;
    int64_t at = 0;
    while (at < length) {
        if (length - at < 5)
            return false;
        const bool toSink = data[at] == 1;
        const uint32_t size = static_cast<uint32_t>(data[at + 1]) | (static_cast<uint32_t>(data[at + 2]) << 8)
            | (static_cast<uint32_t>(data[at + 3]) << 16) | (static_cast<uint32_t>(data[at + 4]) << 24);
        at += 5;
        if (length - at < size)
            return false;
        frames.push_back({toSink, std::vector<uint8_t>(data + at, data + at + size)});
        at += size;
    }
    HookState& s = state();
    std::lock_guard lock(s.mutex);
    s.scripts[functionId].push_back(std::move(frames));
    return true;
}

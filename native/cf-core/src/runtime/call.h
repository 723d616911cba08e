#pragma once

// The core's end of one request: the reply port of a call and the port of a
// stream, with typed ways to answer them.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "cfcore/generated/core_error_codes.h"
#include "runtime/runtime.h"
#include "runtime/wire/core_codec.h"

namespace cfcore {

// The owned handle that init answers with: its address and a size hint.
struct HandleReply {
    std::uint64_t address = 0;
    std::int32_t externalSizeHint = 0;
};

enum class ErrorReply { apiError, generic };

std::string notAvailableMessage(const char* operation);
// Why a request whose text arguments are not all valid UTF-8 is refused.
std::string invalidTextMessage(const char* operation);

// Frames: action 0 data, 1 error, 2 end of stream, 3 panic.
std::vector<std::uint8_t> frameError(const std::string& code, const std::string& message);
inline std::vector<std::uint8_t> frameError(CoreErrorCode code, const std::string& message)
{
    return frameError(wireCode(code), message);
}
std::vector<std::uint8_t> frameStreamError(const std::string& message);
std::vector<std::uint8_t> frameEnd();

template <typename Write>
std::vector<std::uint8_t> frameData(Write write)
{
    cfwire::WireSerializer w;
    w.writeU8(0);
    write(w);
    const auto bytes = w.release();
    std::vector<std::uint8_t> message(bytes.data, bytes.data + bytes.length);
    std::free(bytes.data);
    return message;
}

template <typename R, ErrorReply Errors = ErrorReply::apiError>
class Call final {
public:
    explicit Call(std::int64_t replyPort) : m_port(replyPort) {}

    std::int64_t port() const { return m_port; }
    bool answered() const { return m_answered; }

    template <typename V = R>
        requires(!std::is_void_v<V>)
    void ok(const V& value)
    {
        answer(frameData([&](cfwire::WireSerializer& w) { encode(w, value); }));
    }

    template <typename V = R>
        requires std::is_void_v<V>
    void ok()
    {
        answer(frameData([](cfwire::WireSerializer&) {}));
    }

    // An ApiError; for the operations without an error decoder the
    // application shows the raw bytes, so the same record serves.
    void error(const std::string& code, const std::string& message) { answer(frameError(code, message)); }
    void error(CoreErrorCode code, const std::string& message) { answer(frameError(code, message)); }

    void notAvailable(const char* operation) { error(CoreErrorCode::notAvailable, notAvailableMessage(operation)); }

private:
    static void encode(cfwire::WireSerializer& w, const HandleReply& handle)
    {
        w.writeU64(handle.address);
        w.writeI32(handle.externalSizeHint);
    }
    template <typename V>
    static void encode(cfwire::WireSerializer& w, const V& value)
    {
        cfwire::Codec<V>::write(w, value);
    }

    void answer(const std::vector<std::uint8_t>& message)
    {
        if (m_answered)
            return;
        m_answered = true;
        postMessage(m_port, message);
    }

    std::int64_t m_port;
    bool m_answered = false;
};

// The core's end of a stream: items, one error (after which the stream is
// over for the application), or the end.
template <typename T>
class StreamSink final {
public:
    StreamSink() = default;
    // Reads the sink argument: the port number as decimal digits.
    explicit StreamSink(cfwire::WireDeserializer& reader);

    std::int64_t port() const { return m_port; }

    bool add(const T& item)
    {
        return postMessage(m_port, frameData([&](cfwire::WireSerializer& w) { cfwire::Codec<T>::write(w, item); }));
    }
    bool fail(const std::string& message) { return postMessage(m_port, frameStreamError(message)); }
    bool end() { return postMessage(m_port, frameEnd()); }

    void writeTo(cfwire::WireSerializer& w) const { w.writeString(std::to_string(m_port)); }

private:
    std::int64_t m_port = 0;
};

std::int64_t readSinkPort(cfwire::WireDeserializer& reader);

template <typename T>
StreamSink<T>::StreamSink(cfwire::WireDeserializer& reader)
    : m_port(readSinkPort(reader))
{
}

} // namespace cfcore

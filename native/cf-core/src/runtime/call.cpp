/*
 * Builds the framed messages that answer calls and streams, and reads a stream sink's port back
 * from its decimal text. Each frame is an action byte followed by up to two strings: an error
 * carries a code and a message, a stream error carries only its message, and the end of a stream
 * is the bare action byte.
 */
#include "runtime/call.h"

#include <cstdlib>

namespace cfcore {

namespace {

// A null pointer leaves that string out of the frame. The serializer's buffer is handed over by
// release, so it is copied into the vector and then freed here.
std::vector<std::uint8_t> frame(std::uint8_t action, const std::string* first, const std::string* second)
{
    cfwire::WireSerializer w;
    w.writeU8(action);
    if (first)
        w.writeString(*first);
    if (second)
        w.writeString(*second);
    const auto bytes = w.release();
    std::vector<std::uint8_t> message(bytes.data, bytes.data + bytes.length);
    std::free(bytes.data);
    return message;
}

} // namespace

std::string notAvailableMessage(const char* operation)
{
    return std::string(operation) + " is not available yet in this core";
}

std::string invalidTextMessage(const char* operation)
{
    return std::string("请求参数有误：文本不是有效的 UTF-8 编码（") + (operation ? operation : "未知操作") + "）";
}

std::vector<std::uint8_t> frameError(const std::string& code, const std::string& message)
{
    return frame(1, &code, &message);
}

std::vector<std::uint8_t> frameStreamError(const std::string& message)
{
    return frame(1, &message, nullptr);
}

std::vector<std::uint8_t> frameEnd()
{
    return frame(2, nullptr, nullptr);
}

std::int64_t readSinkPort(cfwire::WireDeserializer& reader)
{
    const std::string_view digits = reader.readUtf8();
    // Allowing at most 18 digits keeps the loop within int64. The largest value, 10^18 - 1, is far
    // below 9.22×10^18, so port * 10 + digit cannot overflow. Empty text is refused; "0" gives
    // port 0, and "12345" gives 12345.
    if (digits.empty() || digits.size() > 18)
        throw cfwire::RangeError("bad stream sink");
    std::int64_t port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            throw cfwire::RangeError("bad stream sink");
        port = port * 10 + (c - '0');
    }
    return port;
}

} // namespace cfcore

#pragma once

// The core's strings and lists on the wire.

#include <string>
#include <vector>

#include "native/wire/wire_codec.h"

namespace cfwire {

template <>
struct Codec<std::string> {
    static void write(WireSerializer& w, const std::string& v) { w.writeString(v); }
    static std::string read(WireDeserializer& r) { return std::string(r.readUtf8()); }
};

template <typename T>
struct Codec<std::vector<T>> : ListCodec<std::vector<T>> {};

} // namespace cfwire

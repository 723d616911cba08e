#pragma once

// Byte-level helpers for tests of the wire encoding.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "native/wire/wire_codec.h"

namespace cf::test {

using Bytes = std::vector<std::uint8_t>;

template <typename T>
Bytes encode(const T& value)
{
    cfwire::WireSerializer w;
    cfwire::Codec<T>::write(w, value);
    return Bytes(w.data(), w.data() + w.size());
}

// Decodes one value from the start of `bytes`; `leftover`, when given,
// receives how many bytes the value did not use.
template <typename T>
T decode(const Bytes& bytes, std::size_t* leftover = nullptr)
{
    cfwire::WireDeserializer r(bytes.data(), bytes.size());
    T value = cfwire::Codec<T>::read(r);
    if (leftover)
        *leftover = r.remaining();
    return value;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace cf::test

#pragma once

// One Codec<T> per type that crosses the bridge: write(serializer, value)
// and read(deserializer). The generated code adds the enums, records and
// unions; client_codec.h and the core's codec add strings and lists in
// their own container types.

#include <cstdint>
#include <optional>

#include "native/wire/wire_primitives.h"

namespace cfwire {

template <typename T>
struct Codec;

template <>
struct Codec<bool> {
    static void write(WireSerializer& w, bool v) { w.writeBool(v); }
    static bool read(WireDeserializer& r) { return r.readBool(); }
};

template <>
struct Codec<std::uint16_t> {
    static void write(WireSerializer& w, std::uint16_t v) { w.writeU16(v); }
    static std::uint16_t read(WireDeserializer& r) { return r.readU16(); }
};

template <>
struct Codec<std::int32_t> {
    static void write(WireSerializer& w, std::int32_t v) { w.writeI32(v); }
    static std::int32_t read(WireDeserializer& r) { return r.readI32(); }
};

template <>
struct Codec<std::uint32_t> {
    static void write(WireSerializer& w, std::uint32_t v) { w.writeU32(v); }
    static std::uint32_t read(WireDeserializer& r) { return r.readU32(); }
};

template <>
struct Codec<std::int64_t> {
    static void write(WireSerializer& w, std::int64_t v) { w.writeI64(v); }
    static std::int64_t read(WireDeserializer& r) { return r.readI64(); }
};

template <>
struct Codec<std::uint64_t> {
    static void write(WireSerializer& w, std::uint64_t v) { w.writeU64(v); }
    static std::uint64_t read(WireDeserializer& r) { return r.readU64(); }
};

template <typename T>
struct Codec<std::optional<T>> {
    static void write(WireSerializer& w, const std::optional<T>& v)
    {
        w.writeBool(v.has_value());
        if (v)
            Codec<T>::write(w, *v);
    }
    static std::optional<T> read(WireDeserializer& r)
    {
        if (!r.readBool())
            return std::nullopt;
        return Codec<T>::read(r);
    }
};

// Lists in any container with push_back, size and range-for.
template <typename Container>
struct ListCodec {
    using Item = typename Container::value_type;
    static void write(WireSerializer& w, const Container& items)
    {
        w.writeCount(static_cast<std::size_t>(items.size()));
        for (const auto& item : items)
            Codec<Item>::write(w, item);
    }
    static Container read(WireDeserializer& r)
    {
        Container items;
        const std::int32_t count = r.readCount();
        // A count of 0 or less is an empty list. Capacity is not reserved up
        // front: a hostile count must not allocate memory the message lacks.
        for (std::int32_t i = 0; i < count; ++i)
            items.push_back(Codec<Item>::read(r));
        return items;
    }
};

} // namespace cfwire

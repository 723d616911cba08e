#pragma once

// The byte encoding of everything that crosses the bridge: little-endian
// numbers, no alignment, no tags. This file is plain C++ so the application
// and the core library compile the very same reader and writer.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cfwire {

// A read past the end of a message, a negative byte count, an enum index
// outside its values.
class RangeError final : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Text that is not valid UTF-8.
class FormatError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A union tag this side does not know. Its message is empty on purpose: the
// tag itself says nothing a user could act on.
class NotImplementedError final : public std::logic_error {
public:
    NotImplementedError() : std::logic_error("") {}
};

// Where a serializer keeps its bytes. The application writes requests
// straight into vectors the core library allocates, so a request is never
// copied on its way; the core writes replies into the heap.
struct ByteAllocator {
    std::uint8_t* (*allocate)(std::int32_t capacity);
    std::uint8_t* (*resize)(std::uint8_t* data, std::int32_t oldCapacity, std::int32_t newCapacity);
};

const ByteAllocator& heapAllocator();

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no truncated sequences.
bool isValidUtf8(const std::uint8_t* data, std::size_t size);

class WireSerializer final {
public:
    explicit WireSerializer(const ByteAllocator& allocator = heapAllocator());
    ~WireSerializer();
    WireSerializer(const WireSerializer&) = delete;
    WireSerializer& operator=(const WireSerializer&) = delete;
    WireSerializer(WireSerializer&& other) noexcept;
    WireSerializer& operator=(WireSerializer&&) = delete;

    void writeBool(bool value);
    void writeU8(std::uint8_t value);
    void writeU16(std::uint16_t value);
    void writeI32(std::int32_t value);
    void writeU32(std::uint32_t value);
    void writeI64(std::int64_t value);
    void writeU64(std::uint64_t value);
    // A 32-bit count of bytes or list items.
    void writeCount(std::size_t count);
    // A byte list: count, then the bytes.
    void writeByteList(const std::uint8_t* data, std::size_t size);
    void writeString(std::string_view utf8);

    struct Buffer {
        std::uint8_t* data;
        std::int32_t capacity;
        std::int32_t length;
    };
    // Hands the bytes over (to a request or a reply); nothing can be written
    // afterwards and the serializer no longer owns them.
    Buffer release();

    const std::uint8_t* data() const { return m_data; }
    std::int32_t size() const { return m_length; }
    std::int32_t capacity() const { return m_capacity; }

private:
    void append(const void* bytes, std::size_t count);
    template <typename T>
    void appendLittleEndian(T value);

    const ByteAllocator* m_allocator;
    std::uint8_t* m_data = nullptr;
    std::int32_t m_capacity = 0;
    std::int32_t m_length = 0;
    bool m_released = false;
};

class WireDeserializer final {
public:
    WireDeserializer(const std::uint8_t* data, std::size_t size);

    bool readBool();
    std::uint8_t readU8();
    std::uint16_t readU16();
    std::int32_t readI32();
    std::uint32_t readU32();
    std::int64_t readI64();
    std::uint64_t readU64();
    // Counts are written unsigned and read signed.
    std::int32_t readCount();
    // A String's bytes, checked to be valid UTF-8.
    std::string_view readUtf8();

    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_size - m_position; }

private:
    const std::uint8_t* take(std::size_t count);
    template <typename T>
    T readLittleEndian();

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

} // namespace cfwire

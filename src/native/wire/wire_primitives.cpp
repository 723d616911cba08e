/*
 * Implements the byte encoding. The serializer appends little-endian numbers and counted byte
 * strings into a buffer from a ByteAllocator, growing by doubling, and hands it out once through
 * release(). After that it neither writes nor frees. The deserializer reads the same layout from a
 * borrowed buffer, throwing RangeError past the end and FormatError on bad text. The string views
 * it returns point into that buffer.
 */
#include "native/wire/wire_primitives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace cfwire {

namespace {

std::uint8_t* heapAllocate(std::int32_t capacity)
{
    // At least one byte is asked for, so a zero capacity still gets a real block; failure throws
    // bad_alloc instead of returning null.
    auto* data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(std::max(capacity, 1))));
    if (!data)
        throw std::bad_alloc();
    return data;
}

std::uint8_t* heapResize(std::uint8_t* data, std::int32_t, std::int32_t newCapacity)
{
    // realloc needs no old size; it keeps the existing bytes up to the new capacity.
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data, static_cast<std::size_t>(newCapacity)));
    if (!grown)
        throw std::bad_alloc();
    return grown;
}

constexpr std::int32_t kInitialCapacity = 8;

} // namespace

const ByteAllocator& heapAllocator()
{
    // A single instance, so the destructor can recognize heap-backed serializers by address.
    static const ByteAllocator allocator{&heapAllocate, &heapResize};
    return allocator;
}

bool isValidUtf8(const std::uint8_t* s, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        std::uint32_t min;
        // The lead byte sets the sequence length and its payload bits; a stray continuation byte
        // or a lead of 0xF8 or above fails here.
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // size - i counts the lead too, so a sequence needs more than extra bytes left; checked
        // before any continuation byte is read.
        if (size - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Example: C0 80 decodes to 0, below min 0x80, so it is overlong; E2 82 AC gives 0x20AC
        // and passes; ED A0 80 gives 0xD800, a surrogate, and fails.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Only the allocator's address is kept, so it must outlive the serializer.
WireSerializer::WireSerializer(const ByteAllocator& allocator)
    : m_allocator(&allocator)
    , m_data(allocator.allocate(kInitialCapacity))
    , m_capacity(kInitialCapacity)
{
}

WireSerializer::WireSerializer(WireSerializer&& other) noexcept
    : m_allocator(other.m_allocator)
    , m_data(other.m_data)
    , m_capacity(other.m_capacity)
    , m_length(other.m_length)
    , m_released(other.m_released)
{
    // The source counts as released: its destructor frees nothing and any write to it throws.
    other.m_data = nullptr;
    other.m_released = true;
}

WireSerializer::~WireSerializer()
{
    // Only heap bytes can be freed here; a vector of the core library that
    // was never sent has no free function and is rare enough to leak.
    if (!m_released && m_allocator == &heapAllocator())
        std::free(m_data);
}

void WireSerializer::append(const void* bytes, std::size_t count)
{
    if (m_released)
        throw std::logic_error("WireSerializer written after its bytes were handed over");
    // Compared against the room left below INT32_MAX, so m_length + count cannot overflow.
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - m_length))
        throw RangeError("message too long");
    const auto needed = static_cast<std::int32_t>(m_length + count);
    // Grows once the new length reaches the capacity. Doubling is capped at INT32_MAX, and a
    // larger append gets exactly what it needs. Example: capacity 8, length 6, four bytes gives
    // needed 10 and grown 16; twenty bytes into an empty 8-byte buffer gives 20.
    if (needed >= m_capacity) {
        const std::int32_t doubled = m_capacity > std::numeric_limits<std::int32_t>::max() / 2
            ? std::numeric_limits<std::int32_t>::max()
            : m_capacity * 2;
        const std::int32_t grown = std::max(doubled, needed);
        m_data = m_allocator->resize(m_data, m_capacity, grown);
        m_capacity = grown;
    }
    // Skipped for a zero count, where bytes may be null.
    if (count)
        std::memcpy(m_data + m_length, bytes, count);
    m_length = needed;
}

template <typename T>
void WireSerializer::appendLittleEndian(T value)
{
    std::uint8_t bytes[sizeof(T)];
    // Shifting the unsigned form encodes negatives as two's complement, lowest byte first: -2 as
    // I32 becomes FE FF FF FF.
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<std::uint8_t>(u & 0xFF);
        u = static_cast<std::make_unsigned_t<T>>(u >> 8);
    }
    append(bytes, sizeof(T));
}

void WireSerializer::writeBool(bool value) { writeU8(value ? 1 : 0); }
void WireSerializer::writeU8(std::uint8_t value) { append(&value, 1); }
void WireSerializer::writeU16(std::uint16_t value) { appendLittleEndian(value); }
void WireSerializer::writeI32(std::int32_t value) { appendLittleEndian(value); }
void WireSerializer::writeU32(std::uint32_t value) { appendLittleEndian(value); }
void WireSerializer::writeI64(std::int64_t value) { appendLittleEndian(value); }
void WireSerializer::writeU64(std::uint64_t value) { appendLittleEndian(value); }

void WireSerializer::writeCount(std::size_t count)
{
    // A count above INT32_MAX still writes, but it reads back negative.
    if (count > std::numeric_limits<std::uint32_t>::max())
        throw RangeError("count does not fit in 32 bits");
    writeU32(static_cast<std::uint32_t>(count));
}

void WireSerializer::writeByteList(const std::uint8_t* data, std::size_t size)
{
    writeCount(size);
    append(data, size);
}

void WireSerializer::writeString(std::string_view utf8)
{
    writeByteList(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
}

WireSerializer::Buffer WireSerializer::release()
{
    if (m_released)
        throw std::logic_error("WireSerializer bytes handed over twice");
    m_released = true;
    // Capacity is returned with the length, so the receiver knows the block's real size.
    return Buffer{m_data, m_capacity, m_length};
}

WireDeserializer::WireDeserializer(const std::uint8_t* data, std::size_t size)
    : m_data(data)
    , m_size(size)
{
}

const std::uint8_t* WireDeserializer::take(std::size_t count)
{
    // Checked before advancing, so a failed read leaves the position unchanged.
    if (count > remaining())
        throw RangeError("read of " + std::to_string(count) + " bytes at offset " + std::to_string(m_position)
                         + " passes the end of a " + std::to_string(m_size) + "-byte message");
    const std::uint8_t* at = m_data + m_position;
    m_position += count;
    return at;
}

template <typename T>
T WireDeserializer::readLittleEndian()
{
    const std::uint8_t* bytes = take(sizeof(T));
    std::make_unsigned_t<T> u = 0;
    // Walks from the last byte down, shifting each in below the ones before: bytes 01 02 read as
    // U16 give 0x0201.
    for (std::size_t i = sizeof(T); i-- > 0;)
        u = static_cast<std::make_unsigned_t<T>>((u << 8) | bytes[i]);
    return static_cast<T>(u);
}

bool WireDeserializer::readBool() { return readU8() != 0; }
std::uint8_t WireDeserializer::readU8() { return *take(1); }
std::uint16_t WireDeserializer::readU16() { return readLittleEndian<std::uint16_t>(); }
std::int32_t WireDeserializer::readI32() { return readLittleEndian<std::int32_t>(); }
std::uint32_t WireDeserializer::readU32() { return readLittleEndian<std::uint32_t>(); }
std::int64_t WireDeserializer::readI64() { return readLittleEndian<std::int64_t>(); }
std::uint64_t WireDeserializer::readU64() { return readLittleEndian<std::uint64_t>(); }
// ListCodec reads a negative count as an empty list; readUtf8 rejects it.
std::int32_t WireDeserializer::readCount() { return readI32(); }

std::string_view WireDeserializer::readUtf8()
{
    const std::int32_t length = readCount();
    if (length < 0)
        throw RangeError("negative string length " + std::to_string(length));
    const std::uint8_t* bytes = take(static_cast<std::size_t>(length));
    if (!isValidUtf8(bytes, static_cast<std::size_t>(length)))
        throw FormatError("malformed UTF-8 in a String at offset " + std::to_string(m_position - length));
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}

} // namespace cfwire

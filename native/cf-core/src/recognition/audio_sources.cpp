/*
 * Opens the audio a meeting listens to. In order of preference it is a PCM WAV file named by an
 * environment variable, then the microphone module, then silence. parseWav and parseFormatChunk
 * check the RIFF chunks and record where the samples start and how many whole frames exist.
 * WavFileSource then serves any millisecond range on demand, reading the file a block at a time,
 * averaging channels to mono and interpolating to kSampleRate. Every source appends to the
 * caller's vector rather than replacing it.
 */
#include "recognition/recogniser.h"

#include "common/core_module.h"
#include "recognition/microphone_module.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace cfcore::recognition {
namespace {

// Only integer PCM is accepted, tagged either directly or through the extensible format whose
// sub-format tag is PCM.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The format chunk of any PCM file is 16 to 40 bytes; a few extra bytes
// are tolerated, a format chunk the size of a file is not.
constexpr std::uint32_t kLongestFormatChunk = 1024;
constexpr std::uint16_t kMostChannels = 64;
constexpr std::uint32_t kLowestRate = 1000;
constexpr std::uint32_t kHighestRate = 768000;
// Input frames decoded per file read.
constexpr std::size_t kBlockFrames = 4096;

// Little-endian readers: p must point at 2 or 4 readable bytes, which callers ensure by reading
// whole chunks first.
std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// dataOffset is the file offset of the first sample byte. frames counts only whole frames actually
// present, so a trailing partial frame is ignored.
struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bytesPerSample = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t frames = 0;
};

// The number of bytes read, fewer than `size` at the end of the file.
std::size_t readUpTo(std::ifstream& file, std::uint64_t offset, unsigned char* into, std::size_t size)
{
    // An earlier short read sets eof and fail, and seekg would then fail. Clearing first lets the
    // same stream be read again at any offset.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file)
        return 0;
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
}

bool readAt(std::ifstream& file, std::uint64_t offset, unsigned char* into, std::size_t size)
{
    return readUpTo(file, offset, into, size) == size;
}

bool parseFormatChunk(const unsigned char* chunk, std::uint32_t size, WavFormat& format)
{
    if (size < 16)
        return false;
    std::uint16_t tag = le16(chunk);
    format.channels = le16(chunk + 2);
    format.rate = le32(chunk + 4);
    const std::uint16_t blockAlign = le16(chunk + 12);
    const std::uint16_t bits = le16(chunk + 14);
    // The extensible form needs the 40-byte layout with an extension size of at least 22, and its
    // sub-format must end with the bytes in kGuidTail. Otherwise the file is refused.
    if (tag == kFormatExtensible) {
        // The sub-format GUID's first two bytes carry the real format tag.
        if (size < 40 || le16(chunk + 16) < 22)
            return false;
        static constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (std::memcmp(chunk + 26, kGuidTail, sizeof kGuidTail) != 0)
            return false;
        tag = le16(chunk + 24);
    }
    if (tag != kFormatPcm)
        return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (format.channels == 0 || format.channels > kMostChannels)
        return false;
    if (format.rate < kLowestRate || format.rate > kHighestRate)
        return false;
    format.bytesPerSample = static_cast<std::uint16_t>(bits / 8);
    // The block alignment must equal the computed frame size; stereo 16-bit, for example, gives 2
    // * 2 = 4.
    return blockAlign == format.channels * format.bytesPerSample;
}

// Walks the chunks of a RIFF/WAVE file for its format and its samples.
// Sizes are checked against the file before anything is read, so a lying
// size ends the walk rather than a read past the end.
bool parseWav(std::ifstream& file, std::uint64_t fileSize, WavFormat& format)
{
    unsigned char header[12];
    if (fileSize < sizeof header || !readAt(file, 0, header, sizeof header))
        return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    std::uint64_t at = sizeof header;
    // Each step needs a full 8-byte chunk header inside the file. A file whose chunks run out
    // before a data chunk is refused.
    while (at + 8 <= fileSize) {
        unsigned char chunkHeader[8];
        if (!readAt(file, at, chunkHeader, sizeof chunkHeader))
            return false;
        const std::uint32_t size = le32(chunkHeader + 4);
        const std::uint64_t body = at + 8;
        if (std::memcmp(chunkHeader, "fmt ", 4) == 0) {
            // The size is checked before reading, so the fixed 1024-byte buffer cannot be overrun.
            if (size > kLongestFormatChunk || body + size > fileSize)
                return false;
            std::array<unsigned char, kLongestFormatChunk> chunk{};
            if (!readAt(file, body, chunk.data(), size) || !parseFormatChunk(chunk.data(), size, format))
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunkHeader, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            // A recorder that stopped early leaves a size larger than what
            // was written (or the streaming placeholder): the samples that
            // are there still play.
            const std::uint64_t available = std::min<std::uint64_t>(size, fileSize - body);
            format.dataOffset = body;
            format.frames = available / (static_cast<std::uint64_t>(format.channels) * format.bytesPerSample);
            return format.frames > 0;
        }
        // Chunk bodies are padded to an even length, so an odd size skips one extra byte.
        at = body + size + (size & 1u);
    }
    return false;
}

class SilentSource final : public AudioSource {
public:
    void read(std::int64_t fromMs, std::int64_t toMs, std::vector<std::int16_t>& out) override
    {
        // Appends (toMs - fromMs) * kSampleRate / 1000 zeros, the same length a real source gives
        // for that range.
        if (toMs > fromMs)
            out.resize(out.size() + static_cast<std::size_t>((toMs - fromMs) * (kSampleRate / 1000)), 0);
    }
    bool hasSound() const override { return false; }
};

// Streams the file, downmixed to mono and resampled to 16 kHz by linear
// interpolation; past its end, silence.
class WavFileSource final : public AudioSource {
public:
    WavFileSource(std::ifstream file, WavFormat format)
        : m_file(std::move(file))
        , m_format(format)
    {
    }

    void read(std::int64_t fromMs, std::int64_t toMs, std::vector<std::int16_t>& out) override
    {
        if (toMs <= fromMs)
            return;
        const std::int64_t perMs = kSampleRate / 1000;
        out.reserve(out.size() + static_cast<std::size_t>((toMs - fromMs) * perMs));
        // The index is the absolute output sample on the meeting's timeline, so any range can be
        // read, earlier ones included. Negative times read as silence.
        for (std::int64_t index = fromMs * perMs; index < toMs * perMs; ++index)
            out.push_back(index < 0 ? std::int16_t{0} : sampleAt(static_cast<std::uint64_t>(index)));
    }

    bool hasSound() const override { return true; }

private:
    std::int16_t sampleAt(std::uint64_t outputIndex)
    {
        // Example: for a 44100 Hz file and 16 kHz output, index 1 gives scaled 44100, frame 2 and
        // fraction 12100. The result therefore lies 12100/16000 of the way from frame 2 to frame
        // 3.
        const std::uint64_t scaled = outputIndex * m_format.rate;
        const std::uint64_t frame = scaled / kSampleRate;
        const std::uint64_t fraction = scaled % kSampleRate;
        if (frame >= m_format.frames)
            return 0;
        const std::int32_t first = monoFrame(frame);
        // An exact frame or the last frame has no neighbour to blend with, so the frame is
        // returned as it is.
        if (fraction == 0 || frame + 1 >= m_format.frames)
            return static_cast<std::int16_t>(first);
        const std::int32_t second = monoFrame(frame + 1);
        const std::int64_t mixed =
            first + (static_cast<std::int64_t>(second - first) * static_cast<std::int64_t>(fraction)) / kSampleRate;
        return static_cast<std::int16_t>(mixed);
    }

    std::int32_t monoFrame(std::uint64_t frame)
    {
        // A single block of up to kBlockFrames mono frames is cached. Consecutive indexes, which
        // revisit frames when upsampling, mostly stay inside it. A frame outside it reloads a
        // block that starts at that frame.
        if (frame < m_blockStart || frame >= m_blockStart + m_block.size())
            loadBlock(frame);
        return m_block[frame - m_blockStart];
    }

    void loadBlock(std::uint64_t frame)
    {
        const std::uint64_t count = std::min<std::uint64_t>(kBlockFrames, m_format.frames - frame);
        const std::size_t frameBytes = static_cast<std::size_t>(m_format.channels) * m_format.bytesPerSample;
        m_bytes.resize(static_cast<std::size_t>(count) * frameBytes);
        // A file cut short while playing reads as silence from there.
        const std::size_t got =
            readUpTo(m_file, m_format.dataOffset + frame * frameBytes, m_bytes.data(), m_bytes.size());
        std::fill(m_bytes.begin() + static_cast<std::ptrdiff_t>(got), m_bytes.end(), 0);
        m_blockStart = frame;
        m_block.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < m_block.size(); ++i) {
            std::int64_t sum = 0;
            for (std::uint16_t channel = 0; channel < m_format.channels; ++channel)
                sum += decode(m_bytes.data() + i * frameBytes + channel * m_format.bytesPerSample);
            // Channels are summed in 64 bits and then averaged, so a stereo frame of 30000 and
            // 20000 gives 25000 without overflow.
            m_block[i] = static_cast<std::int32_t>(sum / m_format.channels);
        }
    }

    // One sample as 16-bit: 8-bit WAV is unsigned, the wider ones signed.
    std::int32_t decode(const unsigned char* p) const
    {
        switch (m_format.bytesPerSample) {
        case 1:
            // 8-bit samples are unsigned around 128: 0 becomes -32768 and 255 becomes 32512.
            return (static_cast<std::int32_t>(p[0]) - 128) * 256;
        case 2:
            return static_cast<std::int16_t>(le16(p));
        case 3:
            // 24-bit and 32-bit samples keep only their two most significant bytes, which come
            // last in little-endian order.
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[1] | (p[2] << 8)));
        default:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2] | (p[3] << 8)));
        }
    }

    std::ifstream m_file;
    WavFormat m_format;
    std::vector<unsigned char> m_bytes;
    std::vector<std::int32_t> m_block;
    std::uint64_t m_blockStart = 0;
};

} // namespace

std::unique_ptr<AudioSource> openSilence()
{
    return std::make_unique<SilentSource>();
}

std::unique_ptr<AudioSource> openWavFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    // The end offset is the file size that parseWav checks every chunk against. An empty file, or
    // a failed tellg returning -1, is refused.
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (end <= 0)
        return nullptr;
    WavFormat format;
    if (!parseWav(file, static_cast<std::uint64_t>(end), format))
        return nullptr;
    return std::make_unique<WavFileSource>(std::move(file), format);
}

namespace {

// Without its module the meeting goes on as without a microphone.
std::unique_ptr<AudioSource> openMicrophone()
{
    // The function-local static loads the module once, on the first call, and keeps it for the
    // rest of the process.
    static CoreModule<MicrophoneModule> module(
        {"libcf_core_microphone.so", "cf_core_microphone_module", kMicrophoneModuleVersion}, linkedMicrophone());
    const MicrophoneModule* microphone = module.get();
    return microphone == nullptr ? nullptr : microphone->open();
}

} // namespace

std::unique_ptr<AudioSource> openDefaultAudioSource()
{
    const char* path = std::getenv("CF_CORE_AUDIO_FILE");
    // A named file takes precedence over the microphone. If the file cannot be opened as PCM WAV,
    // the meeting gets silence, not the microphone.
    if (path != nullptr && *path != '\0') {
        if (auto source = openWavFile(path))
            return source;
        std::fprintf(stderr, "[cf-core] 无法读取音频文件 %s（不是可用的 PCM WAV），改用静音\n", path);
        return openSilence();
    }
    const char* noMicrophone = std::getenv("CF_CORE_NO_MICROPHONE");
    // Any non-empty CF_CORE_NO_MICROPHONE skips the microphone. When it is unset or empty the
    // microphone is tried, with silence as the fallback.
    if (noMicrophone == nullptr || *noMicrophone == '\0') {
        if (auto microphone = openMicrophone())
            return microphone;
    }
    return openSilence();
}

} // namespace cfcore::recognition

#include "recordings/live_recording.h"

#include <filesystem>

#include <unistd.h>

#include "common/database.h"
#include "recordings/recording_cipher.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kSealSize = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr std::uint32_t kSampleRate = 16'000;

void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

std::vector<std::uint8_t> wavHeader(std::uint32_t dataBytes)
{
    std::vector<std::uint8_t> h;
    const auto tag = [&h](const char* t) { h.insert(h.end(), t, t + 4); };
    tag("RIFF");
    appendLittleEndian(h, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    appendLittleEndian(h, 16, 4);
    appendLittleEndian(h, 1, 2);  // PCM
    appendLittleEndian(h, 1, 2);  // mono
    appendLittleEndian(h, kSampleRate, 4);
    appendLittleEndian(h, kSampleRate * 2, 4);
    appendLittleEndian(h, 2, 2);
    appendLittleEndian(h, 16, 2);
    tag("data");
    appendLittleEndian(h, dataBytes, 4);
    return h;
}

} // namespace

void LiveRecording::removeLeftovers(const std::string& accountFolder, const std::string& meetingId) noexcept
{
    // One process at a time holds the data root, so every such file is
    // another run's.
    const std::string prefix = "." + meetingId + ".wav.";
    std::error_code error;
    std::filesystem::directory_iterator it(recordingsFolderOf(accountFolder), error);
    if (error)
        return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix))
            removeTree(entry.path().string());
    }
}

LiveRecording::LiveRecording(const std::string& accountFolder, const std::string& meetingId)
    : m_accountFolder(accountFolder)
    , m_target(recordingPathOf(accountFolder, meetingId))
{
    createPrivateFolders(recordingsFolderOf(accountFolder));
    removeLeftovers(accountFolder, meetingId);
    m_stream = createTempFileNextTo(m_target, &m_streamPath);
    randombytes_buf(m_key.data(), StorageKey::kSize);
    std::uint8_t header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&m_state, header, m_key.data());
    writeAll(m_stream.get(), header, sizeof header);
    m_buffer.reserve(kChunkSize);
}

LiveRecording::~LiveRecording()
{
    sodium_memzero(m_buffer.data(), m_buffer.size());
    if (!m_streamPath.empty())
        ::unlink(m_streamPath.c_str());
}

void LiveRecording::append(std::span<const std::int16_t> samples)
{
    if (m_finished)
        return;
    for (const std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        m_buffer.push_back(static_cast<std::uint8_t>(value & 0xFF));
        m_buffer.push_back(static_cast<std::uint8_t>(value >> 8));
        if (m_buffer.size() >= kChunkSize)
            sealChunk();
    }
    m_samples += samples.size();
}

void LiveRecording::sealChunk()
{
    if (m_buffer.empty())
        return;
    std::vector<std::uint8_t> sealed(m_buffer.size() + kSealSize);
    crypto_secretstream_xchacha20poly1305_push(&m_state, sealed.data(), nullptr, m_buffer.data(), m_buffer.size(),
                                               nullptr, 0, 0);
    writeAll(m_stream.get(), sealed.data(), sealed.size());
    sodium_memzero(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

void LiveRecording::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    sealChunk();
    const std::uint64_t dataBytes = m_samples * 2;
    const std::vector<std::uint8_t> header = wavHeader(static_cast<std::uint32_t>(dataBytes));

    UniqueFd in = openForReading(m_streamPath);
    std::uint8_t streamHeader[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_state pull;
    if (readUpTo(in.get(), streamHeader, sizeof streamHeader) != sizeof streamHeader
        || crypto_secretstream_xchacha20poly1305_init_pull(&pull, streamHeader, m_key.data()) != 0)
        throw RecordingError("INTERNAL_ERROR", "录音的临时数据已损坏");

    std::string tempPath;
    UniqueFd out = createTempFileNextTo(m_target, &tempPath);
    try {
        RecordingWriter writer(out.get(), recordingsKeyOf(m_accountFolder), header.size() + dataBytes);
        writer.write(header.data(), header.size());
        std::vector<std::uint8_t> sealed(kChunkSize + kSealSize);
        std::vector<std::uint8_t> plain(kChunkSize);
        std::uint64_t done = 0;
        while (done < dataBytes) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, dataBytes - done));
            unsigned long long got = 0;
            if (readUpTo(in.get(), sealed.data(), want + kSealSize) != want + kSealSize
                || crypto_secretstream_xchacha20poly1305_pull(&pull, plain.data(), &got, nullptr, sealed.data(),
                                                              want + kSealSize, nullptr, 0)
                    != 0)
                throw RecordingError("INTERNAL_ERROR", "录音的临时数据已损坏");
            writer.write(plain.data(), static_cast<std::size_t>(got));
            done += got;
        }
        sodium_memzero(plain.data(), plain.size());
        writer.finish();
        syncFile(out.get());
        out.close();
        renameDurably(tempPath, m_target);
    } catch (...) {
        ::unlink(tempPath.c_str());
        throw;
    }
}

} // namespace cfcore

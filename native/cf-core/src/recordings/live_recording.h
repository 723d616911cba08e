#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <sodium.h>

#include "common/file_ops.h"
#include "common/storage_keys.h"

namespace cfcore {

// A meeting's recording while it is made: 16 kHz mono 16-bit samples
// appended as they come, kept in a hidden file of the recordings folder
// sealed with a key that only this object holds (the plain audio never
// reaches the disk), and turned into the meeting's sealed WAV by finish.
// Dropped unfinished, or left by a killed process, it is unreadable and
// removed. Throws FileError or RecordingError.
class LiveRecording final {
public:
    LiveRecording(const std::string& accountFolder, const std::string& meetingId);
    ~LiveRecording();
    LiveRecording(const LiveRecording&) = delete;
    LiveRecording& operator=(const LiveRecording&) = delete;

    void append(std::span<const std::int16_t> samples);
    // Writes the meeting's recording (replacing an earlier one) and removes
    // the hidden file.
    void finish();
    std::uint64_t sampleCount() const { return m_samples; }

    // Removes the hidden files a killed process left for the meeting.
    static void removeLeftovers(const std::string& accountFolder, const std::string& meetingId) noexcept;

private:
    void sealChunk();

    std::string m_accountFolder;
    std::string m_target;
    std::string m_streamPath;
    UniqueFd m_stream;
    StorageKey m_key;
    crypto_secretstream_xchacha20poly1305_state m_state{};
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_samples = 0;
    bool m_finished = false;
};

} // namespace cfcore

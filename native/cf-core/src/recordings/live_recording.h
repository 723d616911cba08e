#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "recordings/recording_cipher.h"

namespace cfcore {

// A meeting's recording while it is made: 16 kHz mono 16-bit samples
// appended as they come to a hidden file of the recordings folder, sealed
// record by record under the account's recordings key (the plain audio
// never reaches the disk), and sealed in place and renamed onto the
// meeting's recording by finish. What a killed process left stays
// readable: the meeting's next live recording goes on after it, or
// finishLeftover makes it the meeting's recording. Throws FileError or
// CoreError.
class LiveRecording final {
public:
    // Goes on with what an earlier recording of the meeting left: the
    // hidden file of a killed process, or a recording of the meeting made
    // live before. Else a new one.
    LiveRecording(const std::string& accountFolder, const std::string& meetingId);
    // The hidden file stays: finishLeftover or the next recording of the
    // meeting takes it up.
    ~LiveRecording() = default;
    LiveRecording(const LiveRecording&) = delete;
    LiveRecording& operator=(const LiveRecording&) = delete;

    // The first write that fails (a full disk) stops the recording: what
    // was written stays, later samples are dropped, and that FileError is
    // thrown, once.
    void append(std::span<const std::int16_t> samples);
    // The meeting's next samples, appended as by append while the
    // recording runs. While it is stopped they are counted, and every two
    // seconds of them the recording tries to go on: silence in place of
    // every sample it missed, so that each later sample keeps its place in
    // the meeting's time, then these. true when it went on with this call;
    // a failure to go on keeps it stopped and throws nothing.
    bool record(std::span<const std::int16_t> samples);
    // Seals what was recorded so far, the record being filled included, so
    // that a process killed while the meeting is paused loses none of it;
    // the next append goes on after it. A failure stops the recording as in
    // append (what was sealed before stays) and throws that FileError.
    void pause();
    // Seals the hidden file in place (no second copy) and renames it onto
    // the meeting's recording, replacing an earlier one. When that fails the
    // hidden file stays for finishLeftover.
    void finish();
    std::uint64_t sampleCount() const;
    bool stopped() const { return m_stopped; }

    // Makes what a killed process left for the meeting its recording,
    // unless the meeting has one; a leftover without audio is removed.
    // false when none became the recording.
    static bool finishLeftover(const std::string& accountFolder, const std::string& meetingId);
    // Removes the hidden files left for the meeting.
    static void removeLeftovers(const std::string& accountFolder, const std::string& meetingId) noexcept;
    // The meetings that have hidden files left in the account.
    static std::set<std::string> meetingsWithLeftovers(const std::string& accountFolder);

private:
    void reopenAfterPause();
    bool tryToGoOn(std::span<const std::int16_t> samples);

    std::string m_target;
    StorageKey m_key;
    std::string m_path;
    std::optional<GrowingRecordingFile> m_file;
    // The samples in the file's byte order where the host's differs.
    std::vector<std::uint8_t> m_bytes;
    bool m_stopped = false;
    bool m_finished = false;
    // Sealed by pause with this many sample bytes; the file is taken up
    // again before the next append.
    std::optional<std::uint64_t> m_pausedSampleBytes;
    // The samples of the meeting so far, recorded or missed.
    std::uint64_t m_heardSamples = 0;
    // Missed since the last try to go on.
    std::uint64_t m_missedSinceTry = 0;
    // Stopped where the file may not go on as it is in memory (a pause
    // that could not seal it): it is taken up again from the disk.
    bool m_reopenToGoOn = false;
};

} // namespace cfcore

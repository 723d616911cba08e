#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace cfcore::recognition {

// Samples a capture thread hands to the meeting's reader. The reader never
// waits: what has not been captured yet reads as silence, and a reader that
// falls behind (a paused meeting does not read at all) finds only the newest
// `capacity` samples, so memory and the delay stay bounded.
class CaptureBuffer {
public:
    explicit CaptureBuffer(std::size_t capacity);

    void push(std::span<const std::int16_t> samples);
    // Appends the next (toMs - fromMs) milliseconds of samples to `out`, in
    // the order they were captured, padded with silence when fewer are there.
    void read(std::int64_t fromMs, std::int64_t toMs, std::vector<std::int16_t>& out);

    // Drops everything captured so far.
    void clear();

    std::size_t buffered() const;

private:
    mutable std::mutex m_mutex;
    std::size_t m_capacity;
    std::deque<std::int16_t> m_samples;
};

} // namespace cfcore::recognition

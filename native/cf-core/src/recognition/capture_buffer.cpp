/*
 * A bounded, mutex-guarded queue of captured samples. push appends and drops the oldest samples
 * beyond capacity. read takes from the front and pads with zeros, so the caller always gets the
 * full requested length.
 */
#include "recognition/capture_buffer.h"

#include "recognition/recogniser.h"

#include <algorithm>

namespace cfcore::recognition {

CaptureBuffer::CaptureBuffer(std::size_t capacity)
    : m_capacity(capacity)
{
}

void CaptureBuffer::push(std::span<const std::int16_t> samples)
{
    // Only the newest capacity samples of an oversized push could survive, so the rest are cut
    // before the lock is taken.
    if (samples.size() > m_capacity)
        samples = samples.last(m_capacity);
    const std::lock_guard lock(m_mutex);
    const std::size_t total = m_samples.size() + samples.size();
    // Example: with capacity 8 holding 6, pushing 4 gives a total of 10, so the 2 oldest are
    // erased first.
    if (total > m_capacity)
        m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(total - m_capacity));
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
}

void CaptureBuffer::read(std::int64_t fromMs, std::int64_t toMs, std::vector<std::int16_t>& out)
{
    if (toMs <= fromMs)
        return;
    const auto wanted = static_cast<std::size_t>((toMs - fromMs) * (kSampleRate / 1000));
    const std::size_t start = out.size();
    // Only the span length matters. The zero padding is laid down before locking and then
    // overwritten with whatever is buffered.
    out.resize(start + wanted, 0);
    const std::lock_guard lock(m_mutex);
    const std::size_t taken = std::min(wanted, m_samples.size());
    const auto end = m_samples.begin() + static_cast<std::ptrdiff_t>(taken);
    std::copy(m_samples.begin(), end, out.begin() + static_cast<std::ptrdiff_t>(start));
    m_samples.erase(m_samples.begin(), end);
}

void CaptureBuffer::clear()
{
    const std::lock_guard lock(m_mutex);
    m_samples.clear();
}

std::size_t CaptureBuffer::buffered() const
{
    const std::lock_guard lock(m_mutex);
    return m_samples.size();
}

} // namespace cfcore::recognition

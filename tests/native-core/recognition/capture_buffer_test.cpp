// What the microphone's reader gets: the captured samples in order, silence
// where capture has not caught up, and only the newest when it fell behind.

#include <cstdint>
#include <vector>

#include <gmock/gmock.h>

#include "recognition/capture_buffer.h"

namespace cfcore {
namespace {

using recognition::CaptureBuffer;
using Samples = std::vector<std::int16_t>;

// `count` samples numbered from `first`.
Samples numbered(int first, int count)
{
    Samples samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(static_cast<std::int16_t>(first + i));
    return samples;
}

Samples silence(int count)
{
    return Samples(static_cast<std::size_t>(count), 0);
}

Samples operator+(Samples a, const Samples& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One millisecond is 16 samples.
struct Step {
    Samples push;       // pushed before the read
    std::int64_t readMs; // length of the read that follows
    Samples expected;
};

TEST(CaptureBufferTest, ReadsInOrderPadsAndDropsTheOldest)
{
    const struct {
        const char* name;
        std::size_t capacity;
        std::vector<Step> steps;
    } cases[] = {
        {"consecutive reads return consecutive samples", 1000,
         {{numbered(1, 48), 1, numbered(1, 16)}, {{}, 1, numbered(17, 16)}, {{}, 1, numbered(33, 16)}}},
        {"lagging capture pads silence", 1000,
         {{numbered(1, 10), 1, numbered(1, 10) + silence(6)},
          {numbered(11, 16), 1, numbered(11, 16)},
          {{}, 2, silence(32)}}},
        {"overflow drops the oldest", 32,
         {{numbered(1, 40), 1, numbered(9, 16)}, {{}, 1, numbered(25, 16)}, {{}, 1, silence(16)}}},
        {"overflow across pushes keeps the newest", 32,
         {{numbered(1, 20), 0, {}}, {numbered(21, 20), 3, numbered(9, 32) + silence(16)}}},
        {"a read longer than what is buffered takes it all", 1000,
         {{numbered(1, 20), 2, numbered(1, 20) + silence(12)}, {numbered(21, 4), 1, numbered(21, 4) + silence(12)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureBuffer buffer(c.capacity);
        std::int64_t atMs = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            buffer.push(step.push);
            EXPECT_LE(buffer.buffered(), c.capacity);
            Samples out = {7};
            buffer.read(atMs, atMs + step.readMs, out);
            atMs += step.readMs;
            // The read appends to what the caller holds.
            EXPECT_EQ(out, Samples{7} + step.expected);
        }
    }
}

// A resumed meeting must not hear what was said while it was paused.
TEST(CaptureBufferTest, ClearingForgetsWhatWasHeardMeanwhile)
{
    CaptureBuffer buffer(1000);
    buffer.push(numbered(1, 48));
    buffer.clear();
    EXPECT_EQ(buffer.buffered(), 0U);
    buffer.push(numbered(100, 16));
    Samples out;
    buffer.read(0, 1, out);
    EXPECT_EQ(out, numbered(100, 16));
}

} // namespace
} // namespace cfcore

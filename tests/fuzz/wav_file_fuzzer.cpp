// Feeds arbitrary bytes as the WAV file a meeting hears: reading its header
// and chunks must refuse what is not PCM WAV and play what is, never read
// past the file or the buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "recognition/recogniser.h"

namespace {

// One file in memory for every input, rewritten each time: the reader
// takes a path, and a file on disk would make the disk the bottleneck.
int scratchFile()
{
    static const int fd = [] {
        const int opened = ::memfd_create("cf_wav_fuzz", 0);
        if (opened < 0)
            std::abort();
        return opened;
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = scratchFile();
    if (::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    auto source = cfcore::recognition::openWavFile(path);
    if (!source)
        return 0;
    // A few consecutive intervals, the last one past the end of any short
    // file, as a meeting reads them.
    std::vector<std::int16_t> samples;
    source->read(0, 7, samples);
    source->read(7, 120, samples);
    source->read(120, 400, samples);
    if (samples.size() != 400u * cfcore::recognition::kSampleRate / 1000)
        std::abort();
    return 0;
}

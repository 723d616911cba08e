// Feeds arbitrary bytes as the subtitle or text file beside an imported
// file, then shares its lines out to voiced stretches: any content must
// give lines (or none), never crash, overflow a time or loop.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/sidecar_transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks subtitles or plain text and how many stretches
    // of the import the lines go to.
    const bool timed = (data[0] & 1u) != 0;
    const int stretchCount = (data[0] >> 1) % 8;
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<cfcore::SidecarLine> lines = cfcore::parseSidecarText(content, timed);
    std::vector<cfcore::VoicedStretch> stretches;
    for (int i = 0; i < stretchCount; ++i)
        stretches.push_back({i * 4000LL, i * 4000LL + 2500, i % 3});
    const std::vector<cfcore::ImportedSegmentText> texts = cfcore::segmentTexts(stretches, lines);
    if (texts.size() != stretches.size())
        std::abort();
    return 0;
}

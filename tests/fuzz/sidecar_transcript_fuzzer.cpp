// Feeds arbitrary bytes as the subtitle or text file beside an imported
// file: decoded as the import decodes it, parsed, then shared out to
// voiced stretches. Any content must give lines (or none, or a refusal of
// its encoding), never crash, overflow a time, loop or answer text that is
// not valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text_decoding.h"
#include "import/sidecar_transcript.h"
#include "native/wire/wire_primitives.h"

namespace {

void requireUtf8(const std::string& text)
{
    if (!cfwire::isValidUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks SubRip, WebVTT or plain text and how many
    // stretches of the import the lines go to.
    constexpr cfcore::SidecarFormat kFormats[] = {cfcore::SidecarFormat::plainText, cfcore::SidecarFormat::srt,
                                                  cfcore::SidecarFormat::webVtt};
    const cfcore::SidecarFormat format = kFormats[(data[0] & 3u) % 3];
    const int stretchCount = (data[0] >> 2) % 8;
    std::string content;
    try {
        content = cfcore::decodeTextFile(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const cfcore::TextDecodingError&) {
        return 0;
    }
    requireUtf8(content);

    const std::vector<cfcore::SidecarLine> lines = cfcore::parseSidecarText(content, format);
    std::vector<cfcore::VoicedStretch> stretches;
    for (int i = 0; i < stretchCount; ++i)
        stretches.push_back({i * 4000LL, i * 4000LL + 2500, i % 3});
    const std::vector<cfcore::ImportedSegmentText> texts = cfcore::segmentTexts(stretches, lines);
    if (texts.size() != stretches.size())
        std::abort();
    for (const cfcore::ImportedSegmentText& text : texts) {
        requireUtf8(text.text);
        if (text.speakerName)
            requireUtf8(*text.speakerName);
    }
    return 0;
}

#include "text/speaker_caption.h"

#include <algorithm>

#include "text/note_text.h"

namespace cfcore {

namespace {

// A label of white space only names nobody. Text that is not well-formed
// UTF-8 is never blank: it holds something other than white space.
bool isBlankLabel(const std::string& label)
{
    const std::optional<std::u32string> decoded = decodeUtf8(label);
    return decoded && std::all_of(decoded->begin(), decoded->end(), [](char32_t c) { return isBlank(c); });
}

} // namespace

std::string speakerCaption(std::int64_t speakerId, const std::optional<std::string>& label)
{
    if (speakerId < 0)
        return "未知发言人";
    if (label && !isBlankLabel(*label))
        return *label;
    return "发言人 " + std::to_string(speakerId + 1);
}

} // namespace cfcore

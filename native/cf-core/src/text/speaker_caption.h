#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cfcore {

// How the core names a speaker wherever it writes one (a note's points and
// owners, a search hit): the label unless it is blank, else "发言人 N" by
// the speaker number, "未知发言人" for the unidentified speaker (-1).
std::string speakerCaption(std::int64_t speakerId, const std::optional<std::string>& label);

} // namespace cfcore

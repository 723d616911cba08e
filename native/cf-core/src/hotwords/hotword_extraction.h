#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "cfcore/generated/core_types.h"

namespace cfcore {

inline constexpr std::size_t kMaxExtractedHotwords = 50;

// The hotwords of a meeting's background text (UTF-8), found locally and
// deterministically: runs of 2 to 6 Chinese characters that occur at least
// twice and are not common function words, the longest of those that occur
// equally often; and Latin tokens with a capital letter or a digit (KPI,
// Q3, GPT-4), told apart regardless of case. Weights go from 2 to 5 with
// the number of occurrences; the most frequent come first, then the
// earliest. At most kMaxExtractedHotwords.
std::vector<Hotword> extractHotwords(std::string_view text);

} // namespace cfcore

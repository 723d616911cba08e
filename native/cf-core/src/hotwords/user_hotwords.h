#pragma once

// The account database's user_hotwords: words the user corrected in a
// transcript, kept once each for the hotwords of later meetings and imports.

#include <cstdint>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "common/database.h"

namespace cfcore {

inline constexpr std::int32_t kUserHotwordWeight = 4;
inline constexpr std::size_t kMaxUserHotwords = 50;

// Stores `word` unless it is stored already; true when it was new.
bool addUserHotword(const Database& db, const std::string& meetingId, const std::string& word, std::int64_t nowMs);
// Newest first, at most kMaxUserHotwords.
std::vector<std::string> userHotwords(const Database& db);
// `hotwords` followed by the user's words it does not hold yet.
std::vector<Hotword> withUserHotwords(std::vector<Hotword> hotwords, const std::vector<std::string>& userWords);

} // namespace cfcore

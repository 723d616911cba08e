#pragma once

// The account database's phrase_tables: the hotword lists made for a
// meeting's recognition before it starts.

#include <cstdint>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "common/database.h"

namespace cfcore {

// A new phrase table of `hotwords` (duplicates kept) for the meeting, which
// need not be stored yet; its id.
std::string createPhraseTable(const Database& db, const std::string& meetingId, const std::vector<Hotword>& hotwords,
                              std::int64_t nowMs);

} // namespace cfcore

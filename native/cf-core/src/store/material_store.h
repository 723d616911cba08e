#pragma once

// The account database's pre_meeting_materials table: a meeting's reference
// materials, each content stored once per meeting and searchable in chunks
// beside the meeting's transcript.

#include <cstdint>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "common/database.h"

namespace cfcore {

// In the order they were stored.
std::vector<PreMeetingMaterial> listMaterials(const Database& db, const std::string& meetingId);
void deleteMaterials(const Database& db, const std::string& meetingId);

// Stores each material whose content the meeting does not hold yet (an
// earlier one of the same list included); those are counted as duplicates.
// A material that cannot be stored (no id, an id the meeting holds with
// other content, a failed write) is counted as failed and leaves the others
// stored. The meeting must exist. Run it inside a transaction.
MaterialPersistSummary insertMaterials(Database& db, const std::string& meetingId,
                                       const std::vector<PreMeetingMaterialInput>& materials, std::int64_t nowMs);

} // namespace cfcore

#pragma once

// A reference material's Markdown in the full-text index: stored as
// chunks (its lines without their Markdown marks, a long line cut at its
// sentence ends) in material_chunks, which triggers keep in step with
// material_search. Deleting a material drops its chunks.

#include <string>

namespace cfcore {

class Database;

void indexMaterial(const Database& db, const std::string& meetingId, const std::string& materialId,
                   const std::string& fileName, const std::string& markdown);
// Every stored material, for a database whose materials were stored before
// they were indexed.
void indexAllMaterials(const Database& db);

} // namespace cfcore

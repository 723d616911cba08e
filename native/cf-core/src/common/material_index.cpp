/*
 * Writes a material's Markdown into material_chunks, one row per chunk from materialChunksOf with
 * positions counting up from zero. It can also index every material already stored.
 */
#include "common/material_index.h"

#include "common/database.h"
#include "common/search_text.h"

namespace cfcore {

void indexMaterial(const Database& db, const std::string& meetingId, const std::string& materialId,
                   const std::string& fileName, const std::string& markdown)
{
    Statement insert(db, "INSERT INTO material_chunks (meeting_id, material_id, file_name, position, text)"
                         " VALUES (?1, ?2, ?3, ?4, ?5);");
    std::int64_t position = 0;
    for (const std::string& chunk : materialChunksOf(markdown)) {
        insert.bind(1, meetingId).bind(2, materialId).bind(3, fileName).bind(4, position++).bind(5, chunk);
        insert.run();
        // Resetting lets the single prepared insert be bound again for the next chunk.
        insert.reset();
    }
}

void indexAllMaterials(const Database& db)
{
    struct Stored {
        std::string meetingId, materialId, fileName, markdown;
    };
    // All rows are read into memory and the SELECT is finished in its own scope before any insert
    // starts.
    std::vector<Stored> stored;
    {
        Statement st(db, "SELECT meeting_id, material_id, file_name, markdown FROM pre_meeting_materials ORDER BY rowid;");
        while (st.step())
            stored.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
    }
    for (const Stored& s : stored)
        indexMaterial(db, s.meetingId, s.materialId, s.fileName, s.markdown);
}

} // namespace cfcore

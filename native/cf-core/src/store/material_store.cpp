/*
 * Stores, lists and deletes a meeting's materials in the pre_meeting_materials table, keeping the
 * file type and status as text from two name tables. Inserting hashes each material's Markdown
 * with SHA-256 and skips contents the meeting already holds. The meeting's stored hashes are read
 * once, and each newly stored hash is added as it goes. Each insert runs in its own savepoint
 * together with indexMaterial, so a failed row and its index entries go away together while
 * earlier rows stay.
 */
#include "store/material_store.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <unordered_set>

#include <sodium.h>

#include "common/material_index.h"

namespace cfcore {

namespace {

// The position in this table is the enum value, both when writing and in enumFromText. The order
// must therefore match FileType, but the static_assert checks only the count.
constexpr const char* kFileTypeTexts[] = {"docx", "xlsx", "pptx", "doc", "xls", "ppt", "pdf", "image", "md", "txt"};
static_assert(std::size(kFileTypeTexts) == kFileTypeCount);
constexpr const char* kStatusTexts[] = {"pending", "converting", "ready", "orphaned"};
static_assert(std::size(kStatusTexts) == kPreMeetingMaterialStatusCount);

// Maps text back to the enum by its index in the table. Unknown text throws DatabaseError, so one
// damaged row fails the whole listing.
template <typename Enum, std::size_t N>
Enum enumFromText(const char* const (&texts)[N], const std::string& text, const char* what)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == texts[i])
            return static_cast<Enum>(i);
    }
    throw DatabaseError(std::string("unknown ") + what + " " + text);
}

std::string contentHashOf(const std::string& markdown)
{
    // The function-local static runs sodium_init once; its result is not checked further.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(markdown.data()), markdown.size());
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    // The 32-byte digest gives 64 hex characters. The extra byte in hex is the terminator that
    // sodium_bin2hex writes.
    return std::string(hex.data(), crypto_hash_sha256_BYTES * 2);
}

// Read once per call: the hash is stored after the Markdown, so each query
// for it reads every stored material of the meeting through.
std::unordered_set<std::string> storedHashes(const Database& db, const std::string& meetingId)
{
    Statement st(db, "SELECT content_hash FROM pre_meeting_materials WHERE meeting_id = ?1;");
    st.bind(1, meetingId);
    std::unordered_set<std::string> hashes;
    while (st.step())
        hashes.insert(st.text(0));
    return hashes;
}

} // namespace

std::vector<PreMeetingMaterial> listMaterials(const Database& db, const std::string& meetingId)
{
    // Ordering by rowid returns the materials in the order they were inserted.
    Statement st(db, "SELECT material_id, file_name, file_type, markdown, status, created_at_ms"
                     " FROM pre_meeting_materials WHERE meeting_id = ?1 ORDER BY rowid;");
    st.bind(1, meetingId);
    std::vector<PreMeetingMaterial> materials;
    while (st.step()) {
        materials.push_back({st.text(0), meetingId, st.text(1),
                             enumFromText<FileType>(kFileTypeTexts, st.text(2), "file type"), st.text(3),
                             enumFromText<PreMeetingMaterialStatus>(kStatusTexts, st.text(4), "material status"),
                             st.integer(5)});
    }
    return materials;
}

void deleteMaterials(const Database& db, const std::string& meetingId)
{
    Statement st(db, "DELETE FROM pre_meeting_materials WHERE meeting_id = ?1;");
    st.bind(1, meetingId).run();
}

MaterialPersistSummary insertMaterials(Database& db, const std::string& meetingId,
                                       const std::vector<PreMeetingMaterialInput>& materials, std::int64_t now)
{
    MaterialPersistSummary summary{0, 0};
    std::unordered_set<std::string> stored = storedHashes(db, meetingId);
    for (const PreMeetingMaterialInput& material : materials) {
        const std::int32_t type = static_cast<std::int32_t>(material.fileType);
        // An empty id or a type outside the table is counted as failed before anything is hashed
        // or written.
        if (material.materialId.empty() || type < 0 || type >= kFileTypeCount) {
            ++summary.failedCount;
            continue;
        }
        const std::string hash = contentHashOf(material.markdownText);
        // The stored set includes hashes added earlier in this call. So two equal contents in one
        // list store the first and count the second as a duplicate.
        if (stored.contains(hash)) {
            ++summary.duplicateCount;
            continue;
        }
        // One material's failure must not undo the others already stored; a
        // full disk or a damaged file fails them all, and so does a failure
        // that ended the whole transaction.
        try {
            Savepoint savepoint(db, "material");
            Statement st(db,
                         "INSERT INTO pre_meeting_materials (meeting_id, material_id, file_name, file_type,"
                         " markdown, content_hash, status, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);");
            st.bind(1, meetingId).bind(2, material.materialId).bind(3, material.fileName);
            st.bind(4, std::string(kFileTypeTexts[type])).bind(5, material.markdownText).bind(6, hash);
            st.bind(7, std::string(kStatusTexts[static_cast<int>(PreMeetingMaterialStatus::ready)])).bind(8, now);
            st.run();
            indexMaterial(db, meetingId, material.materialId, material.fileName, material.markdownText);
            savepoint.release();
            // The hash is added only after the savepoint is released, so a rolled-back row does
            // not block a later copy of the same content.
            stored.insert(hash);
        } catch (const DatabaseError& e) {
            // Only failures of kind other are counted while the outer transaction is still active.
            // Any other kind is rethrown, as is any failure after the transaction has ended.
            if (e.failure() != StorageFailure::other || !transactionActive(db))
                throw;
            ++summary.failedCount;
        }
    }
    return summary;
}

} // namespace cfcore

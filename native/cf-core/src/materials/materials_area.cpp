/*
 * Serves the materials calls. List, delete and insert go through the context's answerAfterWork,
 * each checking the meeting id first. Conversion runs on a detached thread of its own. Insert
 * refuses over-limit materials and an unknown meeting before writing them all in one transaction.
 */
#include "materials/materials_area.h"

#include <thread>

#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "materials/convert/conversion_failure.h"
#include "materials/material_conversion.h"
#include "store/material_store.h"
#include "store/meeting_store.h"

namespace cfcore {

// The build fails if the converter's reading cap and the stored-material limit drift apart.
static_assert(convert::kMaxMarkdownBytes == kMaxMaterialMarkdownBytes,
              "the converter stops reading where a material is refused");

void MaterialsArea::listPreMeetingMaterials(Call<std::vector<PreMeetingMaterial>> call,
                                            ListPreMeetingMaterialsArgs args)
{
    m_context.answerAfterWork("listPreMeetingMaterials", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<PreMeetingMaterial>>& c) {
                        requireMeetingId(id);
                        c.ok(listMaterials(m_context.database(), id));
                    });
}

void MaterialsArea::deletePreMeetingMaterials(Call<void> call, DeletePreMeetingMaterialsArgs args)
{
    m_context.answerAfterWork("deletePreMeetingMaterials", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<void>& c) {
                        requireMeetingId(id);
                        deleteMaterials(m_context.database(), id);
                        c.ok();
                    });
}

void MaterialsArea::insertPreMeetingMaterials(Call<MaterialPersistSummary> call, InsertPreMeetingMaterialsArgs args)
{
    m_context.answerAfterWork("insertPreMeetingMaterials", SimulatedWork::transition, std::move(call),
                    [this, args = std::move(args)](Call<MaterialPersistSummary>& c) {
                        requireMeetingId(args.meetingId);
                        requireMaterialsWithinLimits(args.materials);
                        Database& db = m_context.database();
                        // An unknown meeting is refused with badRequest before anything is
                        // written.
                        if (!findMeeting(db, args.meetingId))
                            throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
                        // Every material goes in one transaction, stamped with the core's current
                        // time, and the summary insertMaterials returns is the answer.
                        c.ok(inTransaction(db, [&] { return insertMaterials(db, args.meetingId, args.materials, m_context.nowMs()); }));
                    });
}

// The file is read and converted on a thread of its own: recognising an
// image takes seconds, and the worker serves other calls meanwhile.
void MaterialsArea::materialConvert(Call<MaterialConvertResult> call, MaterialConvertArgs args)
{
    // An injected fault answers at once, before any thread is started.
    if (const std::optional<std::string> code = m_context.injectedFaults().take("materialConvert"))
        return call.error(*code, injectedFailureMessage(*code));
    // The call is copied into the thread and the path moved. Once detached, nothing waits for the
    // thread, so the answer can only come from inside it.
    std::thread([call, path = std::move(args.filePath)]() mutable {
        answerOrFail(call, [&](auto& c) {
            ConvertedMaterial material = convertMaterialFile(path);
            // Refused here rather than when the form is saved with it.
            if (material.markdown.size() > kMaxMaterialMarkdownBytes)
                return c.error(CoreErrorCode::contentTooLong, convertedMaterialTooLongMessage());
            // Each successful conversion gets a fresh UUID v4 alongside its Markdown and file
            // type.
            c.ok(MaterialConvertResult{newUuidV4(), std::move(material.markdown), material.fileType});
        });
    }).detach();
}

} // namespace cfcore

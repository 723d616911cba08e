#include "materials/materials_area.h"

#include "cfcore/generated/core_types_wire.h"

#include "materials/material_store.h"
#include "meetings/deferred_answer.h"
#include "meetings/meeting_store.h"

namespace cfcore {

void MaterialsArea::listPreMeetingMaterials(Call<std::vector<PreMeetingMaterial>> call,
                                            ListPreMeetingMaterialsArgs args)
{
    answerAfterWork(m_engine, "listPreMeetingMaterials", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<PreMeetingMaterial>>& c) {
                        requireMeetingId(id);
                        c.ok(listMaterials(m_context.database(), id));
                    });
}

void MaterialsArea::deletePreMeetingMaterials(Call<void> call, DeletePreMeetingMaterialsArgs args)
{
    answerAfterWork(m_engine, "deletePreMeetingMaterials", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<void>& c) {
                        requireMeetingId(id);
                        deleteMaterials(m_context.database(), id);
                        c.ok();
                    });
}

void MaterialsArea::insertPreMeetingMaterials(Call<MaterialPersistSummary> call, InsertPreMeetingMaterialsArgs args)
{
    answerAfterWork(m_engine, "insertPreMeetingMaterials", SimulatedWork::transition, std::move(call),
                    [this, args = std::move(args)](Call<MaterialPersistSummary>& c) {
                        requireMeetingId(args.meetingId);
                        Database& db = m_context.database();
                        if (!findMeeting(db, args.meetingId))
                            throw MeetingError(kBadRequest, kNoSuchMeetingMessage);
                        c.ok(inTransaction(db, [&] { return insertMaterials(db, args.meetingId, args.materials); }));
                    });
}

} // namespace cfcore

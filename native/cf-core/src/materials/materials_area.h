#pragma once

#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"
#include "meetings/meeting_engine.h"

namespace cfcore {

// The reference materials of the open account's meetings: stored at a
// meeting's start or with its draft, read back when a draft is reopened.
// Material files are converted into Markdown off the worker.
class MaterialsArea final : public MaterialsHandlers {
public:
    MaterialsArea(CoreContext& context, MeetingEngine& engine)
        : m_context(context)
        , m_engine(engine)
    {
    }

    void listPreMeetingMaterials(Call<std::vector<cfcore::PreMeetingMaterial>> call,
                                 ListPreMeetingMaterialsArgs args) override;
    void deletePreMeetingMaterials(Call<void> call, DeletePreMeetingMaterialsArgs args) override;
    void insertPreMeetingMaterials(Call<cfcore::MaterialPersistSummary> call,
                                   InsertPreMeetingMaterialsArgs args) override;
    void materialConvert(Call<cfcore::MaterialConvertResult> call, MaterialConvertArgs args) override;

private:
    CoreContext& m_context;
    // Its latencies and injected faults are the meetings'.
    MeetingEngine& m_engine;
};

} // namespace cfcore

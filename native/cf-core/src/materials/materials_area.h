#pragma once

#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// The reference materials of the open account's meetings: stored at a
// meeting's start or with its draft, read back when a draft is reopened.
// Material files are converted into Markdown off the worker.
class MaterialsArea final : public MaterialsHandlers {
public:
    explicit MaterialsArea(CoreContext& context) : m_context(context) {}

    void listPreMeetingMaterials(Call<std::vector<cfcore::PreMeetingMaterial>> call,
                                 ListPreMeetingMaterialsArgs args) override;
    void deletePreMeetingMaterials(Call<void> call, DeletePreMeetingMaterialsArgs args) override;
    void insertPreMeetingMaterials(Call<cfcore::MaterialPersistSummary> call,
                                   InsertPreMeetingMaterialsArgs args) override;
    void materialConvert(Call<cfcore::MaterialConvertResult> call, MaterialConvertArgs args) override;

private:
    CoreContext& m_context;
};

} // namespace cfcore

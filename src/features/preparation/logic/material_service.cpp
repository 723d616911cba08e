#include "features/preparation/logic/material_service.h"

#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

QCoro::Task<MaterialConvertResult> MaterialService::convert(QString filePath) const
{
    const std::shared_ptr<const MaterialsPort> materials = m_materials;
    co_return co_await materials->materialConvert(filePath);
}

const Provider<std::shared_ptr<const MaterialService>> materialServiceProvider(
    "materialServiceProvider", [](Ref ref) -> std::shared_ptr<const MaterialService> {
        return std::make_shared<MaterialService>(ref.watch(apiPortProvider));
    });

} // namespace cf

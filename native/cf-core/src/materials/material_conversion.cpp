/*
 * Gets the converter through a CoreModule built once from the library's name, entry symbol,
 * version and any linked factory. It turns the converter's flag-and-code answer into a thrown
 * CoreError or a ConvertedMaterial.
 */
#include "materials/material_conversion.h"

#include "common/core_error.h"
#include "common/core_module.h"
#include "materials/converter_module.h"

namespace cfcore {

ConvertedMaterial convertMaterialFile(const std::string& path)
{
    static CoreModule<MaterialConverterModule> module(
        {"libcf_core_convert.so", "cf_core_convert_module", kMaterialConverterModuleVersion},
        linkedMaterialConverter());
    // A null module means no converter could be had.
    const MaterialConverterModule* converter = module.get();
    if (converter == nullptr)
        throw CoreError(CoreErrorCode::materialConvertFailed, "无法加载文档转换组件");
    MaterialConversion conversion = converter->convert(path);
    if (!conversion.converted)
        throw CoreError(conversion.errorCode, conversion.errorMessage);
    return {std::move(conversion.markdown), conversion.fileType};
}

} // namespace cfcore

#pragma once

#include <cstdint>
#include <string>

#include "cfcore/generated/core_error_codes.h"
#include "cfcore/generated/core_types.h"

namespace cfcore {

// What the converter answers for one file: its Markdown, or the code and
// message of the CoreError the conversion fails with. Nothing is thrown
// across the module's edge.
struct MaterialConversion {
    bool converted = false;
    std::string markdown;
    FileType fileType{};
    CoreErrorCode errorCode = CoreErrorCode::internalError;
    std::string errorMessage;
};

// The material converter, in libcf_core_convert.so.
class MaterialConverterModule {
public:
    virtual ~MaterialConverterModule() = default;
    // Safe to call from any thread.
    virtual MaterialConversion convert(const std::string& path) const = 0;
};

inline constexpr std::uint32_t kMaterialConverterModuleVersion = 2;
using MaterialConverterFactory = MaterialConverterModule* (*)(std::uint32_t* version);
// The factory where the converter is linked into the core's binary, else
// nullptr.
MaterialConverterFactory linkedMaterialConverter();

} // namespace cfcore

extern "C" cfcore::MaterialConverterModule* cf_core_convert_module(std::uint32_t* version);

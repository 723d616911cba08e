// A converter module of another version, with no media decoder beside it.
#include <cstdint>

namespace cfcore {
class MaterialConverterModule;
}

extern "C" __attribute__((visibility("default"))) cfcore::MaterialConverterModule* cf_core_convert_module(
    std::uint32_t* version)
{
    static int notAConverter = 0;
    *version = 999;
    return reinterpret_cast<cfcore::MaterialConverterModule*>(&notAConverter);
}

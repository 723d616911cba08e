// The core's own tests and benches link the modules into their binary.
#include "import/media_module.h"
#include "materials/converter_module.h"
#include "recognition/microphone_module.h"

namespace cfcore {

MaterialConverterFactory linkedMaterialConverter()
{
    return &cf_core_convert_module;
}

MediaDecoderFactory linkedMediaDecoder()
{
    return &cf_core_media_module;
}

namespace recognition {

MicrophoneFactory linkedMicrophone()
{
    return &cf_core_microphone_module;
}

} // namespace recognition

} // namespace cfcore

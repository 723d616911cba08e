// The shared core opens its modules from its folder.
#include "import/media_module.h"
#include "materials/converter_module.h"
#include "recognition/microphone_module.h"

namespace cfcore {

MaterialConverterFactory linkedMaterialConverter()
{
    return nullptr;
}

MediaDecoderFactory linkedMediaDecoder()
{
    return nullptr;
}

namespace recognition {

MicrophoneFactory linkedMicrophone()
{
    return nullptr;
}

} // namespace recognition

} // namespace cfcore

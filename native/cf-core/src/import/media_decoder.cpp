/*
 * Wraps the media decoding module behind decodeToMono16k. A function-local CoreModule is built
 * once, from the named library, symbol and version with the linked factory beside them. A module
 * that cannot be had, or a result not decoded, becomes MediaDecodeError.
 */
#include "import/media_decoder.h"

#include "common/core_module.h"
#include "import/media_module.h"

namespace cfcore {

std::int64_t decodeToMono16k(const std::string& path, const std::function<void(std::span<const std::int16_t>)>& sink)
{
    static CoreModule<MediaDecoderModule> module(
        {"libcf_core_media.so", "cf_core_media_module", kMediaDecoderModuleVersion}, linkedMediaDecoder());
    const MediaDecoderModule* decoder = module.get();
    if (decoder == nullptr)
        throw MediaDecodeError("无法加载音视频解码组件");
    MediaDecoding decoding = decoder->decode(path, sink);
    if (!decoding.decoded)
        throw MediaDecodeError(decoding.failure);
    return decoding.durationMs;
}

} // namespace cfcore

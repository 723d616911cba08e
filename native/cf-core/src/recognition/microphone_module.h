#pragma once

#include <cstdint>
#include <memory>

#include "recognition/recogniser.h"

namespace cfcore::recognition {

// The default capture device, in libcf_core_microphone.so.
class MicrophoneModule {
public:
    virtual ~MicrophoneModule() = default;
    // nullptr outside a process with a QCoreApplication, without a default
    // input device, or when the device does not start.
    virtual std::unique_ptr<AudioSource> open() const = 0;
};

inline constexpr std::uint32_t kMicrophoneModuleVersion = 1;
using MicrophoneFactory = MicrophoneModule* (*)(std::uint32_t* version);
MicrophoneFactory linkedMicrophone();

} // namespace cfcore::recognition

extern "C" cfcore::recognition::MicrophoneModule* cf_core_microphone_module(std::uint32_t* version);

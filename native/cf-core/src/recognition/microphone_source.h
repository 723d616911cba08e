#pragma once

#include "recognition/capture_buffer.h"
#include "recognition/recogniser.h"

#include <memory>

namespace cfcore::recognition {

// The default capture device. Capture runs on a thread of its own with its
// own event loop; read() never waits for it.
class MicrophoneSource final : public AudioSource {
public:
    // nullptr outside a process with a QCoreApplication, without a default
    // input device, or when the device does not start.
    static std::unique_ptr<MicrophoneSource> open();
    ~MicrophoneSource() override;
    MicrophoneSource(const MicrophoneSource&) = delete;
    MicrophoneSource& operator=(const MicrophoneSource&) = delete;

    void read(std::int64_t fromMs, std::int64_t toMs, std::vector<std::int16_t>& out) override;
    bool hasSound() const override { return true; }
    void discardPending() override { m_buffer.clear(); }

private:
    class Capture;
    MicrophoneSource();

    CaptureBuffer m_buffer;
    std::unique_ptr<Capture> m_capture;
};

} // namespace cfcore::recognition

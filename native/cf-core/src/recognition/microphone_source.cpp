#include "recognition/microphone_source.h"

#include "recognition/microphone_module.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>

namespace cfcore::recognition {
namespace {

// What the buffer keeps for a reader that falls behind.
constexpr std::size_t kBufferedSeconds = 2;
constexpr qint64 kChunkMicroseconds = 40'000;
// How long opening waits for the device to start.
constexpr auto kStartTimeout = std::chrono::seconds(3);

// Turns the device's samples into 16 kHz mono signed 16-bit: channels are
// averaged, and other rates are resampled by linear interpolation, carried
// across chunks.
class Converter {
public:
    explicit Converter(const QAudioFormat& format)
        : m_format(format.sampleFormat())
        , m_channels(std::max(format.channelCount(), 1))
        , m_bytesPerSample(format.bytesPerSample())
        , m_rate(static_cast<std::uint64_t>(format.sampleRate()))
    {
    }

    static bool usable(const QAudioFormat& format)
    {
        return format.isValid() && format.sampleRate() > 0 && format.channelCount() > 0
               && format.sampleFormat() != QAudioFormat::Unknown;
    }

    void convert(const char* bytes, std::size_t size, std::vector<std::int16_t>& out)
    {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes);
        const std::size_t frameBytes = static_cast<std::size_t>(m_channels) * static_cast<std::size_t>(m_bytesPerSample);
        m_pending.insert(m_pending.end(), data, data + size);
        const std::size_t frames = m_pending.size() / frameBytes;
        m_mono.clear();
        for (std::size_t f = 0; f < frames; ++f) {
            std::int64_t sum = 0;
            for (int c = 0; c < m_channels; ++c)
                sum += decode(m_pending.data() + f * frameBytes + static_cast<std::size_t>(c * m_bytesPerSample));
            m_mono.push_back(static_cast<std::int16_t>(sum / m_channels));
        }
        // A frame split between two chunks waits for its rest.
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
        resample(out);
    }

private:
    std::int32_t decode(const unsigned char* p) const
    {
        switch (m_format) {
        case QAudioFormat::UInt8:
            return (static_cast<std::int32_t>(p[0]) - 128) * 256;
        case QAudioFormat::Int16: {
            std::int16_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case QAudioFormat::Int32: {
            std::int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v / 65536;
        }
        case QAudioFormat::Float: {
            float v;
            std::memcpy(&v, p, sizeof v);
            return static_cast<std::int32_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        }
        default:
            return 0;
        }
    }

    void resample(std::vector<std::int16_t>& out)
    {
        if (m_mono.empty())
            return;
        if (m_rate == static_cast<std::uint64_t>(kSampleRate)) {
            out.insert(out.end(), m_mono.begin(), m_mono.end());
            return;
        }
        const std::uint64_t base = m_inputCount;
        const std::uint64_t total = base + m_mono.size();
        auto at = [&](std::uint64_t index) -> std::int32_t {
            return index < base ? m_previous : m_mono[static_cast<std::size_t>(index - base)];
        };
        for (;;) {
            const std::uint64_t scaled = m_outputCount * m_rate;
            const std::uint64_t index = scaled / kSampleRate;
            const std::uint64_t fraction = scaled % kSampleRate;
            if (index + 1 >= total)
                break;
            const std::int32_t first = at(index);
            const std::int32_t second = at(index + 1);
            out.push_back(static_cast<std::int16_t>(
                first + (static_cast<std::int64_t>(second - first) * static_cast<std::int64_t>(fraction)) / kSampleRate));
            ++m_outputCount;
        }
        m_previous = m_mono.back();
        m_inputCount = total;
    }

    QAudioFormat::SampleFormat m_format;
    int m_channels;
    int m_bytesPerSample;
    std::uint64_t m_rate;
    std::vector<unsigned char> m_pending;
    std::vector<std::int16_t> m_mono;
    std::uint64_t m_inputCount = 0;
    std::uint64_t m_outputCount = 0;
    std::int32_t m_previous = 0;
};

// Where the device writes what it captured: converted into the buffer.
class BufferSink final : public QIODevice {
public:
    BufferSink(const QAudioFormat& format, CaptureBuffer& buffer)
        : m_converter(format)
        , m_buffer(buffer)
    {
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        if (size <= 0)
            return 0;
        m_converted.clear();
        m_converter.convert(data, static_cast<std::size_t>(size), m_converted);
        m_buffer.push(m_converted);
        return size;
    }

private:
    Converter m_converter;
    CaptureBuffer& m_buffer;
    std::vector<std::int16_t> m_converted;
};

} // namespace

// Everything Qt lives on this thread: the device is looked up, opened,
// read and closed there, so the core's own threads never touch it.
class MicrophoneSource::Capture final : public QThread {
public:
    explicit Capture(CaptureBuffer& buffer)
        : m_buffer(buffer)
    {
    }

    ~Capture() override
    {
        m_stopping = true;
        quit();
        wait();
    }

    bool start()
    {
        std::future<bool> started = m_started.get_future();
        QThread::start();
        if (started.wait_for(kStartTimeout) == std::future_status::ready && started.get())
            return true;
        return false;
    }

protected:
    void run() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            m_started.set_value(false);
            return;
        }
        // The device's own format, converted here: a device may take a
        // 16 kHz request and then deliver nothing.
        QAudioFormat format = device.preferredFormat();
        if (!Converter::usable(format)) {
            format.setSampleRate(kSampleRate);
            format.setChannelCount(1);
            format.setSampleFormat(QAudioFormat::Int16);
        }
        if (!device.isFormatSupported(format)) {
            m_started.set_value(false);
            return;
        }
        BufferSink sink(format, m_buffer);
        sink.open(QIODevice::WriteOnly);
        QAudioSource source(device, format);
        // The device writes into the sink: on some devices the readable
        // device that start() hands out never signals any data.
        // Small chunks: the meeting reads every tick, and a large device
        // buffer arrives as long stretches of silence then a burst.
        source.setBufferSize(format.bytesForDuration(kChunkMicroseconds));
        source.start(&sink);
        if (source.error() != QAudio::NoError || m_stopping) {
            source.stop();
            m_started.set_value(false);
            return;
        }
        // A device that goes away ends capture; the meeting then hears silence.
        QObject::connect(&source, &QAudioSource::stateChanged, &source, [&](QAudio::State state) {
            if (state == QAudio::StoppedState && source.error() != QAudio::NoError)
                quit();
        });
        m_started.set_value(true);
        exec();
        source.stop();
    }

private:
    CaptureBuffer& m_buffer;
    std::promise<bool> m_started;
    std::atomic<bool> m_stopping{false};
};

MicrophoneSource::MicrophoneSource()
    : m_buffer(kBufferedSeconds * kSampleRate)
{
}

MicrophoneSource::~MicrophoneSource() = default;

std::unique_ptr<MicrophoneSource> MicrophoneSource::open()
{
    if (QCoreApplication::instance() == nullptr)
        return nullptr;
    std::unique_ptr<MicrophoneSource> source(new MicrophoneSource());
    source->m_capture = std::make_unique<Capture>(source->m_buffer);
    if (!source->m_capture->start())
        return nullptr;
    return source;
}

void MicrophoneSource::read(std::int64_t fromMs, std::int64_t toMs, std::vector<std::int16_t>& out)
{
    m_buffer.read(fromMs, toMs, out);
}

namespace {

class Microphone final : public MicrophoneModule {
public:
    std::unique_ptr<AudioSource> open() const override { return MicrophoneSource::open(); }
};

} // namespace

} // namespace cfcore::recognition

extern "C" __attribute__((visibility("default"))) cfcore::recognition::MicrophoneModule* cf_core_microphone_module(
    std::uint32_t* version)
{
    static cfcore::recognition::Microphone microphone;
    *version = cfcore::recognition::kMicrophoneModuleVersion;
    return &microphone;
}

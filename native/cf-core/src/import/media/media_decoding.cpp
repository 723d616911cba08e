#include "import/media_module.h"

#include <memory>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace cfcore {

namespace {

// Local to the module: a failure of the caller's sink is not one of these
// and passes through to the caller.
class DecodeFailure final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kDecodedSampleRate = 16000;
constexpr char kUnreadable[] = "无法读取该文件中的音频，文件可能已损坏或不是有效的音视频文件";

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

class Decoding final {
public:
    Decoding(const std::string& path, const std::function<void(std::span<const std::int16_t>)>& sink)
        : m_sink(sink)
    {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
            throw DecodeFailure(kUnreadable);
        m_format.reset(format);
        if (avformat_find_stream_info(format, nullptr) < 0)
            throw DecodeFailure(kUnreadable);
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            throw DecodeFailure("文件中没有可识别的音频");
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec || avcodec_parameters_to_context(m_codec.get(), format->streams[m_stream]->codecpar) < 0
            || avcodec_open2(m_codec.get(), codec, nullptr) < 0)
            throw DecodeFailure(kUnreadable);
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_codec->ch_layout, m_codec->ch_layout.nb_channels);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* resampler = nullptr;
        if (swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, kDecodedSampleRate, &m_codec->ch_layout,
                                m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr)
                < 0
            || swr_init(resampler) < 0) {
            swr_free(&resampler);
            throw DecodeFailure(kUnreadable);
        }
        m_resampler.reset(resampler);
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        if (!m_packet || !m_frame)
            throw DecodeFailure("内存不足，无法解码");
    }

    std::int64_t run()
    {
        int read = 0;
        while ((read = av_read_frame(m_format.get(), m_packet.get())) >= 0) {
            if (m_packet->stream_index == m_stream) {
                // A damaged packet is skipped, as players do; a file with no
                // decodable packet at all is caught at the end.
                if (avcodec_send_packet(m_codec.get(), m_packet.get()) >= 0)
                    receiveFrames();
            }
            av_packet_unref(m_packet.get());
        }
        avcodec_send_packet(m_codec.get(), nullptr);
        receiveFrames();
        convert(nullptr, 0);
        if (m_samples == 0)
            throw DecodeFailure(kUnreadable);
        return m_samples * 1000 / kDecodedSampleRate;
    }

private:
    void receiveFrames()
    {
        while (avcodec_receive_frame(m_codec.get(), m_frame.get()) >= 0) {
            convert(const_cast<const std::uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
            av_frame_unref(m_frame.get());
        }
    }

    // A null input drains what the resampler still holds.
    void convert(const std::uint8_t** input, int inputSamples)
    {
        const int room = swr_get_out_samples(m_resampler.get(), inputSamples);
        if (room <= 0)
            return;
        if (m_buffer.size() < static_cast<std::size_t>(room))
            m_buffer.resize(static_cast<std::size_t>(room));
        auto* out = reinterpret_cast<std::uint8_t*>(m_buffer.data());
        const int produced = swr_convert(m_resampler.get(), &out, room, input, inputSamples);
        if (produced <= 0)
            return;
        m_samples += produced;
        m_sink(std::span<const std::int16_t>(m_buffer.data(), static_cast<std::size_t>(produced)));
    }

    const std::function<void(std::span<const std::int16_t>)>& m_sink;
    std::unique_ptr<AVFormatContext, FormatCloser> m_format;
    std::unique_ptr<AVCodecContext, CodecFreer> m_codec;
    std::unique_ptr<SwrContext, ResamplerFreer> m_resampler;
    std::unique_ptr<AVPacket, PacketFreer> m_packet;
    std::unique_ptr<AVFrame, FrameFreer> m_frame;
    std::vector<std::int16_t> m_buffer;
    int m_stream = -1;
    std::int64_t m_samples = 0;
};

class Decoder final : public MediaDecoderModule {
public:
    MediaDecoding decode(const std::string& path,
                         const std::function<void(std::span<const std::int16_t>)>& sink) const override
    {
        av_log_set_level(AV_LOG_QUIET);
        MediaDecoding result;
        try {
            Decoding decoding(path, sink);
            result.durationMs = decoding.run();
            result.decoded = true;
        } catch (const DecodeFailure& e) {
            result.failure = e.what();
        }
        return result;
    }
};

} // namespace

} // namespace cfcore

extern "C" __attribute__((visibility("default"))) cfcore::MediaDecoderModule* cf_core_media_module(std::uint32_t* version)
{
    static cfcore::Decoder decoder;
    *version = cfcore::kMediaDecoderModuleVersion;
    return &decoder;
}

#include "import/media_module.h"

#include <cerrno>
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
constexpr char kOutOfMemory[] = "内存不足，无法解码";

struct OwnedLayout {
    OwnedLayout() = default;
    OwnedLayout(const OwnedLayout&) = delete;
    OwnedLayout& operator=(const OwnedLayout&) = delete;
    ~OwnedLayout() { av_channel_layout_uninit(&value); }
    AVChannelLayout value{};
};
struct InputCloser {
    void operator()(AVIOContext* context) const { avio_closep(&context); }
};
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
        // The file is opened here and the demuxer may open nothing else: a
        // playlist or concat list passes for media by its content, whatever
        // its name, and would have other files read (or fetched) in its place.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        AVIOContext* input = nullptr;
        const int opened = avio_open2(&input, ("file:" + path).c_str(), AVIO_FLAG_READ, nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)
            throw DecodeFailure(kUnreadable);
        m_input.reset(input);
        AVFormatContext* format = avformat_alloc_context();
        if (!format)
            throw DecodeFailure(kOutOfMemory);
        format->pb = input;
        // Opens of this context are refused, and so, by an empty list of
        // allowed protocols that they inherit, are those of the contexts a
        // demuxer makes inside it.
        format->io_open = refuseNestedOpen;
        format->protocol_whitelist = av_strdup("");
        if (!format->protocol_whitelist) {
            avformat_free_context(format);
            throw DecodeFailure(kOutOfMemory);
        }
        // Frees the context when it fails; the input stays ours.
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
        configureResampler(m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate);
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        if (!m_packet || !m_frame)
            throw DecodeFailure(kOutOfMemory);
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
    static int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR(EPERM);
    }

    // The resampler for input of this layout, format and rate; what the
    // previous one still holds is drained first, in its own time.
    void configureResampler(const AVChannelLayout& layout, int format, int rate)
    {
        if (m_resampler)
            convert(nullptr, 0);
        AVChannelLayout input{};
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&input, layout.nb_channels);
        else if (av_channel_layout_copy(&input, &layout) < 0)
            throw DecodeFailure(kOutOfMemory);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* resampler = nullptr;
        if (input.nb_channels <= 0 || rate <= 0
            || swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, kDecodedSampleRate, &input,
                                   static_cast<AVSampleFormat>(format), rate, 0, nullptr)
                   < 0
            || swr_init(resampler) < 0) {
            swr_free(&resampler);
            av_channel_layout_uninit(&input);
            throw DecodeFailure(kUnreadable);
        }
        m_resampler.reset(resampler);
        av_channel_layout_uninit(&m_inputLayout.value);
        m_inputLayout.value = input;
        m_sourceLayout = layout.order == AV_CHANNEL_ORDER_UNSPEC ? layout.nb_channels : -1;
        m_inputFormat = format;
        m_inputRate = rate;
    }

    bool sameInput(const AVFrame& frame) const
    {
        if (frame.format != m_inputFormat || frame.sample_rate != m_inputRate)
            return false;
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            return m_sourceLayout == frame.ch_layout.nb_channels;
        return av_channel_layout_compare(&frame.ch_layout, &m_inputLayout.value) == 0;
    }

    void receiveFrames()
    {
        while (avcodec_receive_frame(m_codec.get(), m_frame.get()) >= 0) {
            // Streams joined end to end may change rate or channels between
            // frames; the resampler reads as many planes as it was set up for.
            if (!sameInput(*m_frame))
                configureResampler(m_frame->ch_layout, m_frame->format, m_frame->sample_rate);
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
    // Declared before the format, which reads it until it is closed.
    std::unique_ptr<AVIOContext, InputCloser> m_input;
    std::unique_ptr<AVFormatContext, FormatCloser> m_format;
    std::unique_ptr<AVCodecContext, CodecFreer> m_codec;
    std::unique_ptr<SwrContext, ResamplerFreer> m_resampler;
    std::unique_ptr<AVPacket, PacketFreer> m_packet;
    std::unique_ptr<AVFrame, FrameFreer> m_frame;
    std::vector<std::int16_t> m_buffer;
    // What the resampler was set up for; m_sourceLayout is the channel count
    // of an input whose layout was unspecified, else -1.
    OwnedLayout m_inputLayout;
    int m_sourceLayout = -1;
    int m_inputFormat = -1;
    int m_inputRate = 0;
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

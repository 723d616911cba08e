/*
 * Makes audio test input. burstAudio synthesises a noisy, voice-like signal, writeWav16kMono
 * stores samples as PCM WAV, and encodeAudio passes samples through FFmpeg into a compressed file.
 * encodeShaped sets up an Encoding step by step, then pulls samples from a producer a frame at a
 * time, resamples and encodes each frame, flushes the encoder and writes the trailer. The span
 * overloads wrap their samples in such a producer.
 */
#include "support/media_fixtures.h"

#include <cmath>
#include <fstream>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace cfcore::test {

std::vector<std::int16_t> burstAudio(std::int64_t lengthMs, const std::vector<ToneBurst>& bursts, int sampleRate)
{
    // This is whole samples per millisecond: at 16 kHz it is 16, so a 500 ms burst spans 8000
    // samples.
    const std::int64_t perMs = sampleRate / 1000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(lengthMs * perMs));
    std::uint32_t noise = 12345;
    // The generator is a fixed-seed linear congruential one, so every call yields the same
    // samples. Its top byte minus 128 ranges from -128 to 127.
    const auto nextNoise = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<int>(noise >> 24) - 128;
    };
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(nextNoise() / 16);
    for (const ToneBurst& burst : bursts) {
        // Burst ends are clipped to the length. A burst overwrites the faint noise floor (-8 to 7)
        // with a 220 Hz tone, its 660 and 1320 Hz harmonics, and eight times the noise. The
        // magnitude stays at most 11524, inside int16.
        for (std::int64_t i = burst.startMs * perMs; i < std::min(burst.endMs, lengthMs) * perMs; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(sampleRate);
            const double value = 6000.0 * std::sin(2 * M_PI * 220 * t) + 3000.0 * std::sin(2 * M_PI * 660 * t)
                               + 1500.0 * std::sin(2 * M_PI * 1320 * t) + 8.0 * nextNoise();
            samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(value);
        }
    }
    return samples;
}

void writeWav16kMono(const std::string& path, std::span<const std::int16_t> samples)
{
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&out](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    // The header uses the 44-byte PCM layout: mono, 16000 Hz, 32000 bytes a second, 2-byte blocks,
    // 16 bits. One second of 16000 samples gives 32000 data bytes and a RIFF size of 32036.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(dataBytes));
}

namespace {

// Owns the FFmpeg objects of one encoding. Setup may stop with some still null, and the destructor
// frees whatever exists, closing the file before freeing the format context.
struct Encoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;
    std::int64_t pts = 0;

    ~Encoding()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Writes every packet the encoder has ready, stopping when it wants more input or has ended,
    // and fails only on a write error. Timestamps go from the codec's 1/sampleRate base to the
    // stream's, which writing the header may have changed.
    bool drain()
    {
        while (avcodec_receive_packet(codec, packet) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
        return true;
    }

    bool send(const std::int16_t* samples, int count)
    {
        if (av_frame_make_writable(frame) < 0)
            return false;
        const auto* input = reinterpret_cast<const std::uint8_t*>(samples);
        // Input and output rates are equal, so each mono S16 sample must yield one sample in the
        // codec's format and layout. Any other count is failure.
        if (swr_convert(resampler, frame->data, count, &input, count) != count)
            return false;
        frame->nb_samples = count;
        frame->pts = pts;
        pts += count;
        return avcodec_send_frame(codec, frame) >= 0 && drain();
    }
};

} // namespace

namespace {

bool encodeShaped(const std::string& path, const std::string& encoderName,
                  const std::function<std::size_t(std::span<std::int16_t>)>& produce, const EncodedShape& shape)
{
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.c_str());
    if (!encoder)
        return false;
    Encoding e;
    if (avformat_alloc_output_context2(&e.format, nullptr, nullptr, path.c_str()) < 0)
        return false;
    e.stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(encoder);
    if (!e.stream || !e.codec)
        return false;
    const AVSampleFormat* formats = encoder->sample_fmts;
    // S16 is used when the encoder lists it, otherwise its first listed format. With no list, S16
    // is assumed.
    e.codec->sample_fmt = formats ? formats[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = formats; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16)
            e.codec->sample_fmt = *f;
    }
    e.codec->sample_rate = shape.sampleRate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_default(&e.codec->ch_layout, shape.channels);
    e.codec->bit_rate = 48000 * shape.channels;
    e.codec->time_base = AVRational{1, shape.sampleRate};
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.codec, encoder, nullptr) < 0
        || avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0)
        return false;
    e.stream->time_base = e.codec->time_base;
    if (swr_alloc_set_opts2(&e.resampler, &e.codec->ch_layout, e.codec->sample_fmt, shape.sampleRate, &mono,
                            AV_SAMPLE_FMT_S16, shape.sampleRate, 0, nullptr)
            < 0
        || swr_init(e.resampler) < 0)
        return false;
    // Encoders with a fixed frame size get frames of exactly that size; others get 1024 samples.
    const int frameSamples = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.frame || !e.packet)
        return false;
    e.frame->format = e.codec->sample_fmt;
    e.frame->sample_rate = shape.sampleRate;
    av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
    e.frame->nb_samples = frameSamples;
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return false;
    if (avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(e.format, nullptr) < 0)
        return false;

    // With an 1152-sample frame, a producer answering 1000, 152, then 0 sends one full frame and
    // stops. Answering 1000 then 0 sends one short frame of 1000.
    std::vector<std::int16_t> pending(static_cast<std::size_t>(frameSamples));
    std::size_t filled = 0;
    for (;;) {
        const std::size_t got = produce(std::span<std::int16_t>(pending.data() + filled, pending.size() - filled));
        filled += got;
        if (filled == pending.size() || (got == 0 && filled > 0)) {
            if (!e.send(pending.data(), static_cast<int>(filled)))
                return false;
            if (got == 0)
                break;
            filled = 0;
        }
        if (got == 0)
            break;
    }
    // A null frame starts draining, and the last packets are written before the trailer.
    if (avcodec_send_frame(e.codec, nullptr) < 0 || !e.drain())
        return false;
    return av_write_trailer(e.format) >= 0;
}

} // namespace

bool encodeAudio(const std::string& path, const std::string& encoderName,
                 const std::function<std::size_t(std::span<std::int16_t>)>& produce)
{
    return encodeShaped(path, encoderName, produce, EncodedShape{});
}

bool encodeAudio(const std::string& path, const std::string& encoderName, std::span<const std::int16_t> samples,
                 const EncodedShape& shape)
{
    std::size_t at = 0;
    return encodeShaped(
        path, encoderName,
        [&](std::span<std::int16_t> room) {
            // This gives at most the room offered, and 0 once all samples are used, which ends the
            // encoding.
            const std::size_t take = std::min(room.size(), samples.size() - at);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), take, room.begin());
            at += take;
            return take;
        },
        shape);
}

bool encodeAudio(const std::string& path, const std::string& encoderName, std::span<const std::int16_t> samples)
{
    return encodeAudio(path, encoderName, samples, EncodedShape{});
}

} // namespace cfcore::test

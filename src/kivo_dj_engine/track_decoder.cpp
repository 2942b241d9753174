#include "track_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace kivo_engine {

namespace {

struct FormatContext {
    AVFormatContext* p = nullptr;
    ~FormatContext() { avformat_close_input(&p); }
};
struct CodecContext {
    AVCodecContext* p = nullptr;
    ~CodecContext() { avcodec_free_context(&p); }
};
struct Resampler {
    SwrContext* p = nullptr;
    ~Resampler() { swr_free(&p); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};
struct Frame {
    AVFrame* p = av_frame_alloc();
    ~Frame() { av_frame_free(&p); }
};

// Grows by doubling into plain memory, so a failed allocation is an outcome, not an exception.
class SampleSink {
public:
    bool append(const float* samples, std::size_t count) {
        if (count == 0) return true;  // a packet that gave no frames; the sink may still have no memory
        if (size_ + count > capacity_) {
            std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 1 << 16);
            while (capacity < size_ + count) capacity *= 2;
            float* grown = new (std::nothrow) float[capacity];
            if (!grown) return false;
            if (size_) std::memcpy(grown, data_.get(), size_ * sizeof(float));
            data_.reset(grown);
            capacity_ = capacity;
        }
        std::memcpy(data_.get() + size_, samples, count * sizeof(float));
        size_ += count;
        return true;
    }
    std::size_t size() const { return size_; }
    std::unique_ptr<float[]> take() { return std::move(data_); }

private:
    std::unique_ptr<float[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace

DecodeStatus streamAudioFile(const char* path, int rate, const BlockSink& sink, double* expectedSeconds) {
    // Bad files are outcomes; FFmpeg's own complaints about them stay out of the standard error stream.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    if (expectedSeconds) *expectedSeconds = 0;
    FormatContext format;
    if (avformat_open_input(&format.p, path, nullptr, nullptr) < 0) return DecodeStatus::unreadable;
    if (avformat_find_stream_info(format.p, nullptr) < 0) return DecodeStatus::unreadable;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.p, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return DecodeStatus::unsupported;
    CodecContext decoder;
    decoder.p = avcodec_alloc_context3(codec);
    if (!decoder.p || avcodec_parameters_to_context(decoder.p, format.p->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.p, codec, nullptr) < 0)
        return DecodeStatus::unsupported;
    // The resampler's filter grows with the ratio of the rates: a rate no audio file has would take
    // hundreds of megabytes and seconds before the first frame.
    if (decoder.p->ch_layout.nb_channels <= 0 || decoder.p->sample_rate <= 0 || decoder.p->sample_rate > kMaxSourceRate)
        return DecodeStatus::unsupported;
    if (decoder.p->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&decoder.p->ch_layout, decoder.p->ch_layout.nb_channels);

    Resampler resampler;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const bool ok = swr_alloc_set_opts2(&resampler.p, &stereo, AV_SAMPLE_FMT_FLT, rate, &decoder.p->ch_layout,
                                        decoder.p->sample_fmt, decoder.p->sample_rate, 0, nullptr) >= 0;
    // A mono file plays at its full level on both sides (the resampler's own upmix lowers it by 3 dB).
    const double monoToBoth[2] = {1.0, 1.0};
    if (ok && decoder.p->ch_layout.nb_channels == 1) swr_set_matrix(resampler.p, monoToBoth, 1);
    if (!ok || swr_init(resampler.p) < 0) return DecodeStatus::unsupported;

    if (expectedSeconds) {
        const AVStream* audio = format.p->streams[stream];
        if (audio->duration > 0) *expectedSeconds = double(audio->duration) * av_q2d(audio->time_base);
        else if (format.p->duration > 0) *expectedSeconds = double(format.p->duration) / AV_TIME_BASE;
    }

    std::vector<float> block;
    Packet packet;
    Frame frame;
    if (!packet.p || !frame.p) return DecodeStatus::noMemory;
    bool failed = false;
    bool delivered = false;
    std::optional<DecodeStatus> stopped;
    const auto pass = [&](const std::uint8_t** in, int count) {
        const int capacity = swr_get_out_samples(resampler.p, count);
        if (capacity <= 0) return;
        block.resize(std::size_t(capacity) * 2);
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(block.data());
        const int converted = swr_convert(resampler.p, &out, capacity, in, count);
        if (converted < 0) {
            failed = true;
            return;
        }
        if (converted == 0) return;
        // A sample that is not finite (a float file can hold NaN or an infinity) is kept as silence, so that it
        // never reaches the mixer's filters or the analysis.
        for (std::size_t i = 0; i < std::size_t(converted) * 2; ++i)
            if (!std::isfinite(block[i])) block[i] = 0.0f;
        delivered = true;
        stopped = sink(block.data(), converted);
    };
    const auto drain = [&] {
        while (!stopped) {
            const int got = avcodec_receive_frame(decoder.p, frame.p);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (got < 0) {
                failed = true;
                return;
            }
            pass(const_cast<const std::uint8_t**>(frame.p->extended_data), frame.p->nb_samples);
            av_frame_unref(frame.p);
        }
    };
    while (!stopped) {
        const int read = av_read_frame(format.p, packet.p);
        if (read < 0) break;
        // A damaged packet is skipped; what decodes around it is kept.
        if (packet.p->stream_index == stream && avcodec_send_packet(decoder.p, packet.p) >= 0) drain();
        av_packet_unref(packet.p);
    }
    if (!stopped) {
        avcodec_send_packet(decoder.p, nullptr);
        drain();
    }
    // What the resampler still holds.
    if (!stopped) pass(nullptr, 0);
    if (stopped) return *stopped;
    if (!delivered) return failed ? DecodeStatus::unreadable : DecodeStatus::unsupported;
    return DecodeStatus::loaded;
}

DecodeResult decodeAudioFile(const char* path, std::int64_t maxFrames, const std::atomic<bool>* cancel) {
    DecodeResult result;
    SampleSink sink;
    if (cancel && cancel->load(std::memory_order_relaxed)) {
        result.status = DecodeStatus::cancelled;
        return result;
    }
    result.status = streamAudioFile(path, kSampleRate, [&](const float* samples, int frames) -> std::optional<DecodeStatus> {
        if (cancel && cancel->load(std::memory_order_relaxed)) return DecodeStatus::cancelled;
        if (std::int64_t(sink.size() / 2) + frames > maxFrames) return DecodeStatus::tooLong;
        if (!sink.append(samples, std::size_t(frames) * 2)) return DecodeStatus::noMemory;
        return std::nullopt;
    });
    if (result.status != DecodeStatus::loaded) return result;
    auto audio = std::unique_ptr<AudioBuffer>(new (std::nothrow) AudioBuffer);
    if (!audio) {
        result.status = DecodeStatus::noMemory;
        return result;
    }
    audio->frames = std::int64_t(sink.size() / 2);
    audio->samples = sink.take();
    result.audio = std::move(audio);
    return result;
}

}  // namespace kivo_engine

// Decoding of the compressed formats: each fixture is encoded here with the FFmpeg libraries from a
// known tone, then loaded onto a deck and decoded to 48 kHz stereo.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "engine_rig.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace kivo_engine_test {
namespace {

struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* convert = nullptr;
    AVPacket* packet = av_packet_alloc();
    ~Encoder() {
        av_packet_free(&packet);
        swr_free(&convert);
        avcodec_free_context(&codec);
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // Sends one frame (null: the end) and writes every packet it gives.
    bool send(AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

// Writes interleaved float stereo at the rate into the file with the named encoder; the container
// follows the file's extension. Answers what failed, or an empty text.
std::string encodeFile(const std::string& path, const char* encoderName, int rate, const std::vector<float>& samples) {
    Encoder e;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec) return std::string("no encoder ") + encoderName;
    if (avformat_alloc_output_context2(&e.format, nullptr, nullptr, path.c_str()) < 0) return "no container";
    e.stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(codec);
    e.codec->sample_rate = rate;
    av_channel_layout_default(&e.codec->ch_layout, 2);
    e.codec->sample_fmt = codec->sample_fmts[0];
    e.codec->bit_rate = 192000;
    e.codec->time_base = AVRational{1, rate};
    e.codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.codec, codec, nullptr) < 0) return "the encoder does not open";
    if (avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0) return "no stream parameters";
    e.stream->time_base = e.codec->time_base;
    if (avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "the file does not open";
    if (avformat_write_header(e.format, nullptr) < 0) return "no header";
    if (swr_alloc_set_opts2(&e.convert, &e.codec->ch_layout, e.codec->sample_fmt, rate, &e.codec->ch_layout,
                            AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0 ||
        swr_init(e.convert) < 0)
        return "no conversion";

    const int frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    const bool shortLast = codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const int total = int(samples.size() / 2);
    std::vector<float> silence(2 * std::size_t(frameSize), 0.0f);
    for (int at = 0; at < total; at += frameSize) {
        const int count = std::min(frameSize, total - at);
        const int size = shortLast ? count : frameSize;
        std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
        frame->nb_samples = size;
        frame->format = e.codec->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &e.codec->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) return "no frame";
        // The last frame of a fixed-size encoder is filled up with silence.
        std::vector<float> block(samples.begin() + 2 * std::ptrdiff_t(at), samples.begin() + 2 * std::ptrdiff_t(at + count));
        block.resize(2 * std::size_t(size), 0.0f);
        const auto* in = reinterpret_cast<const std::uint8_t*>(block.data());
        if (swr_convert(e.convert, frame->data, size, &in, size) != size) return "short conversion";
        frame->pts = at;
        if (!e.send(frame.get())) return "encoding failed";
    }
    if (!e.send(nullptr)) return "flushing failed";
    if (av_write_trailer(e.format) < 0) return "no trailer";
    return {};
}

// Sign changes of one channel over [from, to): about twice the tone's frequency per second.
int crossings(const std::vector<float>& frames, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) n += (frames[2 * i] >= 0) != (frames[2 * (i - 1)] >= 0);
    return n;
}

TEST(EngineDecoding, FlacOggMp3AndAacLoadAs48kHzStereoOfTheirTone) {
    struct Case {
        const char* file;
        const char* encoder;
        int rate;
    };
    const Case cases[] = {
        {"tone.flac", "flac", 48000},
        {"tone 44.flac", "flac", 44100},
        {"tone.ogg", "libvorbis", 44100},
        {"tone.mp3", "libmp3lame", 44100},
        {"tone.m4a", "aac", 48000},
    };
    EngineRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Two seconds of 1 kHz at half scale in the file's own rate.
        const std::size_t frames = std::size_t(2 * c.rate);
        std::vector<float> samples(2 * frames);
        for (std::size_t i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] = float(0.5 * std::sin(kTau * 1000 * double(i) / c.rate));
        const std::string path = rig.folder.file(c.file);
        ASSERT_EQ(encodeFile(path, c.encoder, c.rate, samples), "");

        EXPECT_EQ(rig.load(0, path), KDJ_TRACK_LOADED);
        const auto decoded = kivo_engine::decodeAudioFile(path.c_str(), 10 * kRate);
        ASSERT_EQ(decoded.status, kivo_engine::DecodeStatus::loaded);
        const std::int64_t length = decoded.audio->frames;
        EXPECT_EQ(rig.snapshot().decks[0].lengthFrames, length);
        // Lossy encoders add their priming and padding; a few thousand frames at most.
        EXPECT_NEAR(double(length), 2.0 * kRate, 4096);
        std::vector<float> out(decoded.audio->samples.get(), decoded.audio->samples.get() + 2 * length);
        const std::size_t from = kRate / 4, to = kRate / 4 + kRate;
        EXPECT_NEAR(rmsDb(out, from, to, 0), sineDb(0.5), 0.3);
        EXPECT_NEAR(rmsDb(out, from, to, 1), sineDb(0.5), 0.3);
        EXPECT_NEAR(crossings(out, from, to), 2000, 4) << "still 1 kHz";
        if (c.rate == kRate && std::string(c.encoder) == "flac") {
            // Lossless at the engine's rate: the tone comes back within the file's 16-bit steps.
            ASSERT_EQ(length, std::int64_t(frames));
            float worst = 0;
            for (std::size_t i = 0; i < samples.size(); ++i) worst = std::max(worst, std::abs(out[i] - samples[i]));
            EXPECT_LT(worst, 1.0f / 16384);
        }
    }
}

// The highest rate a file has decodes; a rate beyond it is unsupported at once (the resampler's filter for
// it would take hundreds of megabytes).
TEST(EngineDecoding, ARateBeyondTheHighestAFileHasIsUnsupported) {
    EngineRig rig;
    struct Case {
        int rate;
        kivo_engine::DecodeStatus status;
    };
    for (const Case& c : {Case{kivo_engine::kMaxSourceRate, kivo_engine::DecodeStatus::loaded},
                          Case{kivo_engine::kMaxSourceRate + 1, kivo_engine::DecodeStatus::unsupported},
                          Case{134275520, kivo_engine::DecodeStatus::unsupported}}) {
        SCOPED_TRACE(c.rate);
        const std::string path = rig.folder.file("rate.wav");
        writeWav(path, std::vector<float>(2 * 4800, 0.25f), 2, c.rate);
        EXPECT_EQ(kivo_engine::decodeAudioFile(path.c_str(), 10 * kRate).status, c.status);
    }
}

// A float file may hold NaN and infinities: they decode as silence, and the tone around them is kept.
TEST(EngineDecoding, SamplesThatAreNotFiniteDecodeAsSilence) {
    EngineRig rig;
    std::vector<float> samples = toneSamples({{1000, 0.5}}, 0.1);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (std::size_t i = 0; i < 3; ++i) samples[100 + 7 * i] = bad[i];
    const std::string path = rig.folder.file("not finite.wav");
    writeWav(path, samples);
    const auto decoded = kivo_engine::decodeAudioFile(path.c_str(), 10 * kRate);
    ASSERT_EQ(decoded.status, kivo_engine::DecodeStatus::loaded);
    ASSERT_EQ(decoded.audio->frames, std::int64_t(samples.size() / 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float expected = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        ASSERT_EQ(decoded.audio->samples[i], expected) << "sample " << i;
    }
}

}  // namespace
}  // namespace kivo_engine_test

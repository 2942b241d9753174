// Writes the five home-card loop clips: stage_clips <folder> encodes alinhar, kivo, medicao, perfil and
// config as MP4 files (H.264 where x264 is present, else the MPEG-4 encoder of libavcodec), 640x480 at 24 frames a
// second, one turn of each scene's loop, so that the last frame runs into the first.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>

#include "stage_art.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 24;
// Four seconds, 96 frames. The loop position runs from 0 to 95/96, so the first picture is not
// shown twice at the join.
constexpr int kFrames = 4 * kFps;

// Hands the encoder's packets to the file; false on a failure.
bool drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
    while (true) {
        const int got = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants another frame first, EOF that it has been flushed empty;
        // both end this round normally.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        // Packet times count in 1/24 s, but the muxer may choose another time base when the header
        // is written; in units of 1/12288, frame 1 becomes 512.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
}

bool writeClip(const std::string& path, const stage_art::Scene& scene) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) return false;
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()) < 0) return false;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* convert = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    // From here on a failure only clears ok, so each path still runs through the releases at the
    // end.
    bool ok = stream && codec && frame && packet && convert;
    if (ok) {
        codec->width = kWidth;
        codec->height = kHeight;
        codec->time_base = AVRational{1, kFps};
        codec->framerate = AVRational{kFps, 1};
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->gop_size = kFps;
        codec->bit_rate = 900000;
        // Has to be set before the encoder is opened, which then leaves its headers in the codec
        // context; the parameters are copied to the stream after that, so the file header can
        // include them.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (encoder->id == AV_CODEC_ID_H264) {
            av_opt_set(codec->priv_data, "preset", "fast", 0);
            // With x264 this quality target governs the size; the bit rate above serves the MPEG-4
            // fallback.
            av_opt_set(codec->priv_data, "crf", "24", 0);
        }
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    }
    if (ok) {
        stream->time_base = codec->time_base;
        frame->format = codec->pix_fmt;
        frame->width = kWidth;
        frame->height = kHeight;
        ok = av_frame_get_buffer(frame, 0) >= 0 && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(format, nullptr) >= 0;
    }
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    for (int i = 0; ok && i < kFrames; ++i) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(double(kWidth) / stage_art::kWidth, double(kHeight) / stage_art::kHeight);
        scene.draw(painter, double(i) / kFrames);
        painter.end();
        // On little-endian machines Format_RGB32 lies in memory as blue, green, red and a filler
        // byte, which fits the BGRA layout given to the converter.
        const uint8_t* source[] = {picture.constBits()};
        const int stride[] = {int(picture.bytesPerLine())};
        // The encoder may still hold the buffer of an earlier picture; the frame gets its own
        // before new pixels are written, or that picture would change.
        ok = av_frame_make_writable(frame) >= 0 &&
             sws_scale(convert, source, stride, 0, kHeight, frame->data, frame->linesize) == kHeight;
        frame->pts = i;
        ok = ok && avcodec_send_frame(codec, frame) >= 0 && drain(codec, format, stream, packet);
    }
    // The null frame tells the encoder that no more will come, so the pictures it held back come
    // out in this last drain. The trailer then completes the MP4.
    ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && drain(codec, format, stream, packet) &&
         av_write_trailer(format) >= 0;
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    // The output is closed while the context that points to it still exists; pb is null when the
    // file was not opened.
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: stage_clips <folder>\n");
        return 2;
    }
    for (const stage_art::Scene& scene : stage_art::scenes()) {
        const std::string path = std::string(argv[1]) + "/" + scene.name + ".mp4";
        // The first failure ends the run and removes the unfinished file; clips written before it
        // stay in the folder.
        if (!writeClip(path, scene)) {
            std::fprintf(stderr, "stage_clips: cannot write %s\n", path.c_str());
            std::remove(path.c_str());
            return 1;
        }
    }
    return 0;
}

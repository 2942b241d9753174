// The working-volume music and its energy envelope.
//   working_volume_music tile <loop.wav> <out.wav>: the seamless loop repeated to at least 64 s
//     (the listening test's neutral electronic loop becomes the long working-volume music).
//   working_volume_music envelope <decoded.wav> <out.json>: the RMS level in dBFS of every 0.1 s block
//     of the file from its start, as {"blockSeconds": 0.1, "rmsDbfs": [...]}.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/storage/atomic_file.h"
#include "utils/wav_codec.h"

namespace {

constexpr double kSeconds = 64.0;
constexpr double kBlockSeconds = 0.1;

// The channels of a 16-bit WAV averaged into one; empty when the file is not such a WAV.
std::vector<double> monoOf(const QByteArray& bytes, int* rate) {
    const auto read = quorvalen::readWavFormat(bytes);
    const auto data = quorvalen::wavDataChunk(bytes);
    // The channel check also guards the two divisions by channels below. On this early return rate
    // is left untouched, so the callers' initial 0 remains.
    if (!read.format || !data || read.format->bitsPerSample != 16 || read.format->channels < 1) return {};
    *rate = read.format->sampleRate;
    const int channels = read.format->channels;
    // Integer division drops an incomplete last frame: 10 bytes of stereo, at 4 bytes a frame,
    // give 2 frames.
    const qsizetype frames = data->size() / (2 * channels);
    const auto* raw = reinterpret_cast<const unsigned char*>(data->constData());
    std::vector<double> mono(static_cast<std::size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            const qsizetype at = (i * channels + c) * 2;
            // Samples are little-endian. Unsigned bytes keep the low one from spreading its sign
            // into the high one; the cast to int16 then restores the sign: 00 80 becomes -32768,
            // or -1.0.
            sum += double(std::int16_t(std::uint16_t(raw[at] | (raw[at + 1] << 8)))) / 32768.0;
        }
        mono[std::size_t(i)] = sum / channels;
    }
    return mono;
}

QByteArray envelopeJson(const std::vector<double>& mono, int rate) {
    // Blocks are whole samples, so their length can differ slightly from 0.1 s: 48000 Hz gives
    // 4800, while 11025 Hz gives 1103. The JSON therefore carries the real length, 1103 / 11025 =
    // 0.100045 s, which keeps block times from drifting.
    const std::size_t block = std::size_t(std::llround(kBlockSeconds * rate));
    QByteArray json = "{\"blockSeconds\": " + QByteArray::number(double(block) / rate, 'g', 12) + ", \"rmsDbfs\": [";
    // Only full blocks count: 100000 samples at 48000 Hz give 20 values, and the last 4000 samples
    // are left out.
    for (std::size_t start = 0; start + block <= mono.size(); start += block) {
        double squares = 0.0;
        for (std::size_t i = start; i < start + block; ++i) squares += mono[i] * mono[i];
        const double rms = std::sqrt(squares / double(block));
        // Silence would give minus infinity, which JSON cannot hold. The threshold 1e-6 is itself
        // -120 dB, so the floor joins the curve without a jump; an RMS of 0.5 gives -6.021.
        const double dbfs = rms > 1e-6 ? 20.0 * std::log10(rms) : -120.0;
        if (start > 0) json += ", ";
        json += QByteArray::number(dbfs, 'f', 3);
    }
    return json + "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == "tile" && argc == 4) {
        QFile in(QString::fromLocal8Bit(argv[2]));
        int rate = 0;
        const std::vector<double> loop = in.open(QIODevice::ReadOnly) ? monoOf(in.readAll(), &rate) : std::vector<double>{};
        // An unopened file also arrives here as an empty vector. The check must precede the
        // tiling, since an empty loop would never lengthen the music.
        if (loop.empty() || rate <= 0) {
            std::fprintf(stderr, "working_volume_music: %s is not a 16-bit WAV\n", argv[2]);
            return 1;
        }
        std::vector<float> music;
        // Length is tested only between whole copies, so the end always falls on the loop's seam:
        // a 10 s loop is written 7 times, giving 70 s.
        while (double(music.size()) < kSeconds * rate)
            for (double s : loop) music.push_back(float(s));
        const auto bytes = quorvalen::buildWavBytes(rate, music, true);
        // The file is written only once the WAV bytes exist; a failure of either step ends in the
        // message below.
        if (bytes && quorvalen::writeFileAtomically(QString::fromLocal8Bit(argv[3]), *bytes)) return 0;
        std::fprintf(stderr, "working_volume_music: cannot write %s\n", argv[3]);
        return 1;
    }
    if (mode == "envelope" && argc == 4) {
        QFile in(QString::fromLocal8Bit(argv[2]));
        int rate = 0;
        const std::vector<double> mono = in.open(QIODevice::ReadOnly) ? monoOf(in.readAll(), &rate) : std::vector<double>{};
        if (mono.empty() || rate <= 0) {
            std::fprintf(stderr, "working_volume_music: %s is not a 16-bit WAV\n", argv[2]);
            return 1;
        }
        // The division is done in double, so 57.9 s is still refused, before anything is written.
        if (double(mono.size()) / rate < 58.0) {
            std::fprintf(stderr, "working_volume_music: %s is shorter than 58 s\n", argv[2]);
            return 1;
        }
        if (quorvalen::writeFileAtomically(QString::fromLocal8Bit(argv[3]), envelopeJson(mono, rate))) return 0;
        std::fprintf(stderr, "working_volume_music: cannot write %s\n", argv[3]);
        return 1;
    }
    // Reached by an unknown mode or a wrong argument count; exit code 2 sets these apart from the
    // 1 of a failed run.
    std::fprintf(stderr, "usage: working_volume_music tile <loop.wav> <out.wav> | envelope <decoded.wav> <out.json>\n");
    return 2;
}

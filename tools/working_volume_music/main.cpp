// The working-volume music and its energy envelope.
//   working_volume_music compose <out.wav>: 64 s of steady electronic music (124 BPM: kick, clap,
//     hats, bass and a chord pad), 48000 Hz stereo 16-bit, peak -1 dBFS.
//   working_volume_music envelope <decoded.wav> <out.json>: the RMS level in dBFS of every 0.1 s block
//     of the file from its start, as {"blockSeconds": 0.1, "rmsDbfs": [...]}.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "core/storage/atomic_file.h"
#include "utils/wav_codec.h"

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 64.0;
constexpr double kBpm = 124.0;
constexpr double kPeak = 0.891;  // -1 dBFS
constexpr double kBlockSeconds = 0.1;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A one-pole low-pass, run sample by sample.
struct LowPass {
    double a = 0.0, y = 0.0;
    LowPass(double hz) : a(1.0 - std::exp(-kTwoPi * hz / kRate)) {}
    double operator()(double x) { return y += a * (x - y); }
};

double saw(double phase) { return 2.0 * (phase - std::floor(phase + 0.5)); }

std::vector<float> compose() {
    const std::size_t frames = std::size_t(kSeconds * kRate);
    const double beat = 60.0 / kBpm;
    std::vector<double> mix(frames, 0.0);
    std::mt19937 random(124);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);

    // A minor progression, one chord per bar: Am, F, C, G.
    const int roots[4] = {57, 53, 48, 55};
    const int thirds[4] = {3, 4, 4, 4};
    LowPass padFilter(1800.0), bassFilter(700.0), hatHigh(9000.0), clapBand(2500.0);
    double bassPhase = 0.0, padPhase[3] = {0.0, 0.0, 0.0}, padPhase2[3] = {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double inBeat = std::fmod(t, beat);
        const int beatIndex = int(t / beat);
        const int bar = (beatIndex / 4) % 4;

        // Kick on every beat: a falling sine with a fast decay.
        const double kick = std::sin(kTwoPi * (45.0 * inBeat + 90.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0)) *
                            std::exp(-inBeat * 7.0);

        // Clap on beats 2 and 4: band-limited noise bursts.
        const double n = noise(random);
        const double clapEnv = (beatIndex % 2 == 1) ? std::exp(-inBeat * 25.0) : 0.0;
        const double clapBp = n - clapBand(n);
        const double clap = clapBp * clapEnv;

        // Off-beat open hats and sixteenth closed hats.
        const double sixteenth = beat / 4.0;
        const double inSixteenth = std::fmod(t, sixteenth);
        const double hatNoise = n - hatHigh(n);
        const bool offBeat = std::fabs(inBeat - beat / 2.0) < sixteenth / 2.0;
        const double hat = hatNoise * (offBeat ? std::exp(-(inBeat - beat / 2.0 + sixteenth / 2.0) * 18.0) * 1.2
                                               : std::exp(-inSixteenth * 60.0) * 0.5);

        // Bass: eighth notes on the chord root, ducked under the kick.
        const double eighth = beat / 2.0;
        const int bassNote = roots[bar] - 24 + ((int(t / eighth) % 4 == 3) ? 12 : 0);
        bassPhase += midiHz(bassNote) / kRate;
        const double bassEnv = std::exp(-std::fmod(t, eighth) * 6.0) * (1.0 - std::exp(-inBeat * 12.0));
        const double bass = bassFilter(saw(bassPhase)) * bassEnv;

        // Pad: root, third and fifth, two slightly detuned saws each, low-passed.
        const int chord[3] = {roots[bar], roots[bar] + thirds[bar], roots[bar] + 7};
        double pad = 0.0;
        for (int v = 0; v < 3; ++v) {
            const int note = chord[v];
            padPhase[v] += midiHz(note) / kRate;
            padPhase2[v] += midiHz(note) * 1.004 / kRate;
            pad += saw(padPhase[v]) + saw(padPhase2[v]);
        }
        pad = padFilter(pad / 6.0) * (0.8 + 0.2 * std::sin(kTwoPi * t / (beat * 16.0)));

        mix[i] = 0.9 * kick + 0.35 * clap + 0.18 * hat + 0.55 * bass + 0.3 * pad;
    }
    // Fade in over the first half second and out over the last, so that the loop points never click.
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        mix[i] *= std::clamp(std::min(t, kSeconds - t) / 0.5, 0.0, 1.0);
    }
    double peak = 0.0;
    for (double s : mix) peak = std::max(peak, std::abs(s));
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = float(mix[i] / peak * kPeak);
    return out;
}

// The channels of a 16-bit WAV averaged into one; empty when the file is not such a WAV.
std::vector<double> monoOf(const QByteArray& bytes, int* rate) {
    const auto read = quorvalen::readWavFormat(bytes);
    const auto data = quorvalen::wavDataChunk(bytes);
    if (!read.format || !data || read.format->bitsPerSample != 16 || read.format->channels < 1) return {};
    *rate = read.format->sampleRate;
    const int channels = read.format->channels;
    const qsizetype frames = data->size() / (2 * channels);
    const auto* raw = reinterpret_cast<const unsigned char*>(data->constData());
    std::vector<double> mono(static_cast<std::size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            const qsizetype at = (i * channels + c) * 2;
            sum += double(std::int16_t(std::uint16_t(raw[at] | (raw[at + 1] << 8)))) / 32768.0;
        }
        mono[std::size_t(i)] = sum / channels;
    }
    return mono;
}

QByteArray envelopeJson(const std::vector<double>& mono, int rate) {
    const std::size_t block = std::size_t(std::llround(kBlockSeconds * rate));
    QByteArray json = "{\"blockSeconds\": " + QByteArray::number(double(block) / rate, 'g', 12) + ", \"rmsDbfs\": [";
    for (std::size_t start = 0; start + block <= mono.size(); start += block) {
        double squares = 0.0;
        for (std::size_t i = start; i < start + block; ++i) squares += mono[i] * mono[i];
        const double rms = std::sqrt(squares / double(block));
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
    if (mode == "compose" && argc == 3) {
        const auto bytes = quorvalen::buildWavBytes(kRate, compose(), true);
        if (bytes && quorvalen::writeFileAtomically(QString::fromLocal8Bit(argv[2]), *bytes)) return 0;
        std::fprintf(stderr, "working_volume_music: cannot write %s\n", argv[2]);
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
        if (double(mono.size()) / rate < 58.0) {
            std::fprintf(stderr, "working_volume_music: %s is shorter than 58 s\n", argv[2]);
            return 1;
        }
        if (quorvalen::writeFileAtomically(QString::fromLocal8Bit(argv[3]), envelopeJson(mono, rate))) return 0;
        std::fprintf(stderr, "working_volume_music: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(stderr, "usage: working_volume_music compose <out.wav> | envelope <decoded.wav> <out.json>\n");
    return 2;
}

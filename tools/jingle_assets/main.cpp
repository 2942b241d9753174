// Generates the desk's three built-in jingles: a siren sweep, a horn blast and a two-tone call,
// each 48000 Hz mono 16-bit PCM, shorter than 3 s, with faded edges. Pure arithmetic, no random
// source, so every run writes the same bytes.

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

#include "core/storage/atomic_file.h"
#include "utils/wav_codec.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr double kPeak = 0.708;  // -3 dBFS
constexpr double kFadeSeconds = 0.02;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Sound of the given length from an instantaneous frequency and a waveform of the running phase.
std::vector<float> render(double seconds, const std::function<double(double t)>& frequency,
                          const std::function<double(double phase)>& wave) {
    const auto frames = std::size_t(seconds * kSampleRate);
    const auto fade = std::size_t(kFadeSeconds * kSampleRate);
    std::vector<float> out(frames);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kSampleRate;
        const std::size_t edge = std::min(i, frames - 1 - i);
        const double gain = edge < fade ? double(edge) / double(fade) : 1.0;
        out[i] = float(kPeak * gain * wave(phase));
        phase = std::fmod(phase + kTwoPi * frequency(t) / kSampleRate, kTwoPi);
    }
    return out;
}

// A few odd harmonics: a bright but not harsh tone.
double reedy(double phase) {
    return (std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5) / 1.2;
}

std::vector<float> siren() {
    // Two slow rises and falls between 650 and 1350 Hz.
    return render(2.4, [](double t) { return 1000 - 350 * std::cos(kTwoPi * t / 1.2); }, reedy);
}

std::vector<float> horn() {
    // A low chord (a fourth apart) with harmonics, swelling in over the first 80 ms.
    const double seconds = 1.6;
    std::vector<float> out = render(seconds, [](double) { return 233.08; }, [](double p) {
        double v = 0;
        for (int k = 1; k <= 8; ++k) v += std::sin(k * p) / k;
        return v / 2.2;
    });
    const std::vector<float> upper = render(seconds, [](double) { return 311.13; }, reedy);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double swell = std::min(1.0, double(i) / (0.08 * kSampleRate));
        out[i] = float((0.6 * out[i] + 0.4 * upper[i]) * (0.7 + 0.3 * swell));
    }
    return out;
}

std::vector<float> call() {
    // Four alternating tones of 250 ms, each with its own short fade.
    const double tone = 0.25;
    std::vector<float> out;
    for (int n = 0; n < 8; ++n) {
        const double hz = n % 2 == 0 ? 1318.5 : 987.77;
        const auto part = render(tone, [hz](double) { return hz; }, [](double p) { return std::sin(p); });
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

bool write(const QDir& folder, const char* name, const std::vector<float>& samples) {
    const auto bytes = quorvalen::buildWavBytes(kSampleRate, samples);
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (bytes && quorvalen::writeFileAtomically(path, *bytes)) return true;
    std::fprintf(stderr, "jingle_assets: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: jingle_assets <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "jingle_assets: cannot create %s\n", argv[1]);
        return 1;
    }
    const bool written = write(folder, "sirene.wav", siren()) && write(folder, "buzina.wav", horn()) &&
                         write(folder, "chamada.wav", call());
    return written ? 0 : 1;
}

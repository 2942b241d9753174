#pragma once

// Tracks made here for the analysis tests and benchmarks: click tracks and drum patterns at a known
// tempo, and chord progressions in a known key, as float stereo.

#include <cmath>
#include <cstdint>
#include <vector>

namespace kivo_engine_test {

enum class BeatSound { clicks, drums };
// none: beats from the start; pad: a beatless pad before them; kick: a bar-long kick-only intro first.
enum class Intro { none, pad, kick };

struct BeatFixture {
    std::vector<float> stereo;
    std::vector<double> beats;  // every beat's time in seconds
};

class FixtureNoise {
public:
    float next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return float(double(state_ >> 11) / double(1ULL << 53) * 2 - 1);
    }

private:
    std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

// Adds sound(t) for t from 0 on, starting at sample `at`, for `length` samples.
template <typename Sound>
void addAt(std::vector<float>& stereo, std::int64_t at, std::int64_t length, Sound sound, int rate) {
    const std::int64_t frames = std::int64_t(stereo.size() / 2);
    for (std::int64_t i = 0; i < length && at + i < frames; ++i) {
        const float v = sound(double(i) / rate);
        stereo[2 * (at + i)] += v;
        stereo[2 * (at + i) + 1] += v;
    }
}

inline double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A held chord of the notes, with three partials each (turned by rotation, not by sine calls).
inline void addChord(std::vector<float>& stereo, std::int64_t at, std::int64_t length, const std::vector<int>& notes,
                     double level, double attack, int rate) {
    const double tau = 6.283185307179586;
    struct Partial {
        double re = 1, im = 0, stepRe, stepIm, weight;
    };
    std::vector<Partial> partials;
    for (const int note : notes)
        for (const auto& [multiple, weight] : {std::pair{1.0, 1.0}, std::pair{2.0, 0.4}, std::pair{3.0, 0.2}}) {
            const double w = tau * midiHz(note) * multiple / rate;
            partials.push_back({1, 0, std::cos(w), std::sin(w), weight});
        }
    const std::int64_t frames = std::int64_t(stereo.size() / 2);
    const double lengthSeconds = double(length) / rate;
    for (std::int64_t i = 0; i < length && at + i < frames; ++i) {
        const double t = double(i) / rate;
        const double shape = std::max(0.0, std::min({1.0, t / attack, (lengthSeconds - t) / 0.05}));
        double v = 0;
        for (Partial& p : partials) {
            v += p.weight * p.im;
            const double re = p.re * p.stepRe - p.im * p.stepIm;
            p.im = p.re * p.stepIm + p.im * p.stepRe;
            p.re = re;
        }
        const float sample = float(level * shape * v / notes.size());
        stereo[2 * (at + i)] += sample;
        stereo[2 * (at + i) + 1] += sample;
    }
}

inline BeatFixture beatFixture(double bpm, BeatSound kind, Intro intro, double seconds, int rate) {
    const double tau = 6.283185307179586;
    BeatFixture fixture;
    fixture.stereo.assign(std::size_t(seconds * rate) * 2, 0.0f);
    FixtureNoise noise;
    const double beat = 60 / bpm;
    const double introSeconds = intro == Intro::pad ? 6.0 : 0.0;
    const std::int64_t padLength = std::int64_t(introSeconds * rate);
    if (intro == Intro::pad) addChord(fixture.stereo, 0, padLength, {57, 60, 64}, 0.2, 2.0, rate);
    const int kickOnlyBeats = intro == Intro::kick ? 8 : 0;
    for (int n = 0;; ++n) {
        const double t = introSeconds + n * beat;
        if (t > seconds - 0.05) break;
        fixture.beats.push_back(t);
        const std::int64_t at = std::int64_t(std::llround(t * rate));
        if (kind == BeatSound::clicks) {
            const double f = n % 4 == 0 ? 2000 : 1500;
            const double level = n % 4 == 0 ? 0.8 : 0.5;
            addAt(fixture.stereo, at, rate / 50, [&](double s) { return float(level * std::exp(-s / 0.004) * std::sin(tau * f * s)); }, rate);
            continue;
        }
        const bool kickBeat = n % 2 == 0 || n < kickOnlyBeats;
        if (kickBeat) {
            addAt(fixture.stereo, at, rate / 4, [&](double s) {
                const double phase = tau * (45 * s + (120 - 45) * 0.03 * (1 - std::exp(-s / 0.03)));
                return float(0.9 * std::exp(-s / 0.12) * std::sin(phase));
            }, rate);
        } else {
            addAt(fixture.stereo, at, rate / 5, [&](double s) {
                return float(std::exp(-s / 0.06) * (0.45 * noise.next() + 0.25 * std::sin(tau * 190 * s)));
            }, rate);
        }
        if (n < kickOnlyBeats) continue;
        // Closed hats on the beat and between beats, well below the kick and the snare.
        float last = 0;
        for (const double offset : {0.0, beat / 2}) {
            addAt(fixture.stereo, std::int64_t(std::llround((t + offset) * rate)), rate / 20, [&](double s) {
                const float white = noise.next();
                const float high = white - last;
                last = white;
                return float(0.08 * std::exp(-s / 0.015) * high);
            }, rate);
        }
    }
    return fixture;
}

// Key index: 0..11 major on C..B, 12..23 minor. A cadence I-IV-V-I (minor: i-iv-V-i) a second a chord.
inline std::vector<float> chordProgression(int key, double seconds, int rate) {
    std::vector<float> stereo(std::size_t(seconds * rate) * 2, 0.0f);
    const int tonic = 60 + key % 12;
    const bool minor = key >= 12;
    const int third = minor ? 3 : 4;
    const std::vector<std::vector<int>> chords{
        {tonic, tonic + third, tonic + 7},
        {tonic + 5, tonic + 5 + third, tonic + 12},
        {tonic + 7, tonic + 11, tonic + 14},
        {tonic, tonic + third, tonic + 7},
    };
    const std::vector<int> bass{tonic - 12, tonic - 7, tonic - 5, tonic - 12};
    const std::int64_t chordLength = rate;
    for (std::int64_t at = 0, n = 0; at < std::int64_t(stereo.size() / 2); at += chordLength, ++n) {
        std::vector<int> notes = chords[n % 4];
        notes.push_back(bass[n % 4]);
        addChord(stereo, at, chordLength, notes, 0.5, 0.02, rate);
    }
    return stereo;
}

}  // namespace kivo_engine_test

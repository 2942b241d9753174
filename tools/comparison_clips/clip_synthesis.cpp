/*
 * Mixes notes and noise into one circular buffer, scales the mix to a fixed peak, and offers the
 * steps that then filter, repeat, measure, encode and decode it. Both arrangements take their
 * random choices from one seeded stream, so the order of the calls is part of the result: one draw
 * more or less changes the choices after it. Noise takes a draw per frame, so even the length of a
 * burst counts. The steps after synthesis keep no state between calls, and the MP3 pair reports
 * failure as an empty result.
 */
#include "clip_synthesis.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace quorvalen::clips {

namespace {

constexpr double kPi = std::numbers::pi;
// One beat is 524288 / 16 = 32768 frames, about 0.68 s, and a sixteenth is 8192. Both divide the
// loop exactly, so the pattern closes on its first frame.
constexpr std::size_t kBeat = kLoopFrames / 16;
constexpr std::size_t kSixteenth = kBeat / 4;

// Draws without the library's distributions, whose output differs between implementations.
class Draws {
public:
    explicit Draws(std::uint32_t seed) : engine_(seed) {}
    // Dividing by 2^32 keeps the result in [0, 1), and below(n) depends on it never reaching 1:
    // for n = 4 a draw of 0.99 gives 3.
    double unit() { return double(engine_()) / 4294967296.0; }
    int below(int n) { return int(unit() * n); }
    double noise() { return unit() * 2 - 1; }

private:
    std::mt19937 engine_;
};

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Adds a voice at a frame of the loop; what runs past the end goes on at the start.
template <typename Voice>
void addVoice(std::vector<double>& loop, std::size_t start, std::size_t length, Voice voice) {
    // Calls the voice in rising time order, which lets a voice carry its envelope or last noise
    // value along. A 14400-frame note at 520000 fills the last 4288 frames and puts the other
    // 10112 at the front.
    for (std::size_t i = 0; i < length; ++i) loop[(start + i) % loop.size()] += voice(double(i) / kSampleRate);
}

// Harmonics of a tone with a pluck-like decay; partials above 18 kHz are left out.
void addTone(std::vector<double>& loop, std::size_t start, double seconds, double hz, double level, int harmonics,
             double decay, double brightness) {
    std::vector<double> amplitudes;
    // With brightness 0.5 the first three amplitudes are 1, 0.25 and 0.083. The frequency test
    // also keeps partials under the 24 kHz Nyquist limit.
    for (int h = 1; h <= harmonics && h * hz < 18000; ++h) amplitudes.push_back(std::pow(brightness, h - 1) / h);
    const double fall = std::exp(-decay / kSampleRate);
    // The voice multiplies by fall before using the envelope, so starting one step higher makes
    // frame 0 come out at level.
    double envelope = level / fall;
    addVoice(loop, start, std::size_t(seconds * kSampleRate), [&](double t) {
        envelope *= fall;
        double sum = 0;
        for (std::size_t h = 0; h < amplitudes.size(); ++h) sum += std::sin(2 * kPi * hz * double(h + 1) * t) * amplitudes[h];
        const double attack = std::min(1.0, t / 0.004);
        const double release = std::min(1.0, (seconds - t) / 0.02);
        return envelope * sum * attack * release;
    });
}

void addNoiseBurst(std::vector<double>& loop, std::size_t start, double seconds, double level, double decay,
                   double highPass, Draws& draws) {
    double previous = 0;
    addVoice(loop, start, std::size_t(seconds * kSampleRate), [&](double t) {
        const double n = draws.noise();
        // Subtracting part of the previous sample thins out the lows: at highPass 0.95 a constant
        // signal passes at 0.05 and the highest frequency at 1.95.
        const double bright = n - highPass * previous;
        previous = n;
        const double release = std::min(1.0, (seconds - t) / 0.01);
        return level * bright * std::exp(-t * decay) * release;
    });
}

void addKick(std::vector<double>& loop, std::size_t start, double level) {
    addVoice(loop, start, std::size_t(0.45 * kSampleRate), [=](double t) {
        // The phase is the integral of a pitch falling from 110 to 45 Hz as 45 + 65 * exp(-30 t);
        // a changed pitch curve needs its integral worked out again.
        const double phase = 2 * kPi * (45 * t + (110 - 45) / 30.0 * (1 - std::exp(-30 * t)));
        return level * std::sin(phase) * std::exp(-t * 7) * std::min(1.0, (0.45 - t) / 0.02);
    });
}

// A quiet noise bed under the music, falling 3 dB per octave, so every band carries some signal.
void addRoomTone(std::vector<double>& loop, double level, Draws& draws) {
    double b0 = 0, b1 = 0, b2 = 0;
    std::vector<double> bed(loop.size());
    // Filter state carries over into the second pass, which overwrites the first, so the bed that
    // is kept does not start with filters at rest.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const double w = draws.noise();
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            bed[i] = (b0 + b1 + b2 + w * 0.1848) * 0.25;
        }
    for (std::size_t i = 0; i < loop.size(); ++i) loop[i] += level * bed[i];
}

void electronic(std::vector<double>& loop, Draws& draws) {
    const int roots[] = {45, 41, 48, 43};  // A, F, C, G
    for (int beat = 0; beat < 16; ++beat) {
        addKick(loop, beat * kBeat, 0.9);
        if (beat % 2 == 1) addNoiseBurst(loop, beat * kBeat, 0.2, 0.35, 18, 0.3, draws);  // clap
        for (int s = 0; s < 4; ++s)
            addNoiseBurst(loop, beat * kBeat + s * kSixteenth, 0.06, s % 2 ? 0.12 : 0.2, 60, 0.95, draws);
    }
    for (int bar = 0; bar < 4; ++bar) {
        const int root = roots[bar];
        for (int eighth = 0; eighth < 8; ++eighth) {
            // On average one note in four jumps an octave, and the last of the bar goes up a
            // fifth: in the first bar that is 45 + 7 = 52, or 64 with the jump.
            const int note = root + (draws.below(4) == 0 ? 12 : 0) + (eighth == 7 ? 7 : 0);
            // The extra sixteenth sets these notes between the kicks, a quarter and three quarters
            // of the way through each beat.
            addTone(loop, bar * 4 * kBeat + eighth * 2 * kSixteenth + kSixteenth, 0.3, midiHz(note), 0.25, 12, 5, 0.8);
        }
        for (int interval : {12, 19, 24, 28})  // a spread chord on the root
            addTone(loop, bar * 4 * kBeat, 4 * double(kBeat) / kSampleRate, midiHz(root + interval), 0.05, 10, 0.4, 0.7);
        // Steps of three sixteenths cut across the beat: six notes, at 0, 3, 6, 9, 12 and 15.
        for (int s = 0; s < 16; s += 3)  // a plucked lead
            addTone(loop, bar * 4 * kBeat + s * kSixteenth, 0.18, midiHz(root + 36 + 2 * draws.below(4)), 0.05, 6, 12,
                    0.6);
    }
}

void jazz(std::vector<double>& loop, Draws& draws) {
    const int roots[] = {38, 43, 36, 45};  // D, G, C, A
    const int chord[] = {3, 7, 10, 14};    // minor seventh with ninth
    for (int beat = 0; beat < 16; ++beat) {
        const int root = roots[beat / 4];
        const int walk[] = {0, 3, 5, 7, 10, 12};
        addTone(loop, beat * kBeat, 0.6, midiHz(root + walk[draws.below(6)]), 0.35, 5, 4, 0.5);  // walking bass
        // Swung ride: on the beat, and the late third of every second beat.
        addNoiseBurst(loop, beat * kBeat, 0.35, 0.1, 9, 0.97, draws);
        addTone(loop, beat * kBeat, 0.35, 5200 + 300 * draws.unit(), 0.015, 2, 9, 0.5);
        if (beat % 2 == 1) addNoiseBurst(loop, beat * kBeat + 2 * kBeat / 3, 0.2, 0.07, 14, 0.97, draws);
        if (beat % 2 == 1) addNoiseBurst(loop, beat * kBeat, 0.25, 0.08, 12, 0.2, draws);  // brushed snare
    }
    for (int bar = 0; bar < 4; ++bar)
        for (int hit = 0; hit < 3; ++hit) {  // piano comping on drawn off-beats
            // The latest hit starts 7 * 16384 + 10922 = 125610 frames into a bar of 131072, so its
            // 0.9 s rings into the next bar, or from the last bar into the first. The draws are
            // independent, so hits can coincide and add up.
            const std::size_t at = bar * 4 * kBeat + std::size_t(draws.below(8)) * (kBeat / 2) + kBeat / 3;
            for (int interval : chord)
                addTone(loop, at, 0.9, midiHz(roots[bar] + 24 + interval), 0.05, 8, 3, 0.55);
        }
}

}  // namespace

std::vector<float> synthesizeLoop(MusicalGenre genre, std::uint32_t seed) {
    Draws draws(seed);
    std::vector<double> loop(kLoopFrames, 0.0);
    if (genre == MusicalGenre::jazz) {
        jazz(loop, draws);
    } else {
        electronic(loop, draws);
    }
    // Added after the notes, so its draws cannot shift theirs, and before the peak is measured, so
    // it is scaled with them.
    addRoomTone(loop, 0.01, draws);
    double peak = 0;
    for (double v : loop) peak = std::max(peak, std::abs(v));
    std::vector<float> out(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) out[i] = float(loop[i] * kLoopPeak / peak);
    return out;
}

std::vector<float> filterLoop(const std::vector<float>& loop, const BiquadCoefficients& c) {
    const double b0 = c.b0 / c.a0, b1 = c.b1 / c.a0, b2 = c.b2 / c.a0, a1 = c.a1 / c.a0, a2 = c.a2 / c.a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::vector<float> out(loop.size());
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const double x = loop[i];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older value moves before the newer one is replaced; the other order would make
            // x1 and x2 equal.
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            out[i] = float(y);
        }
    return out;
}

std::vector<float> loopThroughAxis(const std::vector<float>& loop, SoundAxisId axis, double gainDb) {
    const SoundProfileFilter* filter = InterpolationEngineService::filterFor(axis);
    // An axis without a filter and a gain of 0 both give back the loop unchanged.
    if (!filter || gainDb == 0) return loop;
    return filterLoop(loop, InterpolationEngineService::coefficientsFor(*filter, gainDb));
}

std::vector<float> repeatLoop(const std::vector<float>& loop, double seconds) {
    // For 64 s the target is 3072000 frames: five copies hold 2621440, so a sixth brings it to
    // 3145728. An empty loop would never grow, hence the test for it.
    std::vector<float> out(loop);
    while (!loop.empty() && double(out.size()) < seconds * kSampleRate) out.insert(out.end(), loop.begin(), loop.end());
    return out;
}

QByteArray envelopeJson(const std::vector<float>& mono) {
    const auto block = std::size_t(std::llround(kEnvelopeBlockSeconds * kSampleRate));
    QByteArray json = "{\"blockSeconds\": " + QByteArray::number(double(block) / kSampleRate, 'g', 12) + ", \"rmsDbfs\": [";
    // Only full blocks count: a shorter tail is dropped, and input shorter than one block gives an
    // empty list.
    for (std::size_t start = 0; start + block <= mono.size(); start += block) {
        double squares = 0.0;
        for (std::size_t i = start; i < start + block; ++i) squares += double(mono[i]) * mono[i];
        const double rms = std::sqrt(squares / double(block));
        if (start > 0) json += ", ";
        // Silence would give minus infinity, which JSON cannot hold, so levels at or below 1e-6
        // are written as the -120 dB that 1e-6 equals.
        json += QByteArray::number(rms > 1e-6 ? 20.0 * std::log10(rms) : -120.0, 'f', 3);
    }
    return json + "]}\n";
}

double gainOfKind(PreferenceVariantKind kind) {
    switch (kind) {
        case PreferenceVariantKind::plusStrong: return 6.0;
        case PreferenceVariantKind::minusStrong: return -6.0;
        case PreferenceVariantKind::plusGentle: return 1.5;
        case PreferenceVariantKind::minusGentle: return -1.5;
        case PreferenceVariantKind::neutral: break;
    }
    return 0;
}

QByteArray encodeMp3(const std::vector<float>& samples) {
    lame_global_flags* lame = lame_init();
    if (!lame) return {};
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_in_samplerate(lame, kSampleRate);
    lame_set_out_samplerate(lame, kSampleRate);
    lame_set_brate(lame, 192);
    lame_set_quality(lame, 2);
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_disable_reservoir(lame, 1);  // every clip of one length ends on the same frame count
    QByteArray out;
    if (lame_init_params(lame) >= 0) {
        std::vector<float> clipped(samples.size());
        // Filter gain can push samples past full scale; they are clamped in a copy, so the
        // caller's samples stay as they are.
        std::transform(samples.begin(), samples.end(), clipped.begin(), [](float v) { return std::clamp(v, -1.0f, 1.0f); });
        // LAME's worst case for one call; the flush writes into what remains of the same buffer.
        std::vector<unsigned char> buffer(clipped.size() * 5 / 4 + 7200);
        const int written = lame_encode_buffer_ieee_float(lame, clipped.data(), clipped.data(), int(clipped.size()),
                                                          buffer.data(), int(buffer.size()));
        if (written >= 0) {
            // The encoder still holds the last samples, and without the flush the clip would lose
            // its end.
            const int flushed = lame_encode_flush(lame, buffer.data() + written, int(buffer.size()) - written);
            if (flushed >= 0) out = QByteArray(reinterpret_cast<const char*>(buffer.data()), written + flushed);
        }
    }
    lame_close(lame);
    return out;
}

std::vector<float> decodeMp3(const QByteArray& mp3) {
    hip_t hip = hip_decode_init();
    if (!hip) return {};
    std::vector<float> out;
    std::vector<short> left(1152 * 64), right(1152 * 64);
    constexpr int kChunk = 4096;
    for (qsizetype at = 0; at < mp3.size(); at += kChunk) {
        auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(mp3.constData() + at));
        const int length = int(std::min<qsizetype>(kChunk, mp3.size() - at));
        // The first call takes the bytes; the next ones with no bytes drain the frames already held.
        for (int n = hip_decode1(hip, bytes, length, left.data(), right.data()); n != 0;
             n = hip_decode1(hip, bytes, 0, left.data(), right.data())) {
            // An error also drops what was decoded so far, so the caller gets the whole clip or
            // nothing.
            if (n < 0) {
                hip_decode_exit(hip);
                return {};
            }
            // A mono stream arrives in left. Dividing by 32768 maps -32768 to -1 and 32767 to just
            // under 1.
            for (int i = 0; i < n; ++i) out.push_back(float(left[i]) / 32768.0f);
        }
    }
    hip_decode_exit(hip);
    return out;
}

}  // namespace quorvalen::clips

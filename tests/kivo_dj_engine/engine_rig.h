#pragma once

// The DJ engine under test, driven through its control side and the offline render, and the tone
// files it plays.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "track_decoder.h"

namespace kivo_engine_test {

inline constexpr int kRate = 48000;
inline constexpr double kTau = 6.283185307179586;

// A fresh folder under the temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivo-engine-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Tone {
    double frequency;
    double amplitude;
};

// The 44-byte header of a WAV whose data chunk holds `bytes` (format 1: PCM, 3: float).
inline void writeWavHeader(FILE* f, int format, int channels, int rate, int bits, std::uint32_t bytes) {
    auto u32 = [f](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(std::uint16_t(format));
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(std::uint64_t(rate) * channels * bits / 8));
    u16(std::uint16_t(channels * bits / 8));
    u16(std::uint16_t(bits));
    std::fwrite("data", 1, 4, f);
    u32(bytes);
}

// Float32 stereo WAV at 48 kHz holding the given samples (interleaved).
inline void writeWav(const std::string& path, const std::vector<float>& samples, int channels = 2,
                     int rate = kRate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    writeWavHeader(f, 3, channels, rate, 32, std::uint32_t(samples.size() * 4));
    std::fwrite(samples.data(), 4, samples.size(), f);
    std::fclose(f);
}

inline std::vector<float> toneSamples(const std::vector<Tone>& tones, double seconds) {
    const std::size_t frames = std::size_t(seconds * kRate);
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0;
        for (const Tone& t : tones) v += t.amplitude * std::sin(kTau * t.frequency * double(i) / kRate);
        samples[2 * i] = samples[2 * i + 1] = float(v);
    }
    return samples;
}

// The RMS level in dB of one channel of interleaved stereo frames [from, to).
inline double rmsDb(const std::vector<float>& frames, std::size_t from, std::size_t to, int channel = 0) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(frames[2 * i + channel]) * frames[2 * i + channel];
    const double rms = std::sqrt(sum / double(to - from));
    return rms > 0 ? 20 * std::log10(rms) : -400;
}

// The level in dB of one frequency in one channel of interleaved frames [from, to) (Goertzel).
inline double toneDb(const std::vector<float>& frames, std::size_t from, std::size_t to, double frequency,
                     int channels = 2, int channel = 0) {
    const double k = 2 * std::cos(kTau * frequency / kRate);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s = frames[std::size_t(channels) * i + std::size_t(channel)] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    const double amplitude = 2 * std::sqrt(std::max(power, 0.0)) / double(to - from);
    return amplitude > 0 ? 20 * std::log10(amplitude) : -400;
}

// A sine's RMS level in dB.
inline double sineDb(double amplitude) { return 20 * std::log10(amplitude / std::sqrt(2.0)); }

class EngineRig {
public:
    EngineRig() : engine(std::make_unique<kivo_engine::Engine>()) {}

    KdjSnapshot snapshot() {
        KdjSnapshot s;
        engine->snapshot(s);
        return s;
    }

    // Loads onto the deck and waits (at most 10 s) until the load ended; answers the load status.
    int load(int deck, const std::string& path) {
        if (engine->loadTrack(deck, path.c_str()) != KDJ_LOAD_STARTED) return -1;
        return loaded(deck);
    }

    // Waits (at most 10 s) until the deck's load ended; answers the load status.
    int loaded(int deck) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const KdjSnapshot s = snapshot();
            if (s.decks[deck].state != 1) return s.decks[deck].loadStatus;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -2;
    }

    std::string tone(const std::vector<Tone>& tones, double seconds, const std::string& name = "tone.wav") {
        const std::string path = folder.file(name);
        writeWav(path, toneSamples(tones, seconds));
        return path;
    }

    // Loads a tone onto the deck and plays it.
    void playTone(int deck, const std::vector<Tone>& tones, double seconds = 3) {
        load(deck, tone(tones, seconds, "deck" + std::to_string(deck) + ".wav"));
        engine->command(KDJ_PLAY, deck, 0, 0);
    }

    std::vector<float> render(int frames) {
        std::vector<float> master(2 * std::size_t(frames));
        engine->render(master.data(), nullptr, frames);
        return master;
    }

    int32_t command(int32_t kind, int32_t deck = -1, int32_t index = 0, double value = 0) {
        return engine->command(kind, deck, index, value);
    }

    // Deck A alone at unity: crossfader at A, volume and master at 1.
    void unityPath() {
        command(KDJ_CROSSFADER, -1, 0, 0);
        command(KDJ_MASTER_FADER, -1, 0, 1);
        command(KDJ_VOLUME, 0, 0, 1);
    }

    TempFolder folder;
    std::unique_ptr<kivo_engine::Engine> engine;
};

}  // namespace kivo_engine_test

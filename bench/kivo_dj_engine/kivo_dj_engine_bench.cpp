// One 512-frame callback of the whole mix, without and with all four effects on both decks, and with both decks
// time stretched; decoding and analysing a five-minute MP3. Run on one core (taskset -c 3
// ./bin/kivo_dj_engine_bench): the callback should stay within 0.25 ms, 0.5 ms with the effects, 1 ms with both
// decks stretched, the decoding within 1.5 s, the analysis within 2 s.

#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/track_analyzer.h"
#include "analysis_fixtures.h"
#include "engine.h"
#include "track_decoder.h"

namespace {

constexpr int kRate = 48000;
constexpr double kTau = 6.283185307179586;

std::string benchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivo-engine-bench-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// Interleaved stereo: two tones and a slow sweep, so the decoder and the filters have work.
std::vector<float> music(double seconds) {
    const std::size_t frames = std::size_t(seconds * kRate);
    std::vector<float> samples(2 * frames);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        phase += kTau * (200 + 150 * std::sin(kTau * 0.1 * t)) / kRate;
        samples[2 * i] = float(0.3 * std::sin(kTau * 110 * t) + 0.2 * std::sin(phase));
        samples[2 * i + 1] = float(0.3 * std::sin(kTau * 165 * t) + 0.2 * std::cos(phase));
    }
    return samples;
}

std::string writeWav(const std::string& name, const std::vector<float>& samples) {
    const std::string path = benchFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    auto u32 = [f](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const auto bytes = std::uint32_t(samples.size() * 4);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);
    u16(2);
    u32(kRate);
    u32(kRate * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(samples.data(), 4, samples.size(), f);
    std::fclose(f);
    return path;
}

// A stereo MP3 at 192 kb/s of the samples, encoded with LAME.
std::string mp3Of(const std::string& name, const std::vector<float>& samples) {
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, kRate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 192);
    lame_init_params(lame);
    std::vector<unsigned char> out;
    std::vector<unsigned char> block(1 << 20);
    const int step = 1152 * 8;
    const int frames = int(samples.size() / 2);
    for (int at = 0; at < frames; at += step) {
        const int n = std::min(step, frames - at);
        const int got = lame_encode_buffer_interleaved_ieee_float(lame, samples.data() + 2 * at, n, block.data(),
                                                                    int(block.size()));
        out.insert(out.end(), block.begin(), block.begin() + std::max(got, 0));
    }
    const int got = lame_encode_flush(lame, block.data(), int(block.size()));
    out.insert(out.end(), block.begin(), block.begin() + std::max(got, 0));
    lame_close(lame);
    const std::string file = benchFolder() + "/" + name;
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return file;
}

// Five minutes of the tones, encoded once.
const std::string& fiveMinuteMp3() {
    static const std::string path = mp3Of("five_minutes.mp3", music(300));
    return path;
}

// Five minutes of a drum pattern at 128 BPM over the tones, encoded once.
const std::string& fiveMinuteDrumsMp3() {
    static const std::string path = [] {
        std::vector<float> samples = music(300);
        const auto drums = kivo_engine_test::beatFixture(128, kivo_engine_test::BeatSound::drums,
                                                         kivo_engine_test::Intro::pad, 300, kRate);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * samples[i] + drums.stereo[i];
        return mp3Of("five_minutes_drums.mp3", samples);
    }();
    return path;
}

void waitLoaded(kivo_engine::Engine& engine, int deck) {
    for (int i = 0; i < 5000; ++i) {
        KdjSnapshot s;
        engine.snapshot(s);
        if (s.decks[deck].state != 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Both decks playing through equalizer, filter and limiter into the set recorder; with effects, all
// four on both decks; stretched, deck A 8 % faster and deck B 6 % slower than their tracks.
void mixCallback(benchmark::State& state, bool effects, bool stretched = false) {
    kivo_engine::Engine engine;
    const auto track = music(30);
    for (int deck = 0; deck < 2; ++deck) {
        engine.loadTrack(deck, writeWav("deck" + std::to_string(deck) + ".wav", track).c_str());
        waitLoaded(engine, deck);
        engine.command(KDJ_EQ_BAND, deck, 0, 0.4);
        engine.command(KDJ_EQ_BAND, deck, 2, -0.3);
        engine.command(KDJ_FILTER, deck, 0, deck == 0 ? -0.3 : 0.3);
        engine.command(KDJ_GAIN, deck, 0, 1);  // loud enough for the limiter to work
        if (effects)
            for (int effect = 0; effect < 4; ++effect) engine.command(KDJ_EFFECT, deck, effect * 2 + 1, 0);
        if (stretched) engine.command(KDJ_TEMPO, deck, 0, deck == 0 ? 1.08 : 0.94);
        engine.command(KDJ_PLAY, deck, 0, 0);
    }
    engine.startRecording(benchFolder().c_str(), "Bench set");
    std::vector<float> master(2 * 512), cue(2 * 512);
    int blocks = 0;
    for (auto _ : state) {
        engine.render(master.data(), cue.data(), 512);
        benchmark::DoNotOptimize(master.data());
        // Back to the start before a track ends, so both decks keep playing.
        if (++blocks % 2000 == 0)
            for (int deck = 0; deck < 2; ++deck) engine.seek(deck, 0);
    }
    engine.command(KDJ_STOP_RECORDING, -1, 0, 0);
}

void BM_MixCallback512(benchmark::State& state) { mixCallback(state, false); }
BENCHMARK(BM_MixCallback512)->Unit(benchmark::kMicrosecond);

void BM_EffectsCallback512(benchmark::State& state) { mixCallback(state, true); }
BENCHMARK(BM_EffectsCallback512)->Unit(benchmark::kMicrosecond);

void BM_StretchedCallback512(benchmark::State& state) { mixCallback(state, false, true); }
BENCHMARK(BM_StretchedCallback512)->Unit(benchmark::kMicrosecond);

void BM_DecodeFiveMinuteMp3(benchmark::State& state) {
    const std::string& path = fiveMinuteMp3();
    for (auto _ : state) {
        auto decoded = kivo_engine::decodeAudioFile(path.c_str(), std::int64_t(kRate) * 600);
        if (decoded.status != kivo_engine::DecodeStatus::loaded) state.SkipWithError("the MP3 did not decode");
        benchmark::DoNotOptimize(decoded.audio.get());
    }
}
BENCHMARK(BM_DecodeFiveMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole analysis of a five-minute MP3: decoding at the analysis rate, tempo, grid, key and waves.
void BM_AnalyseFiveMinuteMp3(benchmark::State& state) {
    const std::string& path = fiveMinuteDrumsMp3();
    for (auto _ : state) {
        const auto analysis = kivo_engine::analysis::analyzeTrackFile(path.c_str(), {});
        if (analysis.status != kivo_engine::DecodeStatus::loaded || !analysis.grid ||
            std::abs(analysis.grid->bpm - 128) > 0.5)
            state.SkipWithError("the analysis missed the tempo");
        benchmark::DoNotOptimize(analysis.waveColumns.data());
    }
}
BENCHMARK(BM_AnalyseFiveMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

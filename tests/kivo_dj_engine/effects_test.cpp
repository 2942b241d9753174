// The deck effects through the offline render: echo at its division of the track's tempo, brake to
// silence in its time, the filter sweep, the reverb's tail, the beat repeat, clean and follow-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects.h"
#include "engine_rig.h"
#include "limiter.h"

namespace kivo_engine_test {
namespace {

using kivo_engine::DeckEffects;
using kivo_engine::Effect;

// Frames a beat lasts with no tempo known.
constexpr std::int64_t kBeat = 24000;
// The master's output lags the mix by the limiter's look-ahead.
constexpr int kLag = kivo_engine::Limiter::kLookAhead - 1;

int effectIndex(Effect effect, bool on) { return int(effect) * 2 + (on ? 1 : 0); }

// A silent track with one click.
std::string clickTrack(EngineRig& rig, std::int64_t at, double seconds, float amplitude = 0.25f) {
    std::vector<float> samples(2 * std::size_t(seconds * kRate), 0.0f);
    samples[2 * at] = samples[2 * at + 1] = amplitude;
    const std::string path = rig.folder.file("click.wav");
    writeWav(path, samples);
    return path;
}

// Noise from a fixed seed: any slip of the position shows as a mismatch.
std::string noiseTrack(EngineRig& rig, double seconds) {
    std::vector<float> samples(2 * std::size_t(seconds * kRate));
    std::uint32_t state = 12345;
    for (float& s : samples) {
        state = state * 1664525u + 1013904223u;
        s = float(int(state >> 8) - (1 << 23)) / float(1 << 23) * 0.3f;
    }
    const std::string path = rig.folder.file("noise.wav");
    writeWav(path, samples);
    return path;
}

std::size_t peakIndex(const std::vector<float>& out, std::size_t from, std::size_t to) {
    std::size_t best = from;
    for (std::size_t i = from; i < to; ++i)
        if (std::abs(out[2 * i]) > std::abs(out[2 * best])) best = i;
    return best;
}

bool silentFrom(const std::vector<float>& out, std::size_t from) {
    return std::all_of(out.begin() + std::ptrdiff_t(2 * from), out.end(), [](float v) { return v == 0.0f; });
}

constexpr std::int64_t kClick = 4800;

// The click's first two repeats come exactly a delay apart, at the echo's levels, with nothing before them.
void expectEchoes(const std::vector<float>& out, std::int64_t delay) {
    const std::size_t dry = peakIndex(out, 0, std::size_t(kClick + delay / 2));
    const std::size_t first = peakIndex(out, dry + std::size_t(delay / 2), dry + std::size_t(delay * 3 / 2));
    const std::size_t second = peakIndex(out, first + std::size_t(delay / 2), first + std::size_t(delay * 3 / 2));
    EXPECT_EQ(first - dry, std::size_t(delay));
    EXPECT_EQ(second - first, std::size_t(delay));
    EXPECT_NEAR(out[2 * first] / out[2 * dry], DeckEffects::kEchoLevel, 1e-5);
    EXPECT_NEAR(out[2 * second] / out[2 * dry], DeckEffects::kEchoLevel * DeckEffects::kEchoFeedback, 1e-5);
    // Nothing between the click and its first repeat.
    const std::size_t settled = dry + 2400;
    EXPECT_LT(std::abs(out[2 * peakIndex(out, settled, first - 2400)]), 1e-6);
}

class EffectsEcho : public ::testing::TestWithParam<int> {};

TEST_P(EffectsEcho, RepeatsAtTheBeatDivision) {
    const int division = GetParam();
    const auto delay = std::int64_t(std::llround(kdjEffectDivisionBeats[division] * kBeat));
    EngineRig rig;
    rig.unityPath();
    ASSERT_EQ(rig.command(KDJ_EFFECT_DIVISION, 0, int(Effect::echo) * 8 + division), 0);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::echo, true));
    ASSERT_EQ(rig.load(0, clickTrack(rig, kClick, double(kClick + 3 * delay) / kRate + 0.5)), KDJ_TRACK_LOADED);
    rig.command(KDJ_PLAY, 0);
    const auto out = rig.render(int(kClick + 3 * delay + kRate / 10));
    expectEchoes(out, delay);

    const KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.decks[0].hasEffects, 1);
    EXPECT_EQ(s.decks[0].effectsOn[int(Effect::echo)], 1);
    EXPECT_EQ(s.decks[0].effectDivisions[int(Effect::echo)], division);
    EXPECT_EQ(s.decks[0].tailsSounding, 0);  // on: its repeats are the effect, not a tail
}

INSTANTIATE_TEST_SUITE_P(Divisions, EffectsEcho, ::testing::Values(0, 1, 2, 3, 4, 5));

struct TempoCase {
    const char* name;
    double bpm;
    int division;
};

class EffectsTempo : public ::testing::TestWithParam<TempoCase> {};

// The tempo given while the track loads sets the beat the echo's division counts.
TEST_P(EffectsTempo, EchoRepeatsAtTheDivisionOfTheTracksTempo) {
    const TempoCase c = GetParam();
    const auto delay = std::int64_t(std::llround(kdjEffectDivisionBeats[c.division] * 60 * kRate / c.bpm));
    EngineRig rig;
    rig.unityPath();
    rig.command(KDJ_EFFECT_DIVISION, 0, int(Effect::echo) * 8 + c.division);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::echo, true));
    const std::string path = clickTrack(rig, kClick, double(kClick + 3 * delay) / kRate + 0.5);
    ASSERT_EQ(rig.engine->loadTrack(0, path.c_str()), KDJ_LOAD_STARTED);
    ASSERT_EQ(rig.command(KDJ_TRACK_TEMPO, 0, 0, c.bpm), 0);
    ASSERT_EQ(rig.loaded(0), KDJ_TRACK_LOADED);
    rig.command(KDJ_PLAY, 0);
    expectEchoes(rig.render(int(kClick + 3 * delay + kRate / 10)), delay);
}

INSTANTIATE_TEST_SUITE_P(Tempos, EffectsTempo,
                         ::testing::Values(TempoCase{"halfBeatAt100", 100, 1}, TempoCase{"halfBeatAt140", 140, 1},
                                           TempoCase{"beatAt140", 140, 3}, TempoCase{"quarterBeatAt100", 100, 0},
                                           TempoCase{"twoBeatsAt240", 240, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Deck A's echo (half a beat) as heard over the click track from its start; the deck is paused after.
std::int64_t heardHalfBeat(EngineRig& rig) {
    rig.command(KDJ_CLEAN_EFFECTS, 0);
    rig.command(KDJ_PAUSE, 0);
    rig.render(4800);
    rig.engine->seek(0, 0);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::echo, true));
    rig.command(KDJ_PLAY, 0);
    const auto out = rig.render(int(kClick + kRate / 2));
    rig.command(KDJ_PAUSE, 0);
    rig.render(960);
    const std::size_t dry = peakIndex(out, 0, std::size_t(kClick + 2400));
    return std::int64_t(peakIndex(out, dry + 2400, out.size() / 2) - dry);
}

// Answers the load's status; the tempo, when given, goes to the engine while the track loads.
int loadWithTempo(EngineRig& rig, const std::string& path, double bpm = -1) {
    if (rig.engine->loadTrack(0, path.c_str()) != KDJ_LOAD_STARTED) return -1;
    if (bpm >= 0) {
        EXPECT_EQ(rig.command(KDJ_TRACK_TEMPO, 0, 0, bpm), 0);
    }
    return rig.loaded(0);
}

TEST(EffectsTempo, EachLoadStartsAtTheNeutralTempoAndAFailedOneKeepsTheTracks) {
    EngineRig rig;
    rig.unityPath();
    const std::string click = clickTrack(rig, kClick, 2);
    const std::string words = rig.folder.file("words.wav");
    FILE* f = std::fopen(words.c_str(), "wb");
    std::fputs("not sound at all", f);
    std::fclose(f);
    constexpr std::int64_t kHalfAt100 = 14400, kHalfAt140 = 10286, kHalfNeutral = kBeat / 2;

    ASSERT_EQ(loadWithTempo(rig, click, 100), KDJ_TRACK_LOADED);
    EXPECT_EQ(heardHalfBeat(rig), kHalfAt100);
    // A file it cannot play: the deck keeps its track and that track's tempo, whatever comes for the file.
    EXPECT_NE(loadWithTempo(rig, words, 140), KDJ_TRACK_LOADED);
    EXPECT_EQ(rig.command(KDJ_TRACK_TEMPO, 0, 0, 140), 0);
    EXPECT_EQ(heardHalfBeat(rig), kHalfAt100);
    // The next track without a tempo counts the neutral one; a tempo for it after the load still counts.
    ASSERT_EQ(loadWithTempo(rig, click), KDJ_TRACK_LOADED);
    EXPECT_EQ(heardHalfBeat(rig), kHalfNeutral);
    EXPECT_EQ(rig.command(KDJ_TRACK_TEMPO, 0, 0, 140), 0);
    EXPECT_EQ(heardHalfBeat(rig), kHalfAt140);
    EXPECT_EQ(rig.command(KDJ_TRACK_TEMPO, 0, 0, 0), 0);
    EXPECT_EQ(heardHalfBeat(rig), kHalfNeutral) << "0: not known";
}

class EffectsBrake : public ::testing::TestWithParam<int> {};

TEST_P(EffectsBrake, ReachesSilenceWithinItsTime) {
    const int division = GetParam();
    const auto length = std::int64_t(std::llround(kdjEffectDivisionBeats[division] * kBeat));
    EngineRig rig;
    rig.unityPath();
    rig.command(KDJ_EFFECT_DIVISION, 0, int(Effect::brake) * 8 + division);
    rig.playTone(0, {{440, 0.25}}, double(length) / kRate + 2);
    constexpr int kBefore = kRate / 2;
    const auto live = rig.render(kBefore);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::brake, true));
    const auto braked = rig.render(int(length + kRate / 2));

    const double liveDb = rmsDb(live, kBefore - 4800, kBefore);
    // It starts at the live level, falls, and is silent from its length on.
    EXPECT_NEAR(rmsDb(braked, kLag, kLag + std::min<std::int64_t>(960, length / 8)), liveDb, 1.0);
    const auto lastEighth = std::size_t(kLag + length * 7 / 8);
    EXPECT_LT(rmsDb(braked, lastEighth, std::size_t(kLag + length)), liveDb - 18);
    EXPECT_TRUE(silentFrom(braked, std::size_t(length + kLag)));
    EXPECT_FALSE(silentFrom(braked, std::size_t(length + kLag - 64)));
    EXPECT_EQ(rig.snapshot().decks[0].state, 3);  // the deck plays on under the brake

    // Off: the deck comes back where it has got to, at its level.
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::brake, false));
    const auto back = rig.render(4800);
    EXPECT_NEAR(rmsDb(back, 960, 4800), liveDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Divisions, EffectsBrake, ::testing::Values(0, 3, 5));

TEST(EffectsFilter, SweepsATonePastTheCutoffAndBack) {
    EngineRig rig;
    rig.unityPath();
    constexpr double kTone = 1000, kAmplitude = 0.1;
    const std::int64_t period = 4 * kBeat;  // the filter's default division
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::filter, true));
    rig.playTone(0, {{kTone, kAmplitude}}, 3);
    const auto out = rig.render(int(period + kRate / 4));
    // Each eighth of the sweep, against the designed low-pass at that moment's cutoff.
    double previous = 1;
    for (int eighth = 1; eighth <= 8; ++eighth) {
        const double t = double(period) * eighth / 8;
        const double depth = (1 + std::cos(kTau * t / double(period))) / 2;
        const double cutoff = DeckEffects::kFilterLowHz * std::pow(DeckEffects::kFilterHighHz / DeckEffects::kFilterLowHz, depth);
        const double expected = 20 * std::log10(kivo_engine::BiquadCoefficients::lowPass(cutoff, DeckEffects::kFilterQ, kRate)
                                                    .magnitudeAt(kTone, kRate));
        const auto centre = std::size_t(t) + kLag;
        const double level = rmsDb(out, centre - 240, centre + 240) - sineDb(kAmplitude);
        EXPECT_NEAR(level, expected, 0.3) << "at eighth " << eighth;
        if (eighth <= 4) {
            EXPECT_LT(level, previous) << "at eighth " << eighth;
        }
        previous = level;
    }
    // The deepest point lies well under the tone.
    const auto middle = std::size_t(period / 2) + kLag;
    EXPECT_LT(rmsDb(out, middle - 240, middle + 240) - sineDb(kAmplitude), -20);

    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::filter, false));
    const auto off = rig.render(kRate / 2);
    EXPECT_NEAR(rmsDb(off, kRate / 4, kRate / 2) - sineDb(kAmplitude), 0, 0.05);
}

TEST(EffectsReverb, TailDecaysToSilenceAndStopsSounding) {
    EngineRig rig;
    rig.unityPath();
    // Half a second of tone, then silence.
    std::vector<float> samples = toneSamples({{440, 0.25}}, 5);
    std::fill(samples.begin() + kRate / 2 * 2, samples.end(), 0.0f);
    const std::string path = rig.folder.file("burst.wav");
    writeWav(path, samples);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::reverb, true));
    ASSERT_EQ(rig.load(0, path), KDJ_TRACK_LOADED);
    rig.command(KDJ_PLAY, 0);
    rig.render(kRate / 2);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::reverb, false));
    EXPECT_EQ(rig.snapshot().decks[0].effectsOn[int(Effect::reverb)], 0);
    const auto tail = rig.render(4 * kRate);
    EXPECT_EQ(rig.snapshot().decks[0].tailsSounding, 0);

    // After the tone: audible at first, every quarter second quieter, then nothing at all.
    constexpr std::size_t kQuarter = kRate / 4;
    const std::size_t toneEnd = kLag;
    EXPECT_GT(rmsDb(tail, toneEnd, toneEnd + kQuarter), -40);
    double previous = 0;
    for (std::size_t at = toneEnd; at + kQuarter < std::size_t(kRate) * 3 / 2; at += kQuarter) {
        const double level = rmsDb(tail, at, at + kQuarter);
        EXPECT_LT(level, previous - 3) << "at frame " << at;
        previous = level;
    }
    EXPECT_TRUE(silentFrom(tail, 3 * kRate));
}

TEST(EffectsReverb, TailIsReportedWhileItSounds) {
    EngineRig rig;
    rig.unityPath();
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::reverb, true));
    rig.playTone(0, {{440, 0.25}}, 3);
    rig.render(kRate / 2);
    rig.command(KDJ_PAUSE, 0);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::reverb, false));
    rig.render(kRate / 10);
    EXPECT_EQ(rig.snapshot().decks[0].tailsSounding, 1);
}

struct RepeatCase {
    const char* name;
    int division;
    std::int64_t holdAt;
    std::int64_t heldFor;
};

class EffectsRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(EffectsRepeat, RepeatsTheSliceExactlyAndReleasesToTheLivePosition) {
    const RepeatCase c = GetParam();
    const auto slice = std::int64_t(std::llround(kdjEffectDivisionBeats[c.division] * kBeat));
    EngineRig live, held;
    const std::int64_t total = c.holdAt + c.heldFor + kRate / 2;
    for (EngineRig* rig : {&live, &held}) {
        rig->unityPath();
        rig->command(KDJ_EFFECT_DIVISION, 0, kivo_engine::kRepeatSlot * 8 + c.division);
        ASSERT_EQ(rig->load(0, noiseTrack(*rig, double(total) / kRate + 1)), KDJ_TRACK_LOADED);
        rig->command(KDJ_PLAY, 0);
    }
    const auto reference = live.render(int(total));
    std::vector<float> out = held.render(int(c.holdAt));
    held.command(KDJ_HOLD_REPEAT, 0);
    EXPECT_EQ(held.snapshot().decks[0].repeatHeld, 1);
    const auto during = held.render(int(c.heldFor));
    held.command(KDJ_RELEASE_REPEAT, 0);
    EXPECT_EQ(held.snapshot().decks[0].repeatHeld, 0);
    const auto after = held.render(int(total - c.holdAt - c.heldFor));
    out.insert(out.end(), during.begin(), during.end());
    out.insert(out.end(), after.begin(), after.end());

    auto at = [](const std::vector<float>& v, std::int64_t frame) { return v[2 * std::size_t(frame + kLag)]; };
    std::int64_t mismatches = 0;
    for (std::int64_t k = 0; k < c.heldFor; ++k) {
        const std::int64_t source = c.holdAt + k % slice;
        if (at(out, c.holdAt + k) != at(reference, source)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    // The repeat really repeats (noise does not match itself a slice later).
    EXPECT_NE(at(reference, c.holdAt + slice), at(reference, c.holdAt));
    for (std::int64_t n = c.holdAt + c.heldFor; n + kLag < total; ++n)
        if (at(out, n) != at(reference, n)) ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Slices, EffectsRepeat,
                         ::testing::Values(RepeatCase{"quarterBeatHeldForFive", 0, 12000, 5 * 6000 + 100},
                                           RepeatCase{"halfBeatHeldPartWay", 1, 20000, 12000 + 7000},
                                           RepeatCase{"oneBeatHeldForTwo", 3, 9000, 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

// An echo switched off with its repeats still coming.
void ringingEcho(EngineRig& rig) {
    rig.unityPath();
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::echo, true));
    ASSERT_EQ(rig.load(0, clickTrack(rig, 4800, 4)), KDJ_TRACK_LOADED);
    rig.command(KDJ_PLAY, 0);
    rig.render(9600);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::echo, false));
    rig.render(960);
    ASSERT_EQ(rig.snapshot().decks[0].tailsSounding, 1);
}

TEST(EffectsClean, StopsEveryEffectAndTail) {
    EngineRig rig;
    ringingEcho(rig);
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::reverb, true));
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::brake, true));
    rig.command(KDJ_HOLD_REPEAT, 0);
    rig.render(960);
    rig.command(KDJ_CLEAN_EFFECTS, 0);
    const KdjSnapshot cleaned = rig.snapshot();
    for (int e = 0; e < kivo_engine::kEffectCount; ++e) EXPECT_EQ(cleaned.decks[0].effectsOn[e], 0);
    EXPECT_EQ(cleaned.decks[0].repeatHeld, 0);
    const auto out = rig.render(kRate);
    // Silent (the track is, apart from its click) once the crossover is through.
    EXPECT_TRUE(silentFrom(out, DeckEffects::kRampFrames + kLag));
    EXPECT_EQ(rig.snapshot().decks[0].tailsSounding, 0);
}

TEST(EffectsFollowUp, EndsOnlyTailsOlderThanTheLatestChange) {
    EngineRig rig;
    ringingEcho(rig);
    // Right after the switch-off the tail is the latest change: it rings on.
    rig.command(KDJ_FOLLOW_UP_EFFECTS, 0);
    const auto ringing = rig.render(kRate);
    EXPECT_FALSE(silentFrom(ringing, kRate / 2));
    // A later change makes it old; the follow-up ends it.
    rig.command(KDJ_EFFECT, 0, effectIndex(Effect::filter, true));
    rig.command(KDJ_FOLLOW_UP_EFFECTS, 0);
    const auto cut = rig.render(kRate);
    EXPECT_TRUE(silentFrom(cut, DeckEffects::kRampFrames + kLag));
    EXPECT_EQ(rig.snapshot().decks[0].tailsSounding, 0);
}

TEST(EffectsCommands, RefuseWhatNoEffectTakes) {
    EngineRig rig;
    struct Row {
        std::int32_t command, deck, index, answer;
        double value = 0;
    };
    const Row rows[] = {
        {KDJ_EFFECT, 0, 7, 0},  {KDJ_EFFECT, 1, 8, KDJ_REFUSED}, {KDJ_EFFECT, 1, -1, KDJ_REFUSED},
        {KDJ_EFFECT, 2, 1, KDJ_REFUSED}, {KDJ_HOLD_REPEAT, -1, 0, KDJ_REFUSED},
        {KDJ_EFFECT_DIVISION, 0, 4 * 8 + 5, 0},
        {KDJ_EFFECT_DIVISION, 0, int(Effect::reverb) * 8 + 1, KDJ_REFUSED},  // the reverb has no beats
        {KDJ_EFFECT_DIVISION, 0, 1 * 8 + 6, KDJ_REFUSED},  {KDJ_EFFECT_DIVISION, 0, 5 * 8, KDJ_REFUSED},
        // Tempos: 0 (not known) or the manual range; a deck without a load takes none and says nothing.
        {KDJ_TRACK_TEMPO, 0, 0, 0, 0}, {KDJ_TRACK_TEMPO, 1, 0, 0, 240}, {KDJ_TRACK_TEMPO, 0, 0, 0, 40},
        {KDJ_TRACK_TEMPO, 0, 0, KDJ_REFUSED, -1}, {KDJ_TRACK_TEMPO, 0, 0, KDJ_REFUSED, 39.9},
        {KDJ_TRACK_TEMPO, 0, 0, KDJ_REFUSED, 240.5}, {KDJ_TRACK_TEMPO, 2, 0, KDJ_REFUSED, 120},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rig.command(row.command, row.deck, row.index, row.value), row.answer)
            << row.command << " " << row.index << " " << row.value;
    const KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.decks[0].effectsOn[int(Effect::brake)], 1);
    EXPECT_EQ(s.decks[0].effectDivisions[kivo_engine::kRepeatSlot], 5);
    EXPECT_EQ(s.decks[1].effectDivisions[int(Effect::echo)], kivo_engine::kDefaultDivision[int(Effect::echo)]);
}

}  // namespace
}  // namespace kivo_engine_test

// Beat grid, loops, tempo with the pitch kept, and sync, through the deck and the engine's control side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "deck_player.h"
#include "engine_rig.h"

namespace kivo_engine_test {
namespace {

using kivo_engine::AudioBuffer;
using kivo_engine::DeckPlayer;

constexpr int kPlaying = 3;
constexpr int kSteady = 0, kRising = 1, kFalling = 2;

// A track whose left channel tells the frame it was read from (frame / 2^23, exact in a float) and whose right
// channel is noise.
std::unique_ptr<AudioBuffer> numberedTrack(std::int64_t frames) {
    auto track = std::make_unique<AudioBuffer>();
    track->frames = frames;
    track->samples = std::make_unique<float[]>(std::size_t(2 * frames));
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    for (std::int64_t i = 0; i < frames; ++i) {
        track->samples[std::size_t(2 * i)] = float(std::ldexp(double(i), -23));
        track->samples[std::size_t(2 * i + 1)] = level(noise);
    }
    return track;
}

std::int64_t frameOf(float left) { return std::llround(std::ldexp(double(left), 23)); }

// Renders frames in blocks of 512 and answers them.
std::vector<float> renderDeck(DeckPlayer& deck, std::int64_t frames) {
    std::vector<float> out(std::size_t(2 * frames));
    for (std::int64_t at = 0; at < frames; at += 512) deck.render(out.data() + 2 * at, int(std::min<std::int64_t>(512, frames - at)));
    return out;
}

TEST(DeckLoop, OneBeatRepeatsSampleExactlyFromTheGridsBeat) {
    // 123 BPM: a beat is 23414.63 frames, not a whole number; the first beat at 0.3172 s.
    const double bpm = 123, firstBeat = 0.3172 * kRate, perBeat = 60.0 * kRate / bpm;
    auto track = numberedTrack(20 * kRate);
    auto deck = std::make_unique<DeckPlayer>();
    deck->install(track.get());
    deck->setGrid(bpm, firstBeat);
    deck->seek(5 * kRate + 1234);
    deck->play();
    renderDeck(*deck, 4000);
    const std::int64_t at = deck->position();
    deck->toggleLoop(1);
    ASSERT_TRUE(deck->loopActive());

    // The loop starts on a beat of the grid, the one the position is in, and lasts a beat rounded to a frame.
    const std::int64_t start = deck->loopStart(), length = deck->loopEnd() - deck->loopStart();
    const double beat = std::round((double(start) - firstBeat) / perBeat);
    EXPECT_LE(std::abs(double(start) - (firstBeat + beat * perBeat)), 0.5);
    EXPECT_LE(start, at);
    EXPECT_LT(at, start + length);
    EXPECT_LE(std::abs(double(length) - perBeat), 1.0);

    // Read on to the loop's end, then from its start again, every frame once per repeat.
    const std::vector<float> out = renderDeck(*deck, 5 * length);
    const std::int64_t toEnd = start + length - at;
    for (std::int64_t i = 0; i < 5 * length; ++i) {
        const std::int64_t expected = i < toEnd ? at + i : start + (i - toEnd) % length;
        ASSERT_EQ(frameOf(out[std::size_t(2 * i)]), expected) << "output frame " << i;
    }
    // Consecutive repeats are equal to the last bit, on both channels.
    for (int repeat = 0; repeat + 1 < 4; ++repeat) {
        const auto first = out.begin() + 2 * (toEnd + repeat * length);
        EXPECT_TRUE(std::equal(first, first + 2 * length, first + 2 * length)) << "repeat " << repeat;
    }

    // Toggled off, the deck plays on past the loop's end.
    deck->toggleLoop(1);
    const std::vector<float> on = renderDeck(*deck, 2 * length);
    EXPECT_FALSE(deck->loopActive());
    EXPECT_EQ(frameOf(on[std::size_t(2 * (2 * length - 1))]), deck->position() - 1);
    EXPECT_GT(deck->position(), start + length);
}

TEST(DeckLoop, BeforeTheFirstBeatTheLoopWaitsForItAndWithoutAGridThereIsNone) {
    auto track = numberedTrack(10 * kRate);
    DeckPlayer deck;
    deck.install(track.get());
    deck.toggleLoop(4);
    EXPECT_FALSE(deck.loopActive()) << "no beat grid";
    deck.setGrid(120, 30000);
    deck.toggleLoop(4);
    ASSERT_TRUE(deck.loopActive());
    EXPECT_EQ(deck.loopStart(), 6000) << "the grid's beat at or after the start (30000 - 24000)";
    EXPECT_EQ(deck.loopEnd(), 6000 + 4 * 24000);
    // A new length keeps the start; a shorter one that leaves the position behind takes it back in.
    deck.seek(50000);
    deck.setLoopBeats(1);
    EXPECT_EQ(deck.loopStart(), 6000);
    EXPECT_EQ(deck.loopEnd(), 30000);
}

TEST(DeckLoop, AStretchedDeckStaysInItsLoopAndKeepsSounding) {
    auto track = std::make_unique<AudioBuffer>();
    const std::vector<float> tone = toneSamples({{440, 0.5}}, 10);
    track->frames = std::int64_t(tone.size() / 2);
    track->samples = std::make_unique<float[]>(tone.size());
    std::copy(tone.begin(), tone.end(), track->samples.get());
    DeckPlayer deck;
    deck.install(track.get());
    deck.setGrid(120, 0);
    deck.setTempo(1.08);
    deck.seek(3 * kRate + 100);
    deck.play();
    deck.toggleLoop(2);
    ASSERT_EQ(deck.loopStart(), 3 * kRate);
    for (int block = 0; block < 6 * kRate / 512; ++block) {
        std::vector<float> out(2 * 512);
        deck.render(out.data(), 512);
        ASSERT_GE(deck.position(), 3 * kRate) << "block " << block;
        ASSERT_LT(deck.position(), 4 * kRate) << "block " << block;
        if (block > 0) {
            ASSERT_NEAR(rmsDb(out, 0, 512), sineDb(0.5), 1.0) << "block " << block;
        }
    }
}

// A click track: at every beat from the first a 3 kHz burst that dies away over 30 ms, like a drum's hit (a
// time stretcher may drop a click much shorter than its sequences).
std::vector<float> clickSamples(double bpm, double firstBeatSeconds, double seconds) {
    const std::size_t frames = std::size_t(seconds * kRate);
    std::vector<float> samples(2 * frames, 0.0f);
    const int burst = kRate * 30 / 1000;
    for (double beat = firstBeatSeconds * kRate; beat < double(frames); beat += 60.0 * kRate / bpm) {
        const std::size_t from = std::size_t(std::llround(beat));
        for (int i = 0; i < burst && from + std::size_t(i) < frames; ++i)
            samples[2 * (from + std::size_t(i))] = samples[2 * (from + std::size_t(i)) + 1] =
                float(0.5 * std::exp(-double(i) / (0.006 * kRate)) * std::sin(kTau * 3000.0 * i / kRate));
    }
    return samples;
}

std::string clickTrack(EngineRig& rig, double bpm, double firstBeatSeconds, double seconds, const std::string& name) {
    const std::string path = rig.folder.file(name);
    writeWav(path, clickSamples(bpm, firstBeatSeconds, seconds));
    return path;
}

// Loads a click track with its grid onto the deck.
void loadClicks(EngineRig& rig, int deck, double bpm, double firstBeatSeconds, double seconds) {
    ASSERT_EQ(rig.engine->loadTrack(deck, clickTrack(rig, bpm, firstBeatSeconds, seconds,
                                                     "clicks" + std::to_string(deck) + ".wav").c_str()),
              KDJ_LOAD_STARTED);
    rig.command(KDJ_TRACK_TEMPO, deck, 0, bpm);
    rig.command(KDJ_TRACK_FIRST_BEAT, deck, 0, firstBeatSeconds);
    ASSERT_EQ(rig.loaded(deck), KDJ_TRACK_LOADED);
}

TEST(EngineLoop, LengthsChoiceAndTheLoopThroughTheControlSide) {
    EngineRig rig;
    double beats[8] = {};
    ASSERT_EQ(rig.engine->loopBeats(0, beats, 8), 5);
    EXPECT_EQ(std::vector<double>(beats, beats + 5), (std::vector<double>{1, 2, 4, 8, 16}));
    EXPECT_EQ(rig.engine->loopBeats(1, beats, 2), 5) << "fills what fits, answers all";
    EXPECT_EQ(rig.engine->loopBeats(2, beats, 8), 0);
    KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.decks[0].hasFeatures, 1);
    EXPECT_EQ(s.decks[0].selectedLoopIndex, 2) << "four beats at start";
    EXPECT_EQ(s.decks[0].loopActive, 0);
    EXPECT_EQ(s.decks[0].bpm, 0);
    for (int refused : {-1, 5}) EXPECT_EQ(rig.command(KDJ_LOOP_LENGTH, 0, refused), KDJ_REFUSED);
    EXPECT_EQ(rig.command(KDJ_LOOP_LENGTH, 2, 0), KDJ_REFUSED);

    // 120 BPM, first beat at 0.25 s: beats every 24000 frames from 12000.
    loadClicks(rig, 0, 120, 0.25, 20);
    rig.render(512);
    EXPECT_EQ(rig.snapshot().decks[0].bpm, 120);
    rig.command(KDJ_LOOP_LENGTH, 0, 1);
    rig.engine->seek(0, 100000);
    rig.command(KDJ_PLAY, 0);
    rig.render(512);
    rig.command(KDJ_TOGGLE_LOOP, 0);
    std::int64_t lowest = 1 << 30, highest = 0;
    for (int block = 0; block < 300; ++block) {
        rig.render(512);
        const std::int64_t at = rig.snapshot().decks[0].positionFrames;
        lowest = std::min(lowest, at);
        highest = std::max(highest, at);
    }
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].selectedLoopIndex, 1);
    EXPECT_EQ(s.decks[0].loopActive, 1);
    EXPECT_EQ(s.decks[0].state, kPlaying);
    // Two beats from the beat that held frame 100512: 84000 to 132000.
    EXPECT_GE(lowest, 84000);
    EXPECT_LT(highest, 132000);
    EXPECT_GT(highest - lowest, 47000);

    // Off while playing: the deck plays on out of it.
    rig.command(KDJ_TOGGLE_LOOP, 0);
    rig.render(kRate);
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].loopActive, 0);
    EXPECT_GT(s.decks[0].positionFrames, 132000);

    // A new load brings no grid until its tempo comes, and drops the loop.
    rig.command(KDJ_TOGGLE_LOOP, 0);
    rig.command(KDJ_PAUSE, 0);
    rig.render(4800);
    ASSERT_EQ(rig.load(0, rig.tone({{440, 0.2}}, 2)), KDJ_TRACK_LOADED);
    rig.render(512);
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].loopActive, 0);
    EXPECT_EQ(s.decks[0].bpm, 0);
    rig.command(KDJ_TOGGLE_LOOP, 0);
    rig.render(512);
    EXPECT_EQ(rig.snapshot().decks[0].loopActive, 0) << "no grid, no loop";
    EXPECT_EQ(rig.command(KDJ_TRACK_FIRST_BEAT, 0, 0, -0.1), KDJ_REFUSED);
}

// Zero crossings upwards per second of the left channel over frames [from, to).
double frequencyOf(const std::vector<float>& frames, std::size_t from, std::size_t to) {
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (frames[2 * (i - 1)] < 0 && frames[2 * i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    return crossings > 1 ? double(crossings - 1) * kRate / double(last - first) : 0;
}

struct TempoCase {
    double tempo;
    double bpm;
    int trend;
};

class EngineTempo : public ::testing::TestWithParam<TempoCase> {};

// 9 s of 1 kHz, then 1 s of 1.5 kHz; the tempo factor stretches both, the pitch stays.
TEST_P(EngineTempo, StretchesTheTimeAndKeepsThePitch) {
    const TempoCase c = GetParam();
    EngineRig rig;
    std::vector<float> samples = toneSamples({{1000, 0.5}}, 9);
    const std::vector<float> tail = toneSamples({{1500, 0.5}}, 1);
    samples.insert(samples.end(), tail.begin(), tail.end());
    const std::string path = rig.folder.file("tones.wav");
    writeWav(path, samples);
    ASSERT_EQ(rig.load(0, path), KDJ_TRACK_LOADED);
    rig.unityPath();
    rig.command(KDJ_TRACK_TEMPO, 0, 0, 120);
    EXPECT_EQ(rig.command(KDJ_TEMPO, 0, 0, c.tempo), 0);
    rig.command(KDJ_PLAY, 0);
    std::vector<float> out;
    std::int64_t playedFrames = 0;
    for (int block = 0; block < 12 * kRate / 512; ++block) {
        const std::vector<float> part = rig.render(512);
        out.insert(out.end(), part.begin(), part.end());
        const KdjSnapshot s = rig.snapshot();
        if (block == 0) {
            EXPECT_DOUBLE_EQ(s.decks[0].bpm, c.bpm);
            EXPECT_EQ(s.decks[0].trend, c.trend);
        }
        if (s.decks[0].state != kPlaying) break;
        playedFrames += 512;
    }
    // 10 s at the factor, to the block.
    const double expected = 10.0 * kRate / c.tempo;
    EXPECT_NEAR(double(playedFrames), expected, 512);

    // The pitch within 1 % of the track's on both tones.
    const std::size_t change = std::size_t(9.0 * kRate / c.tempo);
    EXPECT_NEAR(frequencyOf(out, kRate / 2, change - kRate / 10), 1000, 10);
    EXPECT_NEAR(frequencyOf(out, change + kRate / 20, std::size_t(expected) - kRate / 20), 1500, 15);
    // The second tone starts where 9 s of the track end at the factor (within 10 ms), and the sound has no
    // gap: every 10 ms until the end holds the sine's level within 1 dB.
    std::size_t heardChange = 0;
    for (std::size_t at = change - kRate / 10; at < change + kRate / 10 && heardChange == 0; at += 48)
        if (toneDb(out, at, at + 480, 1500) > toneDb(out, at, at + 480, 1000)) heardChange = at + 240;
    EXPECT_NEAR(double(heardChange), double(change), 0.010 * kRate);
    for (std::size_t at = kRate / 10; at + 480 < std::size_t(expected) - kRate / 20; at += 480)
        ASSERT_NEAR(rmsDb(out, at, at + 480), sineDb(0.5), 1.0) << "at frame " << at;
}

INSTANTIATE_TEST_SUITE_P(Factors, EngineTempo,
                         ::testing::Values(TempoCase{1.08, 129.6, kRising}, TempoCase{0.92, 110.4, kFalling},
                                           TempoCase{1.0, 120, kSteady}),
                         [](const ::testing::TestParamInfo<TempoCase>& info) {
                             return "Tempo" + std::to_string(std::lround(info.param.tempo * 100));
                         });

TEST(EngineTempo, RefusesFactorsOutsideItsRange) {
    EngineRig rig;
    for (double refused : {0.49, 2.01, 0.0, -1.0, std::nan("")})
        EXPECT_EQ(rig.command(KDJ_TEMPO, 0, 0, refused), KDJ_REFUSED) << refused;
    EXPECT_EQ(rig.command(KDJ_TEMPO, 2, 0, 1.0), KDJ_REFUSED);
    for (double taken : {0.5, 2.0}) EXPECT_EQ(rig.command(KDJ_TEMPO, 1, 0, taken), 0) << taken;
}

// Where the clicks start in one channel: the first sample above a fifth of their level, 100 ms apart at least.
std::vector<double> clickOnsets(const std::vector<float>& frames, std::size_t from) {
    std::vector<double> onsets;
    for (std::size_t i = from; i < frames.size() / 2; ++i)
        if (std::abs(frames[2 * i]) > 0.1f && (onsets.empty() || double(i) - onsets.back() > 0.1 * kRate))
            onsets.push_back(double(i));
    return onsets;
}

TEST(EngineSync, TheFollowerStaysOnTheOtherDecksBeatsFor60Seconds) {
    EngineRig rig;
    // Deck A at 128 BPM, deck B at 120 BPM, their first beats apart.
    loadClicks(rig, 0, 128, 0.1, 75);
    loadClicks(rig, 1, 120, 0.37, 80);
    // Deck A alone in the master, deck B alone in the headphones.
    rig.command(KDJ_CROSSFADER, -1, 0, 0.5);
    rig.command(KDJ_MASTER_FADER, -1, 0, 1);
    rig.command(KDJ_VOLUME, 1, 0, 0);
    rig.command(KDJ_CUE, 1, 1);
    rig.command(KDJ_CUE_MIX, -1, 0, 0);
    rig.command(KDJ_PLAY, 0);
    rig.command(KDJ_PLAY, 1);
    rig.render(kRate);
    rig.command(KDJ_SYNC, 1, 1);

    const double aFirst = 0.1 * kRate, bFirst = 0.37 * kRate;
    const auto beats = [](std::int64_t position, double first, double bpm) { return (double(position) - first) * bpm / (60.0 * kRate); };
    std::vector<float> master, cue;
    double widest = 0;
    for (int block = 0; block < 60 * kRate / 512; ++block) {
        // Halfway the leading deck slows down: the follower goes with it.
        if (block == 30 * kRate / 512) rig.command(KDJ_TEMPO, 0, 0, 0.97);
        std::vector<float> m(2 * 512), c(2 * 512);
        rig.engine->render(m.data(), c.data(), 512);
        master.insert(master.end(), m.begin(), m.end());
        cue.insert(cue.end(), c.begin(), c.end());
        const KdjSnapshot s = rig.snapshot();
        ASSERT_EQ(s.decks[1].synced, 1);
        double apart = beats(s.decks[0].positionFrames, aFirst, 128) - beats(s.decks[1].positionFrames, bFirst, 120);
        apart -= std::round(apart);
        widest = std::max(widest, std::abs(apart) * 60000.0 / s.decks[0].bpm);
    }
    EXPECT_LT(widest, 5.0) << "ms between the decks' beats, from their positions";
    KdjSnapshot s = rig.snapshot();
    EXPECT_DOUBLE_EQ(s.decks[0].bpm, 128 * 0.97);
    EXPECT_NEAR(s.decks[1].bpm, 128 * 0.97, 1e-9);
    EXPECT_EQ(s.decks[1].trend, kRising);
    EXPECT_EQ(s.decks[0].synced, 0);

    // As heard: every click of deck A in the master has deck B's in the headphones within 5 ms (the limiter
    // delays the master by 47 frames).
    const std::vector<double> a = clickOnsets(master, std::size_t(kRate / 10)), b = clickOnsets(cue, 0);
    ASSERT_GT(a.size(), 100u);
    double heardWidest = 0;
    for (double onset : a) {
        if (onset > double(master.size() / 2) - 0.1 * kRate) break;
        const double heard = onset - 47;
        const auto next = std::lower_bound(b.begin(), b.end(), heard);
        double nearest = 1e9;
        if (next != b.end()) nearest = std::min(nearest, std::abs(*next - heard));
        if (next != b.begin()) nearest = std::min(nearest, std::abs(*(next - 1) - heard));
        heardWidest = std::max(heardWidest, nearest);
    }
    EXPECT_LT(heardWidest * 1000.0 / kRate, 5.0) << "ms between the heard clicks";

    // The follower's own tempo lets go of sync.
    rig.command(KDJ_TEMPO, 1, 0, 1.0);
    rig.render(512);
    s = rig.snapshot();
    EXPECT_EQ(s.decks[1].synced, 0);
    EXPECT_EQ(s.decks[1].bpm, 120);
}

TEST(EngineSync, NeedsBothDecksBeatGridsAndOneFollowsAtATime) {
    EngineRig rig;
    loadClicks(rig, 0, 128, 0.1, 5);
    ASSERT_EQ(rig.load(1, rig.tone({{440, 0.2}}, 5)), KDJ_TRACK_LOADED);
    rig.command(KDJ_SYNC, 1, 1);
    rig.render(512);
    EXPECT_EQ(rig.snapshot().decks[1].synced, 0) << "deck B has no tempo";
    rig.command(KDJ_TRACK_TEMPO, 1, 0, 100);
    rig.command(KDJ_SYNC, 1, 1);
    rig.render(512);
    KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.decks[1].synced, 1);
    EXPECT_DOUBLE_EQ(s.decks[1].bpm, 128) << "a stopped deck takes the tempo too";
    rig.command(KDJ_SYNC, 0, 1);
    rig.render(512);
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].synced, 1);
    EXPECT_EQ(s.decks[1].synced, 0) << "the deck that syncs last follows";
    rig.command(KDJ_SYNC, 0, 0);
    rig.render(512);
    EXPECT_EQ(rig.snapshot().decks[0].synced, 0);
}

}  // namespace
}  // namespace kivo_engine_test

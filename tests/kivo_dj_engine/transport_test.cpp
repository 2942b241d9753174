// Decks, cue, scratch, jingles, voice and panic through the control side and the offline render.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine_rig.h"

namespace kivo_engine_test {
namespace {

// Deck states as the plain ints the snapshot carries: a deck without a track reads kEmpty, and a
// loaded one that isn't running reads kStopped.
constexpr int kStopped = 2, kPlaying = 3, kEmpty = 0;

TEST(EngineTransport, PlayPauseSeekAndTheTrackEnd) {
    EngineRig rig;
    EXPECT_EQ(rig.snapshot().decks[0].state, kEmpty);
    // One second of tone, so the deck's length must come out as exactly kRate frames. The first
    // load also takes the track generation to 1.
    EXPECT_EQ(rig.load(0, rig.tone({{440, 0.2}}, 1)), KDJ_TRACK_LOADED);
    KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.decks[0].state, kStopped);
    EXPECT_EQ(s.decks[0].lengthFrames, kRate);
    EXPECT_EQ(s.decks[0].trackGeneration, 1);

    rig.command(KDJ_PLAY, 0);
    rig.render(4800);
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].state, kPlaying);
    EXPECT_EQ(s.decks[0].positionFrames, 4800);
    EXPECT_EQ(s.decks[0].onAir, 1);
    EXPECT_EQ(s.decks[1].onAir, 0);

    // The seek lands on a running deck and doesn't stop it: 24000 plus the 480 frames rendered
    // next gives 24480.
    rig.engine->seek(0, 24000);
    rig.render(480);
    EXPECT_EQ(rig.snapshot().decks[0].positionFrames, 24480);

    rig.command(KDJ_PAUSE, 0);
    rig.render(480);  // the fade-down ramp ends within it
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].state, kStopped);
    // Measured one block after the pause, since the block before it still holds the ramp. The
    // first 64 frames are skipped as well.
    const auto silent = rig.render(480);
    EXPECT_LT(rmsDb(silent, 64, 480), -90) << "only the filters' tails";

    // Play resumes past frame 24480, so kRate more frames surely run over the end. The position
    // must stop at the track's length and not count on.
    rig.command(KDJ_PLAY, 0);
    rig.render(kRate);
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].state, kStopped) << "the track's end stops the deck";
    EXPECT_EQ(s.decks[0].positionFrames, kRate);
}

TEST(EngineTransport, CueHeldOnAStoppedDeckPlaysAndGoesBackOnRelease) {
    EngineRig rig;
    rig.load(0, rig.tone({{440, 0.2}}, 2));
    rig.engine->seek(0, 12000);
    // A short render after the seek puts the deck at 12000 before cue goes down; the cue point is
    // expected at that frame.
    rig.render(64);
    rig.command(KDJ_CUE_DOWN, 0);
    rig.render(4800);
    KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.decks[0].state, kPlaying);
    EXPECT_EQ(s.decks[0].cuePointFrames, 12000);
    // Cue up answers 1 here because the release ends a held cue and sends the deck back. The
    // second half of the test expects 0.
    EXPECT_EQ(rig.command(KDJ_CUE_UP, 0), 1);
    rig.render(64);
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].state, kStopped);
    EXPECT_EQ(s.decks[0].positionFrames, 12000);

    // On a playing deck cue goes back to the cue point and stops; the release returns nothing.
    rig.command(KDJ_PLAY, 0);
    // Takes the deck from 12000 to about 21600, so finding it at 12000 afterwards proves a jump
    // back and not a deck that never moved.
    rig.render(9600);
    rig.command(KDJ_CUE_DOWN, 0);
    rig.render(64);
    EXPECT_EQ(rig.command(KDJ_CUE_UP, 0), 0);
    rig.render(64);
    s = rig.snapshot();
    EXPECT_EQ(s.decks[0].state, kStopped);
    EXPECT_EQ(s.decks[0].positionFrames, 12000);
}

TEST(EngineTransport, ScratchFollowsTheRateWithSmoothInterpolation) {
    EngineRig rig;
    rig.command(KDJ_CROSSFADER, -1, 0, 0);
    // Master at 1 and the crossfader at deck 0's end keep the tone at its own amplitude of 0.5 in
    // the output. The step limit below is computed from that amplitude.
    rig.command(KDJ_MASTER_FADER, -1, 0, 1);
    rig.load(0, rig.tone({{200, 0.5}}, 4));
    // Starts one second into a four-second track, which leaves room to move both forwards and
    // backwards without meeting an end.
    rig.engine->seek(0, kRate);
    rig.command(KDJ_JOG_MODE, 0, 1);
    rig.command(KDJ_SCRATCH_BEGIN, 0);
    rig.command(KDJ_SCRATCH_RATE, 0, 0, 0.5);
    rig.render(kRate / 2);  // the platter reaches the rate
    // Taken only after the platter has settled. From here half a second at rate 0.5 covers a
    // quarter of a second of track, kRate / 4 frames; the 30 frames allow for what is left of the
    // approach.
    const std::int64_t before = rig.snapshot().decks[0].positionFrames;
    const auto out = rig.render(kRate / 2);
    const std::int64_t moved = rig.snapshot().decks[0].positionFrames - before;
    EXPECT_NEAR(double(moved), kRate / 4, 30);
    // Half speed: the 200 Hz tone sounds at 100 Hz, without steps between frames.
    double largestStep = 0;
    // The output is interleaved stereo, so 2 * i and 2 * i - 2 are neighbouring frames of the left
    // channel.
    for (std::size_t i = 1; i < out.size() / 2; ++i)
        largestStep = std::max(largestStep, double(std::abs(out[2 * i] - out[2 * i - 2])));
    // A sine's steepest step per frame is amplitude * tau * frequency / rate: 0.5 * 6.283 * 100 /
    // 48000, about 0.0065, plus 5 %. Repeating each source frame instead of interpolating would
    // step as the 200 Hz tone does, about 0.013, and fail.
    EXPECT_LT(largestStep, 0.5 * kTau * 100 / kRate * 1.05);

    rig.command(KDJ_SCRATCH_RATE, 0, 0, -1);
    rig.render(kRate / 2);
    EXPECT_LT(rig.snapshot().decks[0].positionFrames, before + moved) << "a backward rate plays backwards";
    rig.command(KDJ_SCRATCH_END, 0);
    rig.render(kRate / 2);
    // Read half a second after the release, when the deck is back at normal speed; from then on
    // 4800 rendered frames must move it by 4800, give or take 2.
    const std::int64_t released = rig.snapshot().decks[0].positionFrames;
    rig.render(4800);
    EXPECT_NEAR(double(rig.snapshot().decks[0].positionFrames - released), 4800, 2) << "the release plays on";
}

TEST(EngineLoading, BadFilesAreOutcomesAndKeepTheDeck) {
    EngineRig rig;
    const std::string good = rig.tone({{440, 0.2}}, 1);
    // An assertion that ends the test, because the rows below check that a failed load leaves this
    // track in place.
    ASSERT_EQ(rig.load(0, good), KDJ_TRACK_LOADED);

    const std::string empty = rig.folder.file("empty.mp3");
    std::ofstream(empty).close();
    const std::string renamed = rig.folder.file("notes.flac");
    std::ofstream(renamed) << "these are words, not sound\n";
    // A WAV cut short: what is there plays.
    const std::string truncated = rig.folder.file("cut.wav");
    {
        const std::string whole = rig.tone({{440, 0.2}}, 1, "whole.wav");
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Only the second half of the bytes is lost, so the file's start with its format stays
        // whole and about half a second of sound remains.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    struct Row {
        std::string path;
        int status;
    };
    // The truncated file comes last because it is the row that loads: it replaces the good track,
    // and the length check after the loop reads it.
    const Row rows[] = {{empty, KDJ_TRACK_UNREADABLE}, {renamed, KDJ_TRACK_UNSUPPORTED},
                        {rig.folder.file("missing.wav"), KDJ_TRACK_UNREADABLE}, {truncated, KDJ_TRACK_LOADED}};
    for (const Row& row : rows) {
        // Read anew for each row, so the generation is compared with its value just before that
        // load: one more after a success, unchanged after a failure.
        const std::int64_t generation = rig.snapshot().decks[0].trackGeneration;
        EXPECT_EQ(rig.load(0, row.path), row.status) << row.path;
        const KdjSnapshot s = rig.snapshot();
        EXPECT_EQ(s.decks[0].state, kStopped) << row.path;
        EXPECT_EQ(s.decks[0].trackGeneration, generation + (row.status == KDJ_TRACK_LOADED ? 1 : 0)) << row.path;
    }
    EXPECT_NEAR(double(rig.snapshot().decks[0].lengthFrames), kRate / 2, 64);

    // A playing or loading deck is busy.
    rig.command(KDJ_PLAY, 0);
    // Tried twice: right after the play command, before a block has been rendered, and again once
    // the deck runs. Both must answer busy.
    EXPECT_EQ(rig.engine->loadTrack(0, good.c_str()), KDJ_LOAD_BUSY);
    rig.render(256);
    EXPECT_EQ(rig.engine->loadTrack(0, good.c_str()), KDJ_LOAD_BUSY);
    // A long file, so its decoding still runs when the second load comes.
    const std::string longer = rig.tone({{440, 0.5}}, 30, "longer.wav");
    EXPECT_EQ(rig.engine->loadTrack(1, longer.c_str()), KDJ_LOAD_STARTED);
    EXPECT_EQ(rig.engine->loadTrack(1, good.c_str()), KDJ_LOAD_BUSY);
    // An index with no deck behind it is refused, which is a different answer from busy. Commands
    // refuse a bad deck or value in the same way.
    EXPECT_EQ(rig.engine->loadTrack(2, good.c_str()), KDJ_LOAD_REFUSED);
    EXPECT_EQ(rig.command(KDJ_PLAY, 7), KDJ_REFUSED);
    EXPECT_EQ(rig.command(KDJ_VOLUME, 0, 0, 1.5), KDJ_REFUSED);
    // NaN compares false with both ends of a range, so a check that only rejects values below or
    // above the limits would let it through.
    EXPECT_EQ(rig.command(KDJ_VOLUME, 0, 0, std::nan("")), KDJ_REFUSED);
}

// The limit is in frames and includes its own value: three seconds fail against 2 * kRate but load
// against 3 * kRate.
TEST(EngineLoading, ALongFileIsTooLong) {
    TempFolder folder;
    const std::string path = folder.file("long.wav");
    writeWav(path, toneSamples({{440, 0.1}}, 3));
    EXPECT_EQ(kivo_engine::decodeAudioFile(path.c_str(), 2 * kRate).status, kivo_engine::DecodeStatus::tooLong);
    const auto whole = kivo_engine::decodeAudioFile(path.c_str(), 3 * kRate);
    ASSERT_EQ(whole.status, kivo_engine::DecodeStatus::loaded);
    EXPECT_EQ(whole.audio->frames, 3 * kRate);
}

TEST(EngineLoading, OtherRatesAndMonoBecome48kHzStereo) {
    TempFolder folder;
    const std::string path = folder.file("mono44.wav");
    std::vector<float> mono(44100);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = float(0.5 * std::sin(kTau * 1000 * double(i) / 44100));
    writeWav(path, mono, 1, 44100);
    const auto decoded = kivo_engine::decodeAudioFile(path.c_str(), 10 * kRate);
    ASSERT_EQ(decoded.status, kivo_engine::DecodeStatus::loaded);
    // 44100 frames at 44.1 kHz last one second, so about kRate frames come out; 64 frames of slack
    // cover the resampler's edges.
    EXPECT_NEAR(double(decoded.audio->frames), kRate, 64);
    std::vector<float> stereo(decoded.audio->samples.get(), decoded.audio->samples.get() + 2 * decoded.audio->frames);
    // The window leaves out a tenth of a second at each end. Both channels must carry the mono
    // signal at its full 0.5, not shared between them.
    EXPECT_NEAR(rmsDb(stereo, 4800, 43200, 0), sineDb(0.5), 0.05);
    EXPECT_NEAR(rmsDb(stereo, 4800, 43200, 1), sineDb(0.5), 0.05);
}

TEST(EngineJingles, TriggerARangeAtTheFaderLevelAndStop) {
    EngineRig rig;
    rig.command(KDJ_MASTER_FADER, -1, 0, 1);
    const std::string horn = rig.tone({{880, 0.5}}, 1, "horn.wav");
    std::int64_t frames = 0;
    // Loading returns 0 on success and fills in the frame count; the missing file below returns 1.
    EXPECT_EQ(rig.engine->loadJingle("horn", horn.c_str(), &frames), 0);
    EXPECT_EQ(frames, kRate);
    EXPECT_EQ(rig.engine->loadJingle("bad", rig.folder.file("none.wav").c_str(), &frames), 1);

    rig.command(KDJ_JINGLE_FADER, -1, 0, 0.5);
    rig.engine->jingle(KDJ_JINGLE_TRIGGER, "horn", 0, 24000);
    const auto out = rig.render(12000);
    EXPECT_STREQ(rig.snapshot().jinglesPlaying, "horn\n");
    // Fader 0.5 gives a gain of 0.25, its square, so the tone's 0.5 is expected at 0.125.
    EXPECT_NEAR(rmsDb(out, 2400, 12000), sineDb(0.5 * 0.25), 0.05);
    // 12000 + 12048 frames run 48 past the 24000-frame range, enough for the jingle to leave the
    // playing list.
    rig.render(12048);
    EXPECT_STREQ(rig.snapshot().jinglesPlaying, "") << "the range ended";

    rig.engine->jingle(KDJ_JINGLE_TRIGGER, "horn", -1, -1);
    rig.render(480);
    EXPECT_STREQ(rig.snapshot().jinglesPlaying, "horn\n");
    rig.engine->jingle(KDJ_JINGLE_STOP, "horn", -1, -1);
    rig.render(480);
    EXPECT_STREQ(rig.snapshot().jinglesPlaying, "");
    rig.engine->jingle(KDJ_JINGLE_UNLOAD, "horn", -1, -1);
    // Once unloaded, the name no longer starts anything, so the list must stay empty.
    rig.engine->jingle(KDJ_JINGLE_TRIGGER, "horn", -1, -1);
    rig.render(480);
    EXPECT_STREQ(rig.snapshot().jinglesPlaying, "");
}

TEST(EngineVoice, TheLiveVoiceIsMixedWhileActive) {
    EngineRig rig;
    rig.command(KDJ_MASTER_FADER, -1, 0, 1);
    std::vector<float> voice(4800, 0.25f);
    rig.engine->pushVoice(voice.data(), int(voice.size()));
    auto out = rig.render(4800);
    // An exact comparison with zero works because no deck or jingle sounds in this test.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; })) << "inactive: dropped";
    rig.command(KDJ_LIVE_VOICE_ACTIVE, -1, 1);
    // Pushed a second time because the first samples were dropped and not kept for later.
    rig.engine->pushVoice(voice.data(), int(voice.size()));
    out = rig.render(4800);
    // Checks one frame late in the block, in both channels: the mono voice reaches left and right
    // at its own value.
    EXPECT_FLOAT_EQ(out[2 * 4000], 0.25f);
    EXPECT_FLOAT_EQ(out[2 * 4000 + 1], 0.25f);
}

TEST(EnginePanic, FadesToSilenceStopsEverythingAndATapGivesSoundBack) {
    EngineRig rig;
    rig.playTone(0, {{440, 0.3}}, 5);
    rig.render(4800);
    rig.command(KDJ_PANIC_TAP);
    // A tenth of a second after the tap the fade is still running, phase 1. The next 1.5 seconds
    // outlast it and lead to phase 2, silent.
    rig.render(4800);
    EXPECT_EQ(rig.snapshot().panicPhase, 1);
    rig.render(int(1.5 * kRate));
    KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.panicPhase, 2);
    EXPECT_EQ(s.decks[0].state, kStopped);
    rig.command(KDJ_PLAY, 0);
    rig.render(480);
    EXPECT_EQ(rig.snapshot().decks[0].state, kStopped) << "silent admits no sound";
    // The second tap leaves the silent phase. Play is sent again afterwards, and this time the
    // deck has to start.
    rig.command(KDJ_PANIC_TAP);
    rig.render(480);
    rig.command(KDJ_PLAY, 0);
    rig.render(480);
    s = rig.snapshot();
    EXPECT_EQ(s.panicPhase, 0);
    EXPECT_EQ(s.decks[0].state, kPlaying);
}

}  // namespace
}  // namespace kivo_engine_test

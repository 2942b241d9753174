// The engine through the private PulseAudio server: what reaches the null sink's monitor.

#include <gtest/gtest.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>

#include "pulse_rig.h"

namespace kivo_engine_test {
namespace {

// The default input (the null sink's monitor), recorded into memory from its callback.
class MonitorCapture {
public:
    // A capture of 1 second holds 48000 stereo frames, so 96000 floats, all zero until the
    // callback fills them. The buffer gets its full size here because the callback must never
    // allocate. samples_ is sized from frames_, which therefore has to stay declared before it.
    explicit MonitorCapture(double seconds) : frames_(std::size_t(seconds * kRate)), samples_(2 * frames_) {
        Pa_Initialize();
        PaStreamParameters in{};
        in.device = Pa_GetDefaultInputDevice();
        in.channelCount = 2;
        in.sampleFormat = paFloat32;
        in.suggestedLatency = 0.05;
        // With no input device or a failed open, nothing is started, and open() is how a test
        // finds out. take() returns only once the callback has counted every frame, so it needs a
        // running stream.
        if (in.device != paNoDevice &&
            Pa_OpenStream(&stream_, &in, nullptr, kRate, 512, paClipOff, &MonitorCapture::callback, this) == paNoError)
            Pa_StartStream(stream_);
    }
    ~MonitorCapture() {
        // The stream is closed before PortAudio is terminated and before the members go, since the
        // callback writes to them through its self pointer. PortAudio counts initialisations, so
        // this pair can nest with another user in the process.
        if (stream_) Pa_CloseStream(stream_);
        Pa_Terminate();
    }
    bool open() const { return stream_ != nullptr; }
    // Waits until the capture is full, then gives it.
    std::vector<float> take() {
        while (filled_.load() < frames_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The stream is stopped before the samples are copied out, so no callback can overlap the
        // copy.
        Pa_StopStream(stream_);
        return samples_;
    }

private:
    // Runs on PortAudio's own thread. It shares only filled_ and samples_ with the test: it writes
    // the samples first and publishes the new count after, so a full count seen by take() means
    // the samples are there too.
    static int callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* self) {
        auto* me = static_cast<MonitorCapture*>(self);
        const std::size_t at = me->filled_.load();
        // The last block is cut to the room left. With 48000 frames wanted in blocks of 512, 93
        // blocks give 47616 and the next adds only 384.
        const std::size_t n = std::min<std::size_t>(frames, me->frames_ - at);
        // A block without input still counts as time passed; its frames stay at zero.
        if (input) std::copy_n(static_cast<const float*>(input), 2 * n, me->samples_.begin() + std::ptrdiff_t(2 * at));
        me->filled_.store(at + n);
        return at + n < me->frames_ ? paContinue : paComplete;
    }

    std::size_t frames_;
    std::vector<float> samples_;
    std::atomic<std::size_t> filled_{0};
    PaStream* stream_ = nullptr;
};


// Measures the absolute level at the monitor with the crossfader centred, then moves the
// crossfader to the far side and expects deck A to vanish.
TEST(PulseEngineOutput, ATrackIsHeardAtTheFadersLevelAndTheCrossfaderShutsItOut) {
    SKIP_WITHOUT_PULSE();
    EngineRig rig;
    ASSERT_EQ(rig.load(0, rig.tone({{1000, 0.5}}, 8)), KDJ_TRACK_LOADED);
    rig.command(KDJ_VOLUME, 0, 0, 0.8);
    rig.command(KDJ_CROSSFADER, -1, 0, 0.5);
    rig.command(KDJ_MASTER_FADER, -1, 0, 0.9);
    rig.command(KDJ_START_OUTPUT);
    ASSERT_EQ(rig.snapshot().outputOpen, 1);
    rig.command(KDJ_PLAY, 0);
    sleepMs(300);
    {
        MonitorCapture capture(1);
        ASSERT_TRUE(capture.open());
        const auto heard = capture.take();
        // The volume and master faders act as squares (0.8 gives 0.64, 0.9 gives 0.81), and the
        // centred crossfader gives cos 45°, about 0.707. The tone's 0.5 amplitude thus arrives as
        // about 0.183, an RMS level near -17.7 dB.
        const double expected = sineDb(0.5 * 0.64 * std::cos(kTau / 8) * 0.81);
        EXPECT_NEAR(medianOfBlocks(heard, [&](std::size_t from, std::size_t to) { return rmsDb(heard, from, to); }),
                    expected, 0.2);
    }
    rig.command(KDJ_CROSSFADER, -1, 0, 1);
    // What the sound server still held from before the move plays out first: on a loaded machine that is more
    // than the output's nominal latency, so the level is the median of the capture's blocks, as above.
    sleepMs(300);
    {
        MonitorCapture capture(1);
        const auto heard = capture.take();
        // The limit is 60 dB under the tone at full level, about -69 dB.
        EXPECT_LT(medianOfBlocks(heard, [&](std::size_t from, std::size_t to) { return rmsDb(heard, from, to); }),
                  sineDb(0.5) - 60);
    }
    const KdjSnapshot s = rig.snapshot();
    EXPECT_GT(s.callbacks, 0);
    EXPECT_GT(s.latencyMs, 0);
    EXPECT_EQ(s.deviceSampleRate, 48000);
    rig.command(KDJ_STOP_OUTPUT);
    EXPECT_EQ(rig.snapshot().outputOpen, 0);
}

// Plays a low and a high tone together and compares each with itself before and after the kill, so
// no absolute output level matters. The high tone holding within 0.5 dB shows that the drop is not
// a general loss of level.
TEST(PulseEngineOutput, ALowKillTakesTheBassDownAndLeavesTheTop) {
    SKIP_WITHOUT_PULSE();
    EngineRig rig;
    ASSERT_EQ(rig.load(0, rig.tone({{60, 0.3}, {5000, 0.3}}, 8)), KDJ_TRACK_LOADED);
    rig.command(KDJ_CROSSFADER, -1, 0, 0);
    rig.command(KDJ_START_OUTPUT);
    rig.command(KDJ_PLAY, 0);
    sleepMs(300);
    std::vector<float> before, after;
    {
        MonitorCapture capture(0.5);
        before = capture.take();
    }
    rig.command(KDJ_EQ_KILL, 0, 1);
    sleepMs(300);
    {
        MonitorCapture capture(0.5);
        after = capture.take();
    }
    auto at = [](const std::vector<float>& frames, double frequency) {
        return medianOfBlocks(frames, [&](std::size_t from, std::size_t to) { return toneDb(frames, from, to, frequency); });
    };
    EXPECT_LT(at(after, 60), at(before, 60) - 30);
    EXPECT_NEAR(at(after, 5000), at(before, 5000), 0.5);
}

TEST(PulseEngineOutput, TheSetRecordingIsWhatWasPlayed) {
    SKIP_WITHOUT_PULSE();
    EngineRig rig;
    // Noise after a silent second, so the two can be lined up by the onset.
    std::vector<float> track(2 * std::size_t(4 * kRate), 0.0f);
    std::uint32_t state = 12345;
    for (std::size_t i = kRate; i < std::size_t(4 * kRate); ++i) {
        state = state * 1664525u + 1013904223u;
        // The shift leaves 23 bits; centred and divided by 2^24 they give noise between -0.25 and
        // 0.25, equal in both channels.
        track[2 * i] = track[2 * i + 1] = float(int(state >> 9) - (1 << 22)) / float(1 << 24);
    }
    const std::string path = rig.folder.file("noise.wav");
    writeWav(path, track);
    ASSERT_EQ(rig.load(0, path), KDJ_TRACK_LOADED);
    rig.command(KDJ_CROSSFADER, -1, 0, 0);
    rig.command(KDJ_START_OUTPUT);
    ASSERT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Set"), 0);
    // Both the recording and the capture run before the deck plays, so each contains the onset.
    // The silent second uses up part of the 2.5, and the rest must cover the output's delay and
    // the half second compared below.
    MonitorCapture capture(2.5);
    rig.command(KDJ_PLAY, 0);
    const auto heard = capture.take();
    rig.command(KDJ_STOP_RECORDING);
    // The file is read only after the recorder reports idle, with a wait of about 3 seconds at
    // most.
    for (int i = 0; i < 300 && rig.snapshot().recordingState != 0; ++i) sleepMs(10);

    std::ifstream in(rig.folder.file("Set.wav"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 58u);
    std::vector<float> recorded((bytes.size() - 58) / 4);
    std::memcpy(recorded.data(), bytes.data() + 58, recorded.size() * 4);
    // The first frame whose left sample exceeds 0.01, or -1 if there is none.
    auto onset = [](const std::vector<float>& frames) {
        for (std::size_t i = 0; i < frames.size() / 2; ++i)
            if (std::abs(frames[2 * i]) > 0.01f) return std::int64_t(i);
        return std::int64_t(-1);
    };
    const std::int64_t heardAt = onset(heard), recordedAt = onset(recorded);
    ASSERT_GE(heardAt, 0);
    ASSERT_GE(recordedAt, 0);
    // The best normalised correlation of a second of sound near the onsets.
    double best = 0;
    const std::int64_t length = kRate / 2;
    // The threshold may be crossed a few frames apart in the two signals, so 65 alignments are
    // tried, each over 24000 frames.
    for (std::int64_t shift = -32; shift <= 32; ++shift) {
        double xy = 0, xx = 0, yy = 0;
        for (std::int64_t i = 0; i < length; ++i) {
            const std::int64_t h = heardAt + i + shift, r = recordedAt + i;
            // h can be negative when the onset comes early and the shift is below zero; it is
            // tested before the cast, which would turn it into a huge index.
            if (h < 0 || 2 * std::size_t(h) >= heard.size() || 2 * std::size_t(r) >= recorded.size()) continue;
            const double x = heard[2 * std::size_t(h)], y = recorded[2 * std::size_t(r)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Dividing by both energies cancels any constant difference in level, so a scaled copy
        // still scores 1. Silence on either side is skipped, as it would divide by zero.
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    EXPECT_GT(best, 0.99);
}

// A run with both decks, the equalizer, the filter and the recorder drops no callback. Its length in seconds
// is QUORVALEN_ENGINE_RUN_SECONDS (10 unless set).
TEST(PulseEngineOutput, ALongRunDropsNoCallback) {
    SKIP_WITHOUT_PULSE();
    const char* asked = std::getenv("QUORVALEN_ENGINE_RUN_SECONDS");
    // Text that is not a number reads as 0 and is raised to 1 second.
    const int seconds = asked ? std::max(1, std::atoi(asked)) : 10;
    EngineRig rig;
    // The tracks outlast the run by 5 seconds, so both decks can still be playing when the last
    // snapshot is checked.
    ASSERT_EQ(rig.load(0, rig.tone({{220, 0.3}, {3300, 0.1}}, seconds + 5, "a.wav")), KDJ_TRACK_LOADED);
    ASSERT_EQ(rig.load(1, rig.tone({{330, 0.3}, {7000, 0.1}}, seconds + 5, "b.wav")), KDJ_TRACK_LOADED);
    rig.command(KDJ_EQ_BAND, 0, 0, 0.5);
    rig.command(KDJ_EQ_KILL, 1, 5);
    rig.command(KDJ_FILTER, 0, 0, -0.3);
    rig.command(KDJ_FILTER, 1, 0, 0.4);
    rig.command(KDJ_START_OUTPUT);
    ASSERT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Run"), 0);
    rig.command(KDJ_PLAY, 0);
    rig.command(KDJ_PLAY, 1);
    // The stream's start may underrun once while the server fills its buffer; the run is counted after it.
    sleepMs(500);
    const KdjSnapshot first = rig.snapshot();
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < seconds * 10; ++i) {
        sleepMs(100);
        rig.snapshot();
    }
    const KdjSnapshot s = rig.snapshot();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rig.command(KDJ_STOP_RECORDING);
    // Output drops are counted from the first snapshot on, while droppedFrames must be zero for
    // the whole session.
    EXPECT_EQ(s.outputDrops - first.outputDrops, 0);
    EXPECT_EQ(s.droppedFrames, 0);
    EXPECT_EQ(s.outputOpen, 1);
    EXPECT_EQ(s.decks[0].state, 3);
    EXPECT_EQ(s.decks[1].state, 3);
    const double played = double(s.decks[0].positionFrames - first.decks[0].positionFrames) / kRate;
    std::printf("run of %.1f s: %lld callbacks, %lld drops, %.2f s played\n", elapsed,
                static_cast<long long>(s.callbacks - first.callbacks), static_cast<long long>(s.outputDrops - first.outputDrops),
                played);
}

}  // namespace
}  // namespace kivo_engine_test

namespace kivo_engine_test {
namespace {

// Unloads the null sink in the middle of a recording, then checks three things in turn: the output
// reports itself closed, the recorded file stays complete, and a new start works.
TEST(PulseEngineOutput, ASinkThatGoesAwayClosesTheOutputAndKeepsTheRecording) {
    SKIP_WITHOUT_PULSE();
    EngineRig rig;
    ASSERT_EQ(rig.load(0, rig.tone({{440, 0.3}}, 20)), KDJ_TRACK_LOADED);
    rig.command(KDJ_START_OUTPUT);
    ASSERT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Set"), 0);
    rig.command(KDJ_PLAY, 0);
    // Half a second of the set recorded (the server may take a moment to start taking sound).
    for (int i = 0; i < 50 && rig.snapshot().recordedFrames < kRate / 2; ++i) sleepMs(100);
    ASSERT_GE(rig.snapshot().recordedFrames, kRate / 2);
    const std::string modules = shell("pactl list short modules | grep 'sink_name=quorvalen_null' | cut -f1");
    ASSERT_FALSE(modules.empty());
    // Only the first line is used, in case several modules match.
    shell("pactl unload-module " + modules.substr(0, modules.find('\n')));
    bool closed = false;
    for (int i = 0; i < 60 && !closed; ++i) {
        sleepMs(100);
        closed = rig.snapshot().outputOpen == 0;
    }
    KdjSnapshot s = rig.snapshot();
    // The sink is restored before any check on the outcome, so a failed assertion below cannot
    // leave the server without it. The snapshot above was taken while it was still gone.
    restoreNullSink();
    EXPECT_TRUE(closed) << "the output says it closed";
    EXPECT_EQ(s.degraded, 1);
    EXPECT_GT(s.outputDrops, 0);
    rig.command(KDJ_STOP_RECORDING);
    for (int i = 0; i < 300 && rig.snapshot().recordingState != 0; ++i) sleepMs(10);
    s = rig.snapshot();
    EXPECT_EQ(s.recordingState, 0);
    EXPECT_EQ(s.recordingStopReason, 0);
    EXPECT_GT(s.recordedFrames, kRate / 4) << "what was recorded before stays";
    std::ifstream in(rig.folder.file("Set.wav"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 58u);
    std::uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, bytes.data() + 54, 4);
    // The four bytes just before the samples hold their size. A frame is two 4-byte floats, so
    // 24000 frames make 192000 bytes.
    EXPECT_EQ(std::int64_t(dataBytes), s.recordedFrames * 8);

    // The desk starts the output again; it plays on the sink that came back.
    rig.command(KDJ_START_OUTPUT);
    EXPECT_EQ(rig.snapshot().outputOpen, 1);
    EXPECT_EQ(rig.snapshot().degraded, 0);
    rig.command(KDJ_STOP_OUTPUT);
}

}  // namespace
}  // namespace kivo_engine_test

/*
 * Tests AudioPlaybackService on its two output paths: the native gateway, used once
 * setOutputDevice() has been given an AudioDevicesFfiService, and the media player, used
 * otherwise. Starts, stops and volume changes are coroutine tasks that the service carries out one
 * after another. The fixture's run() starts such a task, lets the virtual scheduler do the work
 * that is due and returns the tracked result. Tests then compare the service's own view, such as
 * isPlaying(), with what the fake gateway or fake player recorded. Errors of a task are read from
 * its result, while setOutputDevice() throws directly.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "fake_gateway.h"
#include "support/fake_audio_plugins.h"
#include "services/audio_playback_service.h"
#include "support/log_capture.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using quorvalen::testing::FakeGateway;
using quorvalen::testing::FakePlayerFactory;
using quorvalen::testing::FakePlayerState;
using quorvalen::testing::VirtualScheduler;
using quorvalen::testing::TaskResult;
using quorvalen::testing::track;
using Outcome = platform::AssetLoadOutcome;

namespace {

// Builds 16-bit stereo PCM of 4 bytes per frame, with the sample index in the low byte.
// pcmFrames(3) gives 12 bytes holding samples 0 to 5, so neighbouring samples differ and a changed
// buffer shows.
QByteArray pcmFrames(int frames) {
    QByteArray bytes;
    for (int i = 0; i < frames * 2; ++i) bytes.append(char(i)), bytes.append(char(0));
    return bytes;
}

// Member order matters. The service is handed a raw pointer to ffi, and ffi works on gateway, so
// both are declared before the service and outlive it on destruction. player refers into
// players->state and must follow players.
struct PlaybackFixture : ::testing::Test {
    VirtualScheduler scheduler;
    std::shared_ptr<FakePlayerFactory> players = std::make_shared<FakePlayerFactory>();
    FakePlayerState& player = *players->state;
    FakeGateway gateway;
    std::unique_ptr<AudioDevicesFfiService> ffi = gateway.initializedService();
    AudioPlaybackService service{scheduler, players};

    // Virtual time does not move here, so a task that waits for a timer or a player signal comes
    // back with done still false. Check done before reading anything into an empty error.
    std::shared_ptr<TaskResult> run(QCoro::Task<void> task) {
        auto r = track(std::move(task));
        scheduler.runDue();
        return r;
    }
};

}  // namespace

TEST_F(PlaybackFixture, GatewayPathLoopsACopyAndFreesItOnlyAfterAConfirmedStop) {
    service.setOutputDevice(AudioDevice{"Out", "Out", false, true}, ffi.get());
    EXPECT_EQ(gateway.outputSelections.back(), "Out");
    QByteArray pcm = pcmFrames(3);
    auto r = run(service.start(pcm));
    ASSERT_TRUE(r->done);
    EXPECT_FALSE(r->error) << *r->error;
    EXPECT_TRUE(service.isPlaying());
    EXPECT_EQ(gateway.playbackFrames, 3);
    EXPECT_EQ(gateway.volumes, std::vector<float>{0.5f});
    EXPECT_NE(reinterpret_cast<const char*>(gateway.playbackBuffer), pcm.constData());  // a copy of its own
    // Overwriting the caller's array proves that playback does not depend on it: the buffer the
    // gateway holds must still match the samples it was started with.
    pcm.fill('\0');
    EXPECT_TRUE(std::equal(gateway.playbackCopy.begin(), gateway.playbackCopy.end(), gateway.playbackBuffer));

    // While the native stop fails, the gateway may still be reading the buffer, so the service
    // must keep both the buffer and its playing state. A later forceStop() tries again and clears
    // the state once the gateway confirms.
    gateway.playbackStopResult = -1;
    run(service.forceStop());
    EXPECT_TRUE(service.isPlaying());  // the gateway still plays
    EXPECT_TRUE(service.gatewayPlaying());
    gateway.playbackStopResult = 0;
    auto stopped = run(service.forceStop());
    EXPECT_TRUE(stopped->done);
    EXPECT_FALSE(stopped->error);
    EXPECT_FALSE(service.isPlaying());
    EXPECT_FALSE(service.gatewayPlaying());
    EXPECT_EQ(player.created, 0);
}

// On the gateway the generator's drops are the periods its playback's output missed, logged once per change.
TEST_F(PlaybackFixture, TheGatewaysMissedPeriodsAreTheGeneratorsDrops) {
    quorvalen::testing::LogCapture logs;
    service.setOutputDevice(AudioDevice{"Out", "Out", false, true}, ffi.get());
    run(service.start(pcmFrames(3)));
    ASSERT_TRUE(service.gatewayPlaying());
    EXPECT_EQ(service.outputDrops(), 0);
    gateway.playbackMissed = 4;
    // Asking twice with the same count must return 4 both times and yet leave a single log line.
    EXPECT_EQ(service.outputDrops(), 4);
    EXPECT_EQ(service.outputDrops(), 4);
    EXPECT_EQ(logs.startingWith("audio_devices_ffi: The PCM playback missed 4 output periods").size(), 1);
}

// Each failure must reach the caller as its own message and leave the service stopped, so that the
// next start is a real attempt and not ignored as already playing. Unset and empty data share one
// message. Lengths of 6 and 3 bytes are refused because they are no multiple of the 4-byte frame,
// while 8 bytes are two valid frames, which lets the volume and start codes decide.
TEST_F(PlaybackFixture, GatewayStartFailures) {
    struct Case {
        std::optional<QByteArray> pcm;
        int volumeResult, startResult;
        const char* error;
    };
    const Case cases[] = {
        {std::nullopt, 0, 0, "Pink-noise PCM data was not prepared for Windows playback"},
        {QByteArray(), 0, 0, "Pink-noise PCM data was not prepared for Windows playback"},
        {QByteArray(6, '\1'), 0, 0, "Invalid PCM16 stereo data"},
        {QByteArray(3, '\1'), 0, 0, "Invalid PCM16 stereo data"},
        {QByteArray(8, '\1'), -1, 0, "Could not configure Windows generator volume"},
        {QByteArray(8, '\1'), 0, -3, "Could not open the selected Windows output device (code -3)"},
    };
    // No device is named, yet start() takes the gateway path: the ffi pointer decides the path,
    // not the device.
    service.setOutputDevice(std::nullopt, ffi.get());
    for (const auto& c : cases) {
        gateway.playbackVolumeResult = c.volumeResult;
        gateway.playbackStartResult = c.startResult;
        auto r = run(service.start(c.pcm));
        ASSERT_TRUE(r->done);
        EXPECT_EQ(r->error, std::string(c.error));
        EXPECT_FALSE(service.isPlaying());
        EXPECT_FALSE(service.gatewayPlaying());
    }
    gateway.playbackVolumeResult = 0;
    gateway.playbackStartResult = 0;
    // Four bytes are one frame, the shortest data that is accepted. The start also shows that the
    // failures before it left nothing behind.
    auto one = run(service.start(QByteArray(4, '\1')));
    EXPECT_FALSE(one->error);
    EXPECT_EQ(gateway.playbackFrames, 1);
}

// The second call does not swap in its own data: the gateway sees one start and keeps the first 2
// frames, not 5. To change the sound, stop first.
TEST_F(PlaybackFixture, StartWhilePlayingDoesNothing) {
    service.setOutputDevice(std::nullopt, ffi.get());
    run(service.start(pcmFrames(2)));
    run(service.start(pcmFrames(5)));
    EXPECT_EQ(gateway.playbackStarts, 1);
    EXPECT_EQ(gateway.playbackFrames, 2);
}

// Selection happens inside the call, so the refusal is thrown at once and not reported by a later
// start. The message carries the device's name, "Speakers", not its id, "X".
TEST_F(PlaybackFixture, RefusedOutputSelectionIsAnError) {
    gateway.setDeviceResult = -1;
    try {
        service.setOutputDevice(AudioDevice{"X", "Speakers", false, false}, ffi.get());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not select Windows output device: Speakers");
    }
}

// Without a gateway the player loads the bundled asset and needs no PCM from the caller. Stopping
// keeps the loaded asset, so the second start adds no load.
TEST_F(PlaybackFixture, MediaPlayerPathPreparesLoopsAndConfirms) {
    auto r = run(service.start());
    ASSERT_TRUE(r->done);
    EXPECT_FALSE(r->error) << *r->error;
    EXPECT_TRUE(service.isPlaying());
    EXPECT_EQ(player.created, 1);
    EXPECT_TRUE(player.loop);
    EXPECT_EQ(player.volume, 0.5);
    EXPECT_EQ(player.loads, std::vector<QString>{"assets/audio/pink_noise.wav"});
    EXPECT_EQ(player.seeks, 1);
    run(service.forceStop());
    EXPECT_FALSE(service.isPlaying());
    EXPECT_EQ(player.stops, 1);
    run(service.start());
    EXPECT_EQ(player.loads.size(), 1u);  // the asset stays prepared
}

// A load is tried at most twice, the second time on a new player. An interrupted load is simply
// repeated; a failed one also clears the asset cache first. If the retry fails too, the caller
// gets the second error. Each case has its own factory, so the counters start at zero.
TEST_F(PlaybackFixture, AssetLoadRetries) {
    struct Case {
        std::vector<platform::AssetLoadResult> outcomes;
        std::optional<std::string> error;
        int created, cacheClears;
    };
    const Case cases[] = {
        {{{Outcome::interrupted, {}}}, std::nullopt, 2, 0},
        {{{Outcome::failed, "first"}}, std::nullopt, 2, 1},
        {{{Outcome::failed, "first"}, {Outcome::failed, "second"}}, std::string("second"), 2, 1},
    };
    for (const auto& c : cases) {
        auto factory = std::make_shared<FakePlayerFactory>();
        factory->state->loadOutcomes = c.outcomes;
        AudioPlaybackService playback(scheduler, factory);
        auto r = run(playback.start());
        ASSERT_TRUE(r->done);
        EXPECT_EQ(r->error, c.error);
        EXPECT_EQ(playback.isPlaying(), !c.error);
        EXPECT_EQ(factory->state->created, c.created);
        EXPECT_EQ(factory->state->cacheClears, c.cacheClears);
    }
}

// The generator's output drops add up over every player it had: the one set aside after an interrupted load, the
// one that plays, and they stay counted once the service is disposed.
TEST_F(PlaybackFixture, OutputDropsAddUpOverEveryPlayerItHad) {
    player.loadOutcomes = {{Outcome::interrupted, {}}};
    // One figure per player: 2 for the one set aside and 5 for the one that plays, together 7.
    player.drops = {2, 5};
    run(service.start());
    ASSERT_TRUE(service.isPlaying());
    ASSERT_EQ(player.created, 2);
    EXPECT_EQ(service.outputDrops(), 7);
    service.dispose();
    EXPECT_EQ(service.outputDrops(), 7);
}

TEST_F(PlaybackFixture, PlayerErrorAndMissingConfirmationFailTheStart) {
    player.play = FakePlayerState::PlayBehaviour::fail;
    auto failed = run(service.start());
    EXPECT_EQ(failed->error, std::string("decoder missing"));
    EXPECT_FALSE(service.isPlaying());

    // A silent player neither fails nor reports that it plays, so only the 5000 ms limit ends the
    // start. It is still pending at 4999 ms and fails one millisecond later.
    player.play = FakePlayerState::PlayBehaviour::silent;
    auto pending = run(service.start());
    scheduler.advance(Millis(4999));
    EXPECT_FALSE(pending->done);
    scheduler.advance(Millis(1));
    ASSERT_TRUE(pending->done);
    EXPECT_EQ(pending->error, std::string("Playback start confirmation timed out (5000 ms)"));
    EXPECT_FALSE(service.isPlaying());

    // The same silent player confirms after 3000 ms, within the limit. The start succeeds, so the
    // earlier timeout does not carry over into a new attempt.
    auto late = run(service.start());
    scheduler.advance(Millis(3000));
    player.playing = true;
    player.playingChanged(true);
    scheduler.runDue();
    ASSERT_TRUE(late->done);
    EXPECT_FALSE(late->error);
    EXPECT_TRUE(service.isPlaying());
}

// The silent player keeps the start unconfirmed, which holds up the queue. volume() already
// returns the clamped 1.0, while the player stays at 0.5 until the start completes and the queued
// change runs.
TEST_F(PlaybackFixture, VolumeIsClampedAtOnceAndAppliedInQueueOrder) {
    player.play = FakePlayerState::PlayBehaviour::silent;
    auto start = run(service.start());
    auto volume = run(service.setVolume(1.5));
    EXPECT_EQ(service.volume(), 1.0);
    EXPECT_EQ(player.volume, 0.5);  // waits behind the start
    EXPECT_FALSE(volume->done);
    player.playing = true;
    player.playingChanged(true);
    scheduler.runDue();
    EXPECT_TRUE(start->done);
    EXPECT_TRUE(volume->done);
    EXPECT_EQ(player.volume, 1.0);
}

// The queue must survive a failed operation: the volume error belongs to the setVolume() task, and
// the start queued after it runs normally.
TEST_F(PlaybackFixture, AFailureReachesOnlyItsOwnCaller) {
    service.setOutputDevice(std::nullopt, ffi.get());
    gateway.playbackVolumeResult = -1;
    auto failed = run(service.setVolume(0.3));
    gateway.playbackVolumeResult = 0;
    auto next = run(service.start(pcmFrames(1)));
    EXPECT_EQ(failed->error, std::string("Could not set native Windows playback volume"));
    EXPECT_TRUE(next->done);
    EXPECT_FALSE(next->error);
}

// dispose() stops the gateway itself. Later operations complete without an error, so callers that
// await them do not hang, and start() must not fall back to the media player, which is why no
// player may be created.
TEST_F(PlaybackFixture, OperationsAfterDisposeCompleteWithoutEffect) {
    service.setOutputDevice(std::nullopt, ffi.get());
    run(service.start(pcmFrames(1)));
    service.dispose();
    EXPECT_EQ(gateway.playbackStops, 1);
    EXPECT_FALSE(service.isPlaying());
    const int starts = gateway.playbackStarts;
    auto r = run(service.start(pcmFrames(1)));
    auto v = run(service.setVolume(0.2));
    auto s = run(service.forceStop());
    EXPECT_TRUE(r->done && v->done && s->done);
    EXPECT_FALSE(r->error || v->error || s->error);
    EXPECT_EQ(gateway.playbackStarts, starts);
    EXPECT_EQ(player.created, 0);
}

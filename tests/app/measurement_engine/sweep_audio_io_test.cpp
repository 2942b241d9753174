/*
 * Checks the audio I/O of the sweep against a fake player, recorder and method channel, with no
 * sound device and no real waiting. Each test builds a rig that wires the fakes into the real
 * class, runs one coroutine at a time to its end on a virtual clock, and then reads what the fakes
 * recorded: rates tried, plays, volume, channel calls. Together they cover the choice of sample
 * rate, the conversion of recorded bytes, the life of the temporary sweep file, playback with
 * cancellation, and the choice of microphone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "support/fake_audio_loop.h"
#include "support/fake_method_channels.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"
#include "utils/wav_codec.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// The order of the members matters: the preferences need the folder, the loop needs the scheduler,
// and the I/O object holds a pointer to the preferences. Being declared last, it is destroyed
// first, while all it uses still exists.
struct IoRig {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    VirtualScheduler scheduler;
    FakeAudioLoop loop{scheduler};
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    std::unique_ptr<RealSweepAudioIo> io;

    IoRig() {
        // The tests compare the text of error messages, so the language has to be fixed before
        // anything runs.
        syncActiveLocale(AppLocale::english());
        RealSweepAudioIo::Dependencies deps;
        deps.players = loop.players();
        deps.recorders = loop.recorders();
        deps.channels = channels;
        deps.preferences = &prefs;
        deps.temporaryDir = dir.path();
        io = std::make_unique<RealSweepAudioIo>(deps);
    }
    ~IoRig() { clearActiveLocaleCache(); }

    // Runs only the work that is due at the present virtual time, and a task that would need later
    // time fails the check. Callers pass coroutine lambdas as temporaries that capture by
    // reference; this works because the task has ended before the calling expression does. An
    // error of the task is kept in the result and does not fail the test by itself.
    std::shared_ptr<TaskResult> run(QCoro::Task<void> task) {
        auto result = track(std::move(task));
        scheduler.runDue();
        EXPECT_TRUE(result->done);
        return result;
    }
};

}  // namespace

TEST(SweepAudioIo, RatesAreTriedInOrderUntilOneIsAccepted) {
    struct Case {
        int asked;
        std::vector<int> tried;
    };
    // The asked rate comes first, then the rest of 48000, 44100 and 32000 in that order, without
    // trying the asked one twice. A rate outside the list, such as 96000, makes four attempts
    // instead of three.
    for (const Case& c : std::vector<Case>{{44100, {44100, 48000, 32000}},
                                           {48000, {48000, 44100, 32000}},
                                           {96000, {96000, 48000, 44100, 32000}}}) {
        // A fresh rig for each case starts with an empty list of attempts.
        IoRig rig;
        rig.loop.state->accepts = [](const platform::RecordConfig&) { return false; };
        MutableSignal signal;
        auto result = rig.run([&]() -> QCoro::Task<void> {
        auto task = rig.io->startRecording(c.asked, HeldCaptureSignal(signal));
        co_await std::move(task);
    }());
        ASSERT_TRUE(result->error);
        EXPECT_EQ(*result->error, "The recorder accepted no sample rate: format refused");
        std::vector<int> tried;
        for (const auto& attempt : rig.loop.state->attempts) tried.push_back(attempt.sampleRate);
        EXPECT_EQ(tried, c.tried) << c.asked;
    }
    IoRig rig;
    rig.loop.state->accepts = [](const platform::RecordConfig& config) { return config.sampleRate == 44100; };
    MutableSignal signal;
    SweepRecordingSession session;
    rig.run([&]() -> QCoro::Task<void> {
        auto task = rig.io->startRecording(48000, HeldCaptureSignal(signal));
        session = co_await std::move(task);
    }());
    // The session carries the rate that was accepted, not the 48000 that was asked for.
    EXPECT_EQ(session.sampleRate, 44100);
    ASSERT_TRUE(session.chunks);
    // Cancelled before a rate is tried.
    signal.cancel();
    auto cancelled = rig.run([&]() -> QCoro::Task<void> {
        auto task = rig.io->startRecording(48000, HeldCaptureSignal(signal));
        co_await std::move(task);
    }());
    EXPECT_TRUE(cancelled->error);
    // Both attempts belong to the first recording (48000 refused, 44100 accepted), so the
    // cancelled one never reached the recorder.
    EXPECT_EQ(rig.loop.state->attempts.size(), 2u);
}

TEST(SweepAudioIo, Pcm16BytesBecomeSamples) {
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string at once. Read low byte first, 00 80 is -32768 and FF 7F is 32767; the fifth byte is
    // half a sample and is dropped.
    const QByteArray five("\x00\x80\xFF\x7F\x01", 5);
    const std::vector<double> samples = pcm16ToDoubles(five);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0], -1.0);
    EXPECT_EQ(samples[1], 32767.0 / 32768.0);
    EXPECT_TRUE(pcm16ToDoubles(QByteArray()).empty());
}

TEST(SweepAudioIo, OneSweepFileReplacedByTheNextAndGoneAfterDispose) {
    IoRig rig;
    SweepParameters shortSweep;
    shortSweep.durationSeconds = 0.1;
    shortSweep.tailSeconds = 0.0;
    QString first, second;
    rig.run([&]() -> QCoro::Task<void> {
        auto task = rig.io->prepareSweepFile(generateSweep());
        first = co_await std::move(task);
    }());
    rig.run([&]() -> QCoro::Task<void> {
        // The second sweep is much shorter than the first, so leftovers of the first file would
        // show up in the data size checked below.
        auto task = rig.io->prepareSweepFile(generateSweep(shortSweep));
        second = co_await std::move(task);
    }());
    EXPECT_EQ(first, second);
    EXPECT_EQ(QFileInfo(second).fileName(), "alignment_sweep.wav");
    EXPECT_EQ(QDir(rig.dir.path()).entryList({"*.wav"}, QDir::Files), QStringList{"alignment_sweep.wav"});
    QFile file(second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto format = readWavFormat(bytes).format;
    ASSERT_TRUE(format);
    EXPECT_EQ(format->channels, 2);
    EXPECT_EQ(format->sampleRate, 48000);
    // 0.1 s at 48 kHz is 4800 frames, each of two channels with two bytes: 19200 bytes.
    EXPECT_EQ(wavDataChunk(bytes)->size(), 4800 * 4);  // the second sweep, both channels
    // Closed before the dispose, since some platforms refuse to delete a file that is still open.
    file.close();
    rig.run(rig.io->dispose());
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(rig.io->sweepFilePath());
    EXPECT_EQ(rig.loop.state->releases, 1);
    EXPECT_EQ(rig.loop.state->disposals, 1);
}

TEST(SweepAudioIo, PlaysTheFileAtTheClampedVolumeAndStopsAtACancelledCheck) {
    IoRig rig;
    QString path;
    rig.run([&]() -> QCoro::Task<void> {
        auto task = rig.io->prepareSweepFile(generateSweep());
        path = co_await std::move(task);
    }());
    MutableSignal signal;
    // The volume of 1.5 is above the range and reaches the player as 1.0.
    rig.run(rig.io->play(path, HeldCaptureSignal(signal), 1.5));
    EXPECT_EQ(rig.loop.state->volume, 1.0);
    EXPECT_EQ(rig.loop.state->plays, 1);
    // The whole file is loaded, the silent tail included: 480000 + 72000 frames.
    EXPECT_EQ(rig.loop.state->loadedFrames.back(), 552000u);
    signal.cancel();
    auto cancelled = rig.run(rig.io->play(path, HeldCaptureSignal(signal), 0.5));
    EXPECT_TRUE(cancelled->error);
    // The count is still 1, so the cancelled signal was noticed before playback began.
    EXPECT_EQ(rig.loop.state->plays, 1);
    // A new signal that is not cancelled leaves the missing file as the only cause of the error.
    // Just the start of the message is compared, as the rest depends on the temporary folder.
    auto missing = rig.run(rig.io->play(rig.dir.filePath("none.wav"), HeldCaptureSignal(MutableSignal()), 0.5));
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->rfind("The sweep file could not be prepared: cannot open ", 0), 0u) << *missing->error;
}

TEST(SweepAudioIo, ConfiguringSelectsTheBackMicrophoneWithoutAChoice) {
    IoRig rig;
    rig.channels->setHandler("quorvalen/measurement_mic", [](const QString&, const QVariant&) {
        return std::optional(FakeMethodChannels::success(QVariantMap{{"port", "BuiltInMic"}, {"dataSource", "Back"}}));
    });
    // The stored "front" has no effect on configuring: the back microphone is still the one
    // requested.
    rig.prefs.setString("ai_measurement_mic_choice", "front");
    EXPECT_FALSE(rig.io->micSelection().isKnown());
    rig.run(rig.io->configureSession());
    // The handler answers whatever method is called, so the recorded calls are what prove that a
    // single selectBack was sent.
    ASSERT_EQ(rig.channels->calls().size(), 1u);
    EXPECT_EQ(rig.channels->calls()[0].method, "selectBack");
    EXPECT_TRUE(rig.io->micSelection().isBack);
    EXPECT_EQ(rig.io->micSelection().port, "BuiltInMic");
}

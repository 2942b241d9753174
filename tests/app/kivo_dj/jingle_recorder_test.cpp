/*
 * Plays out a jingle recording from start to stop, cut, save, discard and close, with a scripted
 * microphone and time advanced by hand. RecorderRig adds the recorder to the library rig, and its
 * record() helper starts a take, sets the sample count and moves the clock. The checks read the
 * recorder, the library, the session configuration and the temporary folder, because a saved or
 * abandoned take has to leave no folder and no recording flag behind. The last tests hold the
 * session change halfway and block the microphone.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "jingle_rig.h"
#include "take_microphone.h"
#include "screens/kivo_dj/jingles/jingle_recorder.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {
namespace {

using namespace testing;

// The recorder's inputs point at members of this rig and of its base, so both must outlive the
// recorder.
struct RecorderRig : LibraryRig {
    TakeRecorders recorders;
    ListenableValue<bool> setRecording{false};
    QTemporaryDir temporary;
    std::shared_ptr<JingleRecorder> recorder;

    RecorderRig() {
        // The library pointer is null until open() has run, so this comes before the inputs copy
        // it.
        open();
        JingleRecorder::Inputs inputs;
        inputs.library = library;
        inputs.session = &sound.session();
        inputs.setRecording = &setRecording;
        inputs.snapshots = sound.stream;
        inputs.routes = &sound.routes;
        inputs.recorders = &recorders;
        inputs.scheduler = &sound.scheduler;
        inputs.temporaryDirectory = [this] { return temporary.path(); };
        recorder = JingleRecorder::create(std::move(inputs));
        // One minute at 48 kHz, 2,880,000 frames, so a deck is ready to start in the middle of a
        // take.
        sound.controls.loadTrack(DeckId::a, 48000 * 60);
    }
    ~RecorderRig() {
        // This body runs before the members and the base are destroyed, so the recorder closes
        // while the scheduler, library and folder still exist. LibraryRig then closes the library.
        run(finished(recorder->close()));
        recorder.reset();
    }
    bool inRecordConfiguration() const {
        // False as well when no configuration has been applied yet, since current is then empty.
        return sound.platform.current &&
               KivoAudioSession::sameConfiguration(*sound.platform.current, KivoAudioSession::kivoRecordConfiguration());
    }
    // An empty list is how the tests tell that a take's files were deleted.
    QStringList takeFolders() const { return QDir(temporary.path()).entryList({"kivo-jingle-*"}, QDir::Dirs); }
    // Records for that long; the take holds exactly that many samples.
    void record(Millis length) {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_EQ(run(recorder->start()), std::nullopt);
        ASSERT_TRUE(recorder->recording());
        // 48 samples make a millisecond at 48 kHz: 2000 ms gives 96,000.
        recorders.mic->takeSamples = length.count() * 48;
        sound.scheduler.advance(length);
        pump();
    }
    void deckStarts() {
        auto played = start(sound.gated().play(DeckId::a));
        pump([&] { return played->done(); });
    }
};

TEST(JingleRecorderTest, ATakeIsRecordedCutAndSaved) {
    RecorderRig rig;
    QSignalSpy changes(rig.recorder.get(), &JingleRecorder::changed);
    rig.record(Millis(2000));
    EXPECT_EQ(rig.recorders.mic->config->sampleRate, 48000);
    EXPECT_EQ(rig.recorders.mic->config->numChannels, 1);
    EXPECT_EQ(rig.takeFolders().size(), 1);
    EXPECT_TRUE(rig.library->microphoneRecording());
    EXPECT_EQ(rig.recorder->elapsed(), std::chrono::milliseconds(2000));
    EXPECT_EQ(rig.recorder->level(), -20.0);
    // 2000 ms hold 20 ticks of 100 ms, so a count above 20 also needs a notification outside those
    // ticks.
    EXPECT_GT(changes.count(), 20) << "the tick notifies every 100 ms";
    EXPECT_EQ(rig.recorder->recordBlock(), JingleRecordBlock::busy);

    rig.run(finished(rig.recorder->stop()));
    EXPECT_FALSE(rig.recorder->recording());
    EXPECT_FALSE(rig.library->microphoneRecording());
    ASSERT_TRUE(rig.recorder->take());
    EXPECT_EQ(rig.recorder->peaks().size(), 128);
    // 96,000 samples over 48,000 per second: a new cut reaches to the end of the take.
    EXPECT_EQ(rig.recorder->cutEnd(), 2.0);
    EXPECT_TRUE(rig.recorder->canUseCut());

    // Written out instead of EXPECT_THROW because the message is checked too.
    try {
        rig.recorder->setCut(2, 1);
        ADD_FAILURE() << "a reversed cut was taken";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Cut outside the take");
    }
    EXPECT_THROW(rig.recorder->setCut(0, 2.5), std::out_of_range);
    // Equal ends pass setCut, unlike the reversed and overlong cuts above. save() then gives an
    // empty result and no error, which run() would have thrown.
    rig.recorder->setCut(1, 1);
    EXPECT_FALSE(rig.recorder->canUseCut()) << "an empty cut can be neither heard nor saved";
    EXPECT_EQ(rig.run(rig.recorder->save()), std::nullopt);

    rig.recorder->setCut(0.5, 1.5);
    // The engine double must know the target file before the save. Its 48,000 frames match the one
    // second between 0.5 and 1.5.
    rig.loads(QStringLiteral("user/recorded-") + rig.idOf(1) + QStringLiteral(".wav"), 48000);
    rig.recorder->setName(QStringLiteral("HORN"));
    // start() keeps the error in the outcome, where run() would throw it. HORN differs from the
    // built-in English name Horn only in case.
    auto taken = rig.start(rig.recorder->save());
    EXPECT_NE(taken->error.value_or("").find("taken"), std::string::npos);
    EXPECT_TRUE(rig.recorder->take()) << "a refused name keeps the take";

    rig.recorder->setName(QStringLiteral("Shout"));
    const auto saved = rig.run(rig.recorder->save());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name(), "Shout");
    EXPECT_EQ(saved->durationSeconds(), 1.0);
    // The duration above could come from the frame count given to loads(), so the saved file is
    // read back and its samples counted: (1.5 - 0.5) * 48,000 = 48,000.
    const JingleWav cut = JingleWav::fromBytes([&] {
        QFile file(rig.path(saved->file()));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());
    EXPECT_EQ(cut.sampleCount(), 48000) << "the file holds the cut, not the take";
    EXPECT_FALSE(rig.recorder->take());
    EXPECT_TRUE(rig.takeFolders().isEmpty());
    EXPECT_EQ(rig.recorder->recordBlock(), std::nullopt);
}

// One take is below the length worth saving and one above it. In both cases the deck plays and the
// take and its folder are gone.
TEST(JingleRecorderTest, ADeckStartEndsTheTakeAndSavesItWhenLongEnough) {
    const struct {
        Millis length;
        std::optional<JingleRecorderNotice> notice;
        // Three are the built-in jingles, so 3 means nothing was saved and 4 that the take was
        // added.
        int jingles;
    } cases[] = {{Millis(800), JingleRecorderNotice::tooShort, 3}, {Millis(5000), JingleRecorderNotice::savedByDeck, 4}};
    for (const auto& c : cases) {
        RecorderRig rig;
        rig.recorder->setName(QStringLiteral("Crowd"));
        // 5000 ms * 48 = 240,000 frames. The 800 ms case leaves this entry unused, as nothing is
        // saved.
        rig.loads(QStringLiteral("user/recorded-") + rig.idOf(1) + QStringLiteral(".wav"), 240000);
        rig.record(c.length);
        rig.deckStarts();
        EXPECT_EQ(rig.recorder->notice(), c.notice) << c.length.count();
        EXPECT_FALSE(rig.recorder->recording());
        EXPECT_FALSE(rig.recorder->take());
        EXPECT_TRUE(rig.takeFolders().isEmpty());
        EXPECT_EQ(rig.library->snapshot().jingles().size(), c.jingles);
        if (c.notice == JingleRecorderNotice::savedByDeck) {
            EXPECT_EQ(rig.recorder->saved()->name(), "Crowd");
            EXPECT_EQ(rig.library->snapshot().jingles().last().name(), "Crowd");
        }
        EXPECT_EQ(rig.sound.engine.readSnapshot().deckA.state, DeckState::playing) << "the deck plays";
    }
}

TEST(JingleRecorderTest, TheCapStopsTheTakeAndKeepsIt) {
    RecorderRig rig;
    // 100 ms short of the 30-second cap, so the take must still be running.
    rig.record(Millis(29900));
    EXPECT_TRUE(rig.recorder->recording());
    // Set before the clock moves, because this last advance ends the take: 29,900 + 100 = 30,000
    // ms. record() had left the count at 1,435,200.
    rig.recorders.mic->takeSamples = 30 * 48000;
    rig.sound.scheduler.advance(Millis(100));
    rig.pump();
    EXPECT_FALSE(rig.recorder->recording());
    ASSERT_TRUE(rig.recorder->take());
    EXPECT_EQ(rig.recorder->elapsed(), std::chrono::seconds(30));
    EXPECT_TRUE(rig.recorder->canUseCut());
    // The preview plays the take's own temporary file, so the engine double is told about that
    // path and not one in the library folder.
    rig.sound.controls.setJingleFile(*rig.recorder->takePath(), JingleLoadOutcome::loaded(30 * 48000));
    EXPECT_EQ(rig.run(rig.recorder->playCut()), JingleTriggerOutcome::played);
    EXPECT_TRUE(rig.sound.engine.readSnapshot().jingles.playing.contains(JingleRecorder::kPreviewTag));
    // The preview was started just above, and discarding must delete the folder all the same.
    rig.run(finished(rig.recorder->discard()));
    EXPECT_FALSE(rig.recorder->take());
    EXPECT_TRUE(rig.takeFolders().isEmpty());
}

TEST(JingleRecorderTest, ClosingWhileRecordingLeavesTheSessionAndDeletesTheTake) {
    RecorderRig rig;
    rig.record(Millis(1500));
    ASSERT_TRUE(rig.inRecordConfiguration());
    // The rig's destructor closes the recorder once more, so close() has to bear a second call.
    rig.run(finished(rig.recorder->close()));
    EXPECT_FALSE(rig.inRecordConfiguration()) << "the desk's playback configuration is back";
    EXPECT_TRUE(rig.takeFolders().isEmpty());
    EXPECT_FALSE(rig.library->microphoneRecording());
    EXPECT_EQ(rig.recorders.mic->disposed, 1);
    EXPECT_EQ(rig.recorder->recordBlock(), JingleRecordBlock::disposed);
}

TEST(JingleRecorderTest, WorkDuringAStartWaitsForIt) {
    {
        RecorderRig rig;
        // An uncompleted hold stops the session change halfway, which keeps start() pending until
        // complete() is called.
        rig.sound.platform.holdConfigure = SharedCompletion<void>();
        // begin() launches the task without pumping it to its end, unlike the rig's start().
        auto started = begin(rig.recorder->start());
        rig.pump();
        ASSERT_FALSE(started->done()) << "the record session is being entered";
        // The deck is asked to play while the start still waits. The start then gives way: it
        // reports busy and takes back the flag and the folder.
        auto played = begin(rig.sound.gated().play(DeckId::a));
        rig.pump();
        rig.sound.platform.holdConfigure->complete();
        rig.pump([&] { return started->done() && played->done(); });
        EXPECT_EQ(started->value, JingleRecordBlock::busy) << "a deck came during the start";
        EXPECT_FALSE(rig.recorder->recording());
        EXPECT_FALSE(rig.library->microphoneRecording());
        EXPECT_TRUE(rig.takeFolders().isEmpty());
    }
    RecorderRig rig;
    // 4800 samples are 100 ms. The count is set ahead because the stop is already queued when the
    // start goes through.
    rig.recorders.mic->takeSamples = 4800;
    rig.sound.platform.holdConfigure = SharedCompletion<void>();
    auto started = begin(rig.recorder->start());
    rig.pump();
    auto stopped = begin(finished(rig.recorder->stop()));
    rig.pump();
    EXPECT_FALSE(stopped->done()) << "the stop waits for the start";
    rig.sound.platform.holdConfigure->complete();
    rig.pump([&] { return started->done() && stopped->done(); });
    // The outer optional tells that the task ended with a value, the inner one that no block was
    // reported.
    ASSERT_TRUE(started->value);
    EXPECT_EQ(*started->value, std::nullopt) << "the start itself went through";
    ASSERT_TRUE(stopped->value);
    EXPECT_FALSE(rig.recorder->recording());
    ASSERT_TRUE(rig.recorder->take());
    EXPECT_EQ(rig.recorder->take()->sampleCount(), 4800);
}

TEST(JingleRecorderTest, BlocksKeepTheMicrophoneOff) {
    RecorderRig rig;
    rig.setRecording.setValue(true);
    EXPECT_EQ(rig.recorder->recordBlock(), JingleRecordBlock::setRecording);
    EXPECT_EQ(rig.run(rig.recorder->start()), JingleRecordBlock::setRecording);
    rig.setRecording.setValue(false);

    rig.recorders.mic->permission = false;
    EXPECT_EQ(rig.run(rig.recorder->start()), JingleRecordBlock::microphoneDenied);
    // The denial outlasts the attempt: recordBlock() still reports it here, and it is gone after
    // the refresh below.
    EXPECT_EQ(rig.recorder->recordBlock(), JingleRecordBlock::microphoneDenied);
    EXPECT_FALSE(rig.inRecordConfiguration());
    EXPECT_TRUE(rig.takeFolders().isEmpty());
    rig.recorders.mic->permission = true;
    rig.run(finished(rig.recorder->refreshPermission()));
    EXPECT_EQ(rig.recorder->recordBlock(), std::nullopt);
}

}  // namespace
}  // namespace quorvalen

/*
 * Follows a phrase through the voice composer: text and voice go to a synthesis, its work file is
 * loaded into one of two temporary jingle slots and triggered, or it is kept in the jingle
 * library. VoiceRig joins the composer to a scripted voice side, a fake sound engine and virtual
 * time. Expected problems end up in failure() rather than in the task's error, so the tests read
 * status, draft and work files after each step. The last test covers KivoVoicePart, which builds
 * the composer once the library arrives and closes it again.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "screens/kivo_dj/voice/kivo_voice_part.h"
#include "voice_rig.h"

namespace quorvalen {
namespace {

using namespace testing;

// The two slots that spoken phrases alternate between.
const QString kA = QStringLiteral("voz:temp:a");
const QString kB = QStringLiteral("voz:temp:b");

TEST(VoiceComposerTest, OnePhrasePlayedTwiceIsMadeOnceAndNewPhrasesTakeTurnsInTheSlots) {
    VoiceRig rig;
    rig.open();
    ASSERT_EQ(rig.composer->status(), VoiceComposerStatus::idle);
    ASSERT_EQ(rig.composer->draft().voice->id, "f1") << "the first offered voice without a stored choice";

    // The second call has the same text and voice, so it plays the existing file again without a
    // new synthesis.
    rig.say("Boa noite");
    rig.say("Boa noite");
    EXPECT_EQ(rig.side.syntheses, 1);
    EXPECT_EQ(rig.playing(), QStringList{kA});
    EXPECT_EQ(rig.composer->draft().lastSlot, kA);
    EXPECT_EQ(rig.composer->failure(), std::nullopt);

    rig.say("Boa noite!");
    EXPECT_EQ(rig.side.syntheses, 2) << "one character more makes it again";
    EXPECT_EQ(rig.playing(), QStringList{kB}) << "the second phrase cuts the first off";
    EXPECT_TRUE(QFile::exists(rig.workFile(0))) << "kept while its slot holds it";

    // With B ended both slots are free. A was played before B, so the third phrase goes into A and
    // replaces the first one there.
    rig.jingles.sound.controls.endJingle(kB);
    rig.say("Bom dia");
    EXPECT_EQ(rig.composer->draft().lastSlot, kA) << "the least recently played free slot";
    EXPECT_FALSE(QFile::exists(rig.workFile(0))) << "dropped once its slot loaded another phrase";
    EXPECT_TRUE(QFile::exists(rig.workFile(2)));

    // Keeping makes a phrase without loading it into a slot. "Tchau" is the fourth synthesis,
    // hence workFile(3), and nothing holds that file once the fifth is made.
    rig.composer->setText("Tchau");
    rig.run(rig.composer->saveAsJingle());
    rig.composer->setText("Tchau tchau");
    rig.run(rig.composer->saveAsJingle());
    EXPECT_FALSE(QFile::exists(rig.workFile(3))) << "a phrase never loaded goes when the next one is made";

    // The text is the one made last, so the voice alone forces the sixth synthesis: three phrases
    // played, two kept, and this one.
    rig.run(rig.composer->chooseVoice(rig.composer->voices().at(1)));
    rig.say("Tchau tchau");
    EXPECT_EQ(rig.side.syntheses, 6) << "another voice makes it again";
    EXPECT_EQ(rig.side.spoken.last(), "Tchau tchau");
}

TEST(VoiceComposerTest, ASilentSynthesisTimesOutAndIsCancelled) {
    VoiceRig rig;
    rig.open();
    rig.side.synthSilent = true;
    rig.composer->setText("Alô");
    // Started without waiting for its end, because it cannot finish before the clock moves.
    auto playing = beginVoid(rig.composer->playOnSound());
    rig.pump();
    EXPECT_EQ(rig.composer->status(), VoiceComposerStatus::generating);
    rig.jingles.sound.scheduler.advance(Millis(10000));
    rig.pump();
    // The play itself ends normally; the time-out is reported through failure() and leaves no last
    // phrase in the draft.
    EXPECT_TRUE(playing->done);
    EXPECT_EQ(playing->error, std::nullopt);
    EXPECT_EQ(rig.composer->failure(), VoiceFailureReason::timedOut);
    EXPECT_EQ(rig.composer->status(), VoiceComposerStatus::idle);
    EXPECT_GE(rig.methods().count("cancel"), 1);
    EXPECT_EQ(rig.composer->draft().last, std::nullopt);
    EXPECT_TRUE(rig.playing().isEmpty());
}

TEST(VoiceComposerTest, APanicTapDuringSynthesisDropsThePhraseWithoutAFailure) {
    VoiceRig rig;
    rig.open();
    // The hook runs while the synthesis is under way, so the panic comes after the play was
    // accepted and before its file could be loaded.
    rig.side.whileSynthesizing = [&] { rig.jingles.sound.engine.panicTap(); };
    rig.say("Atenção");
    EXPECT_EQ(rig.side.syntheses, 1);
    EXPECT_EQ(rig.composer->failure(), std::nullopt);
    EXPECT_EQ(rig.composer->draft().last, std::nullopt);
    EXPECT_TRUE(rig.playing().isEmpty());
    EXPECT_FALSE(QFile::exists(rig.workFile(0)));

    // The draft text outlives the dropped phrase, so it can still be kept under its name.
    rig.run(rig.composer->saveAsJingle());
    EXPECT_TRUE(rig.composer->kept()) << "keeping does not look at panic";
    EXPECT_EQ(rig.jingles.library->snapshot().jingles().last().name(), "Atenção");
}

TEST(VoiceComposerTest, AMissingVoiceReadsTheVoicesAgainAndTakesTheFirst) {
    VoiceRig rig;
    // Choosing before open() writes the preference that open() then reads back. The stored JSON
    // holds engine, id and source, but not the display name.
    rig.run(rig.composer->chooseVoice(VoiceOption{"m1", QStringLiteral("tts.engine"), "Bruno", VoiceGender::male, 300,
                                                  VoiceOrigin::device, false}));
    EXPECT_EQ(rig.preferences->getString(VoiceComposer::kChoiceKey),
              std::string(R"({"engine":"tts.engine","id":"m1","source":"device"})"));
    rig.open();
    EXPECT_EQ(rig.composer->draft().voice->id, "m1") << "the stored choice";
    rig.side.synthError = QStringLiteral("voiceMissing");
    rig.say("Oi");
    EXPECT_EQ(rig.composer->failure(), VoiceFailureReason::voiceMissing);
    // One read comes from open() and one from the missing voice.
    EXPECT_EQ(rig.methods().count("listVoices"), 2);
    EXPECT_EQ(rig.composer->draft().voice->id, "f1") << "the first offered voice, not the stored one";
    EXPECT_EQ(rig.composer->draft().last, std::nullopt);

    // The failure of the previous attempt is gone as well, so a cancelled attempt does not leave
    // the old message standing.
    rig.side.synthError = QStringLiteral("cancelled");
    rig.say("Oi");
    EXPECT_EQ(rig.composer->failure(), std::nullopt) << "a cancelled synthesis leaves no failure";
}

TEST(VoiceComposerTest, KeepingFailuresAndTheRefusedEmptyName) {
    VoiceRig rig;
    rig.open();
    // The name comes from the first line, and slashes and backslashes count as blanks. Nothing is
    // left of it here, and the second line is not used instead.
    rig.composer->setText(" / \\ //\n Depois");
    rig.run(rig.composer->saveAsJingle());
    EXPECT_EQ(rig.composer->failure(), VoiceFailureReason::keepFailed);
    EXPECT_FALSE(rig.composer->kept());

    rig.composer->setText("Bem-vindos à festa. Hoje tem DJ");
    rig.run(rig.composer->saveAsJingle());
    EXPECT_EQ(rig.composer->failure(), std::nullopt) << "the next keep clears it";
    EXPECT_TRUE(rig.composer->kept());
    // Keeping the same text twice adds a second jingle, and the library sets them apart with the
    // suffix " 2".
    rig.run(rig.composer->saveAsJingle());
    const auto jingles = rig.jingles.library->snapshot().jingles();
    EXPECT_EQ(jingles.at(jingles.size() - 2).name(), "Bem-vindos à festa.");
    EXPECT_EQ(jingles.last().name(), "Bem-vindos à festa. 2");
    EXPECT_EQ(jingles.last().origin(), JingleOrigin::voice);
    // One added character makes it a different phrase, even though the derived jingle name would
    // stay the same.
    rig.composer->setText("Bem-vindos à festa. Hoje tem DJ!");
    EXPECT_FALSE(rig.composer->kept());

    // The refusal is tied to the path that the next kept jingle will get, so it has to be scripted
    // before saving.
    rig.jingles.sound.controls.setJingleFile(rig.jingles.path("user/voice-" + rig.jingles.idOf(3) + ".wav"),
                                             JingleLoadOutcome::refused(JingleLoadStatus::refusedMemory));
    rig.run(rig.composer->saveAsJingle());
    EXPECT_EQ(rig.composer->failure(), VoiceFailureReason::loadMemory);
}

TEST(VoiceComposerTest, TriggerRefusalsBecomeFailuresAndUnloadTheSlot) {
    VoiceRig rig;
    rig.open();
    // The recording blocks the trigger, not the synthesis or the load. The slot is emptied
    // afterwards, so a refused phrase leaves nothing loaded.
    rig.jingles.library->microphoneRecordingStarted();
    rig.say("Um dois");
    EXPECT_EQ(rig.composer->failure(), VoiceFailureReason::triggerRecording);
    EXPECT_EQ(rig.composer->draft().lastSlot, std::nullopt);
    EXPECT_FALSE(rig.jingles.sound.controls.loadedJingles().contains(kA));
    // Must end before the next attempt, or the trigger refusal would stand in the way of the load
    // failure checked below.
    rig.jingles.library->microphoneRecordingStopped();

    // The phrase is unchanged, so its first work file is used again; that is why the refusal is
    // set on workFile(0).
    rig.jingles.sound.controls.setJingleFile(rig.workFile(0), JingleLoadOutcome::refused(JingleLoadStatus::refusedFormat));
    rig.say("Um dois");
    EXPECT_EQ(rig.composer->failure(), VoiceFailureReason::loadFormat) << "the file of the last phrase";
}

TEST(VoiceComposerTest, TheVoiceListSetsTheStatus) {
    {
        VoiceRig rig;
        rig.side.voices = QVariantList{};
        // Attached before open() so that it counts both the change to reading and the change to
        // the result.
        QSignalSpy told(rig.composer.get(), &VoicePanelPort::changed);
        rig.open();
        EXPECT_EQ(rig.composer->status(), VoiceComposerStatus::noVoice);
        EXPECT_GE(told.count(), 2);
        rig.side.voices = QVariantList{voiceMap("f9", "Nova")};
        rig.composer->handle(AppLifecycleState::resumed);
        rig.pump();
        EXPECT_EQ(rig.composer->status(), VoiceComposerStatus::idle) << "a resume reads them again";
        EXPECT_EQ(rig.composer->draft().voice->id, "f9");
    }
    {
        VoiceRig rig;
        rig.side.listSilent = true;
        auto opening = beginVoid(rig.composer->open());
        rig.pump();
        EXPECT_EQ(rig.composer->status(), VoiceComposerStatus::readingVoices);
        rig.jingles.sound.scheduler.advance(Millis(10000));
        rig.pump();
        // A read that timed out gives idle with a failure, not noVoice: an unanswered question
        // does not show that the device has no voices.
        EXPECT_EQ(rig.composer->status(), VoiceComposerStatus::idle);
        EXPECT_EQ(rig.composer->failure(), VoiceFailureReason::timedOut);
        EXPECT_TRUE(rig.composer->voices().isEmpty());
        // Brings the total to 20000 ms, the channel's own limit for a list call, so the pending
        // call ends while the rig still exists.
        rig.jingles.sound.scheduler.advance(Millis(10000));
        rig.pump();
    }
    {
        VoiceRig rig(false);
        // A missing handler is passed on as the error of open(), unlike the time-out above, and
        // still counts as the one read, so the second open() does not ask again.
        EXPECT_EQ(rig.run(rig.composer->open()),
                  std::string("No implementation found for method listVoices on channel kivo_dj/voice"));
        EXPECT_EQ(rig.composer->status(), VoiceComposerStatus::noVoice);
        rig.run(rig.composer->open());
        EXPECT_EQ(rig.methods().count("listVoices"), 1) << "read once per composer";
    }
}

TEST(VoiceComposerTest, ClosingDuringASynthesisCancelsItAndCleansUp) {
    VoiceRig rig;
    rig.open();
    // Leaves a loaded slot and a work file behind, so that close() has something to clean up
    // besides the running synthesis.
    rig.say("Primeira");
    ASSERT_TRUE(rig.jingles.sound.controls.loadedJingles().contains(kA));
    rig.side.synthSilent = true;
    rig.composer->setText("Segunda");
    auto playing = beginVoid(rig.composer->playOnSound());
    rig.pump();
    ASSERT_EQ(rig.composer->status(), VoiceComposerStatus::generating);
    // Created after the status became generating, so it counts just the signals sent from close()
    // onwards.
    QSignalSpy told(rig.composer.get(), &VoicePanelPort::changed);
    QFuture<void> closing = rig.composer->close();
    rig.pump();
    EXPECT_TRUE(closing.isFinished());
    EXPECT_EQ(rig.methods().last(), "cancel");
    EXPECT_FALSE(QDir(rig.temporary.filePath("kivo_dj_voz")).exists());
    EXPECT_FALSE(rig.jingles.sound.controls.loadedJingles().contains(kA));
    // Lets the abandoned synthesis reach its limit. The waiting play must still finish, but
    // without telling a listener.
    rig.jingles.sound.scheduler.advance(Millis(10000));
    rig.pump();
    EXPECT_TRUE(playing->done);
    EXPECT_EQ(told.count(), 0) << "nothing is told after close";
    EXPECT_TRUE(rig.composer->close().isFinished()) << "every close gives the first one";
}

TEST(VoiceComposerTest, LeavingDuringASynthesisDropsThePhrase) {
    VoiceRig rig;
    rig.open();
    // The hook is a plain function and cannot await, so the cancel runs detached. Unlike close(),
    // it leaves the composer open.
    rig.side.whileSynthesizing = [&] { detach(rig.composer->cancel(), "test"); };
    rig.say("Não toca");
    EXPECT_EQ(rig.side.syntheses, 1);
    EXPECT_TRUE(rig.playing().isEmpty());
    EXPECT_EQ(rig.composer->draft().last, std::nullopt);
    EXPECT_FALSE(QFile::exists(rig.workFile(0)));
}

TEST(VoiceComposerTest, JingleNamesAreTheFirstSentenceCutAtABlank) {
    // The limit is 40 characters. Here the blank sits right after the 40th, so the whole first
    // word fits.
    const QString sixty = QString(40, QLatin1Char('a')) + QLatin1Char(' ') + QString(19, QLatin1Char('b'));
    // Without a blank to cut at, the 45 letters are cut hard at 40.
    const QString noBlank = QString(45, QLatin1Char('c'));
    // Of 51 characters the first 40 end inside the second word, so the cut falls back to the blank
    // after 30.
    const QString blankAt31 = QString(30, QLatin1Char('d')) + QLatin1Char(' ') + QString(20, QLatin1Char('e'));
    // The thumb with its skin tone is two code points and four UTF-16 units but counts as one
    // character: 1 + 39 makes 40, and the cut does not split the emoji.
    const QString emoji = QString::fromUtf8("👍🏽") + QString(39, QLatin1Char('f')) + QStringLiteral("gg hh");
    struct Case {
        QString text;
        QString name;
    };
    // The closing mark stays in the name, and a line break ends a sentence too. Slashes, tabs and
    // runs of blanks shrink to one blank, so a text made of nothing else gives an empty name.
    const Case cases[] = {
        {"  Olá pessoal! Vamos dançar.  ", "Olá pessoal!"},
        {"Primeira linha\nsegunda", "Primeira linha"},
        {"a/b\\c   d\te", "a b c d e"},
        {sixty, QString(40, QLatin1Char('a'))},
        {noBlank, QString(40, QLatin1Char('c'))},
        {blankAt31, QString(30, QLatin1Char('d'))},
        {emoji, QString::fromUtf8("👍🏽") + QString(39, QLatin1Char('f'))},
        {" // \\\\ ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(VoiceComposer::jingleNameOf(c.text), c.name) << c.text.toStdString();
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

using namespace testing;

TEST(KivoVoicePartTest, BuildsTheComposerOnceTheLibraryIsReadyAndClosesIt) {
    LibraryRig jingles;
    jingles.open();
    QTemporaryDir temporary;
    auto channels = std::make_shared<FakeMethodChannels>();
    ScriptedVoiceSide side;
    side.install(*channels);
    side.voices = QVariantList{voiceMap("f1", "Ana")};
    const KivoVoicePart::Platform platform{channels, &jingles.sound.scheduler, temporary.path(), nullptr};

    SharedCompletion<std::shared_ptr<JingleLibrary>> library;
    KivoVoicePart part(jingles.sound.engine, library.future(), platform);
    EXPECT_TRUE(part.ready().isFinished());
    // Gives the part a chance to run, so that a composer built too early would show.
    jingles.pump();
    EXPECT_FALSE(part.composer().isFinished()) << "waits for the jingle library";
    library.complete(jingles.library);
    jingles.pump();
    ASSERT_TRUE(part.composer().isFinished());
    // The shared pointer keeps the composer alive past the part's close, so closed() can still be
    // read.
    const std::shared_ptr<VoiceComposer> composer = part.composer().result();
    jingles.run(finished(composer->open()));
    EXPECT_EQ(composer->voices().size(), 1);
    QFuture<void> closing = part.close();
    jingles.pump();
    EXPECT_TRUE(closing.isFinished());
    EXPECT_TRUE(composer->closed());

    SharedCompletion<std::shared_ptr<JingleLibrary>> failing;
    KivoVoicePart without(jingles.sound.engine, failing.future(), platform);
    failing.fail(std::make_exception_ptr(std::runtime_error("no jingles")));
    jingles.pump();
    EXPECT_TRUE(without.composer().isFinished());
    // The future is finished but holds the library's exception, which result() throws again.
    // Closing has to cope with a composer that was never built.
    EXPECT_THROW(without.composer().result(), std::runtime_error);
    QFuture<void> closingWithout = without.close();
    jingles.pump();
    EXPECT_TRUE(closingWithout.isFinished()) << "nothing more to close";
}

}  // namespace
}  // namespace quorvalen

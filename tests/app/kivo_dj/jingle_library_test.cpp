/*
 * Drives a JingleLibrary through LibraryRig, which supplies a store on disk, a controllable sound
 * engine and a scripted file picker. Most checks compare views that have to agree: the library's
 * snapshot, the saved index, the files in the user folder and the tags loaded in the engine.
 * Coroutines are either run to their end or begun and then pumped, and a held completion stops one
 * midway so that a test can act in between. Jingle files need an answer set in the engine before
 * the library loads them.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "screens/kivo_dj/services/kivo_errors.h"
#include "jingle_rig.h"
#include "support/log_capture.h"

namespace quorvalen {
namespace {

using namespace testing;

// Kept in alphabetical order because loadedJingles() is compared as a whole list, where order
// counts. The buttons themselves run siren, horn, call.
const QStringList kBuiltIns{"app:buzina", "app:chamada", "app:sirene"};

TEST(JingleLibraryTest, OpeningPreloadsTheButtonsAndShowsThem) {
    LibraryRig rig;
    rig.open();
    EXPECT_EQ(rig.sound.controls.loadedJingles(), kBuiltIns);
    const auto views = rig.library->buttonViews();
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views[0].name, "kivoJinglesNameSiren");
    EXPECT_EQ(views[0].icon, LineIconKind::megaphone);
    EXPECT_EQ(views[1].colour, QColor::fromRgba(0xFF1E96F5));
    EXPECT_EQ(views[2].icon, LineIconKind::phone);
    EXPECT_EQ(views[2].colour, QColor::fromRgba(0xFFFFB800));
    // The length comes from the sample count the engine reports on loading: 48000 samples at 48000
    // Hz make 1.0 second. It has to reach the saved index as well as the view.
    EXPECT_EQ(views[1].durationSeconds, 1.0) << "the engine's length is kept";
    EXPECT_EQ(rig.index()["jingles"][1]["durationSeconds"], 1.0);
}

TEST(JingleLibraryTest, ARefusedButtonJingleFallsBackToItsBuiltIn) {
    LibraryRig rig;
    rig.open();
    const JingleRecord hit = rig.saveTake(QStringLiteral("Hit"));
    rig.run(rig.library->assign(JingleButton::horn, hit.id()));
    // Setting the refusal does not disturb the jingle that is already loaded. The library meets it
    // when reopening loads the button jingles afresh.
    rig.sound.controls.setJingleFile(rig.path(hit.file()), JingleLoadOutcome::refused(JingleLoadStatus::refusedFormat));
    rig.reopen();
    EXPECT_EQ(rig.library->snapshot().buttons().horn, "app:buzina");
    // The snapshot names the buttons that were put back, so a caller can tell the user about them.
    EXPECT_EQ(rig.library->snapshot().restoredButtons(), QList<JingleButton>{JingleButton::horn});
    EXPECT_EQ(rig.index()["buttons"]["buzina"], "app:buzina") << "the fallback is saved";
    // Closing has to run to its end before the library is destroyed; only then is it opened again
    // below.
    rig.run(finished(rig.library->close()));
    rig.library.reset();

    // A refused built-in has no further fallback, so opening itself fails, with the tag and the
    // status in the error.
    rig.sound.controls.setJingleFile(rig.path("app/sirene.wav"), JingleLoadOutcome::refused(JingleLoadStatus::refusedFormat));
    EXPECT_EQ(rig.openError(), "JingleLoadException(app:sirene, refusedFormat)");
}

TEST(JingleLibraryTest, TriggersGoThroughTheGateAndTheLoads) {
    LibraryRig rig;
    rig.open();
    const JingleRecord hit = rig.saveTake(QStringLiteral("Hit"));
    rig.run(rig.library->assign(JingleButton::siren, hit.id()));
    rig.run(rig.library->assign(JingleButton::call, hit.id()));
    EXPECT_EQ(rig.trigger(hit.id()), JingleTriggerOutcome::played);
    QSignalSpy changes(rig.library.get(), &JingleLibrary::changed);
    // The playing flags in the views follow the engine's snapshot, so one is taken before they are
    // read. The spy shows that it leads to a single change signal even with the jingle on two
    // buttons.
    rig.sound.snapshot();
    EXPECT_EQ(changes.count(), 1);
    const auto views = rig.library->buttonViews();
    EXPECT_TRUE(views[0].playing && views[2].playing) << "a jingle on two buttons plays on both";
    EXPECT_FALSE(views[1].playing);

    // The last argument asks whether the trigger is still wanted. Answering false refuses it, even
    // though this jingle is loaded and has just played.
    EXPECT_EQ(rig.run(rig.library->triggerJingle(hit.id(), {}, {}, [] { return false; })),
              JingleTriggerOutcome::loadRefused);

    rig.library->microphoneRecordingStarted();
    // Counted after recording has started, so that the comparison below covers the trigger alone.
    const int sessionCalls = rig.sound.platform.calls.size();
    EXPECT_EQ(rig.trigger(QStringLiteral("app:buzina")), JingleTriggerOutcome::refusedRecording);
    EXPECT_EQ(rig.sound.platform.calls.size(), sessionCalls) << "the gate is not asked";
    rig.library->microphoneRecordingStopped();

    const JingleRecord gone = rig.saveTake(QStringLiteral("Gone"));
    // A saved take stays loaded, and a loaded one could play without its file. Reopening leaves
    // just the button jingles in the engine, so the trigger has to load this one from disk, finds
    // it gone and marks the record as missing.
    rig.reopen();
    QFile::remove(rig.path(gone.file()));
    EXPECT_EQ(rig.trigger(gone.id()), JingleTriggerOutcome::loadRefused);
    EXPECT_TRUE(rig.library->snapshot().jingle(gone.id())->missing());
}

TEST(JingleLibraryTest, APanicTapWhileTheGateDecidesCancelsTheTrigger) {
    LibraryRig rig;
    rig.open();
    // With no current session the gate has to configure one, and the held completion stops it
    // there. This leaves the trigger suspended between the request and the sound.
    rig.sound.platform.current.reset();
    rig.sound.platform.holdConfigure = SharedCompletion<void>();
    auto fired = begin(rig.library->triggerJingle(QStringLiteral("app:sirene")));
    rig.pump();
    ASSERT_FALSE(fired->done()) << "the gate waits for the session";
    // The panic arrives after the trigger was accepted but before it plays. When the gate opens
    // again, the trigger must notice this and not start a sound the user has just silenced.
    rig.sound.engine.panicTap();
    rig.sound.platform.holdConfigure->complete();
    rig.pump([&] { return fired->done(); });
    EXPECT_EQ(fired->value, JingleTriggerOutcome::cancelledByPanic);
    EXPECT_TRUE(rig.sound.engine.readSnapshot().jingles.playing.isEmpty());
}

TEST(JingleLibraryTest, AFullEngineGivesUpOnlyJinglesOffTheButtons) {
    LibraryRig rig;
    rig.open();
    const JingleRecord first = rig.saveTake(QStringLiteral("First"));
    const JingleRecord second = rig.saveTake(QStringLiteral("Second"));
    // Three built-ins and two saved takes make five, so a capacity of five leaves no room for the
    // next one.
    ASSERT_EQ(rig.sound.controls.loadedJingles().size(), 5) << "saved jingles stay loaded";

    rig.sound.controls.setJingleCapacity(5);
    const JingleRecord third = rig.saveTake(QStringLiteral("Third"));
    EXPECT_FALSE(rig.sound.controls.loadedJingles().contains(first.id())) << "the least recently used goes";
    EXPECT_TRUE(rig.sound.controls.loadedJingles().contains(second.id()));
    EXPECT_TRUE(rig.sound.controls.loadedJingles().contains(third.id()));

    // The engine now holds five tags: three built-ins, Second and Third. Removing the two saved
    // jingles brings it down to three, exactly full with jingles that sit on buttons.
    rig.sound.controls.setJingleCapacity(3);
    rig.run(rig.library->remove(second.id()));
    rig.run(rig.library->remove(third.id()));
    ASSERT_EQ(rig.sound.controls.loadedJingles(), kBuiltIns);
    // Nothing may be given up to make room, so the load is refused for lack of memory and the
    // buttons keep working.
    EXPECT_EQ(rig.run(rig.library->load(first.id())).status, JingleLoadStatus::refusedMemory);
    EXPECT_EQ(rig.sound.controls.loadedJingles(), kBuiltIns) << "button jingles are never unloaded";
}

TEST(JingleLibraryTest, DeletingResetsEveryButtonInOneSavedChange) {
    LibraryRig rig;
    rig.open();
    const JingleRecord hit = rig.saveTake(QStringLiteral("Hit"));
    rig.run(rig.library->assign(JingleButton::siren, hit.id()));
    rig.run(rig.library->assign(JingleButton::horn, hit.id()));
    EXPECT_EQ(rig.library->assignedButtons(hit.id()), (QList<JingleButton>{JingleButton::siren, JingleButton::horn}));
    rig.trigger(hit.id());
    rig.sound.snapshot();

    // The spy starts after the jingle is assigned and sounding, so it counts the removal alone:
    // two buttons reset and a record dropped in a single signal.
    QSignalSpy changes(rig.library.get(), &JingleLibrary::changed);
    EXPECT_TRUE(rig.run(rig.library->remove(hit.id())));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(rig.library->snapshot().buttons(), JingleButtons{});
    EXPECT_FALSE(rig.library->snapshot().jingle(hit.id()));
    EXPECT_EQ(rig.index()["buttons"]["sirene"], "app:sirene");
    EXPECT_FALSE(QFile::exists(rig.path(hit.file())));
    EXPECT_FALSE(rig.sound.controls.loadedJingles().contains(hit.id()));
    EXPECT_TRUE(rig.sound.engine.readSnapshot().jingles.playing.isEmpty()) << "a sounding jingle is stopped";

    // Built-in jingles cannot be removed. The call answers false instead of throwing, and the
    // record stays.
    EXPECT_FALSE(rig.run(rig.library->remove(QStringLiteral("app:chamada"))));
    EXPECT_TRUE(rig.library->snapshot().jingle(QStringLiteral("app:chamada")));
}

TEST(JingleLibraryTest, NamesAreComparedTrimmedAndWithoutCase) {
    LibraryRig rig;
    rig.open();
    rig.saveTake(QStringLiteral("hit"));
    rig.saveTake(QStringLiteral("Hit 2"));
    // With "hit" and "Hit 2" saved, " Hit " is trimmed, collides with both and becomes "Hit 3".
    // Built-in jingles hold their names in English and Spanish as well as their stored key. An
    // accent or a double space inside makes a different name, so the last two come back unchanged.
    const std::pair<const char*, const char*> unique[] = {
        {" Hit ", "Hit 3"}, {"BOCINA", "BOCINA 2"}, {"siren", "siren 2"}, {"kivojinglesnamecall", "kivojinglesnamecall 2"},
        {"Sírene", "Sírene"}, {"Hit  3", "Hit  3"}};
    for (const auto& [name, expected] : unique)
        EXPECT_EQ(rig.library->uniqueName(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
    EXPECT_THROW(rig.library->uniqueName(QStringLiteral("  ")), KivoArgumentError);

    const QString source = rig.dir.filePath(QStringLiteral("take.wav"));
    write(source);
    auto taken = rig.start(rig.library->saveRecording(QStringLiteral("HIT"), source));
    ASSERT_TRUE(taken->error);
    EXPECT_NE(taken->error->find("taken"), std::string::npos);
    // The two files belong to the takes saved above: the name is checked before the source is
    // copied into the store.
    EXPECT_EQ(QDir(rig.store->userFolder()).entryList(QDir::Files).size(), 2) << "nothing is copied";
}

TEST(JingleLibraryTest, ASaveNoLongerWantedLeavesNothingBehind) {
    LibraryRig rig;
    rig.open();
    const QString source = rig.dir.filePath(QStringLiteral("take.wav"));
    write(source);
    // The engine is told in advance about the path the copy will get, where idOf(1) is the id of
    // the first jingle saved. Loading therefore succeeds, and the cancellation alone ends the
    // save.
    rig.loads(QStringLiteral("user/recorded-") + rig.idOf(1) + QStringLiteral(".wav"), 48000);
    bool wanted = true;
    auto saving = begin(rig.library->saveRecording(QStringLiteral("Late"), source, [&wanted] { return wanted; }));
    wanted = false;  // turns false before the index replaces the old one
    rig.pump([&] { return saving->done(); });
    ASSERT_TRUE(saving->error);
    EXPECT_EQ(*saving->error, "JingleSaveCancelled");
    // A cancelled save has to undo every trace: no record in the snapshot or the index, no copied
    // file and no loaded tag.
    EXPECT_EQ(rig.library->snapshot().jingles().size(), 3);
    EXPECT_EQ(rig.index()["jingles"].size(), 3u);
    EXPECT_TRUE(QDir(rig.store->userFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(rig.sound.controls.loadedJingles(), kBuiltIns);
}

TEST(JingleLibraryTest, ImportsNameTheJingleAfterTheFileAndRunOneAtATime) {
    LibraryRig rig;
    rig.open();
    const QString mp3 = rig.dir.filePath(QStringLiteral("a.b.mp3"));
    write(mp3);
    rig.loads(QStringLiteral("user/file-") + rig.idOf(1) + QStringLiteral(".wav"), 24000);
    // Answers for three imports in turn: a file the engine accepts, a dismissed dialog and a file
    // it has no answer for.
    rig.picker->picks = {PickedJingleFile{mp3, QStringLiteral("a.b.mp3")}, std::nullopt,
                         PickedJingleFile{mp3, QStringLiteral("noise.mp3")}};
    // Holds the first dialog open while the second import is begun, so that an overlap would show
    // in mostOpen.
    rig.picker->hold = SharedCompletion<void>();
    auto first = begin(rig.library->importFile());
    auto second = begin(rig.library->importFile());
    rig.pump();
    EXPECT_EQ(rig.picker->mostOpen, 1) << "the second dialog waits for the first import";
    rig.picker->hold->complete();
    rig.pump([&] { return first->done() && second->done(); });

    ASSERT_TRUE(first->value);
    const auto* imported = std::get_if<JingleImported>(&*first->value);
    ASSERT_TRUE(imported);
    // Only the last suffix is dropped: "a.b.mp3" becomes "a.b". The 24000 samples set above make
    // the 0.5 seconds checked below.
    EXPECT_EQ(imported->record.name(), "a.b");
    EXPECT_EQ(imported->record.origin(), JingleOrigin::file);
    EXPECT_EQ(imported->record.file(), QStringLiteral("user/file-") + rig.idOf(1) + QStringLiteral(".wav"));
    EXPECT_EQ(imported->record.durationSeconds(), 0.5);
    ASSERT_TRUE(second->value);
    EXPECT_TRUE(std::holds_alternative<JingleImportCancelled>(*second->value));

    LogCapture log;
    // Failing to clear the picker's temporary files is logged and does not change the import's
    // outcome, whether the picker answers false, as here, or throws, as below.
    rig.picker->clearAnswer = false;
    const JingleImportOutcome refused = rig.run(rig.library->importFile());  // the engine knows no such file
    ASSERT_TRUE(std::holds_alternative<JingleImportRefused>(refused));
    EXPECT_EQ(std::get<JingleImportRefused>(refused).status, JingleLoadStatus::refusedFile);
    EXPECT_EQ(QDir(rig.store->userFolder()).entryList(QDir::Files).size(), 1) << "the refused copy is deleted";
    EXPECT_TRUE(log.contains(QStringLiteral("Kivo DJ: picker temporary files were not cleared")));

    rig.picker->clearThrows = true;
    EXPECT_TRUE(std::holds_alternative<JingleImportCancelled>(rig.run(rig.library->importFile())));
    EXPECT_TRUE(log.contains(QStringLiteral("Kivo DJ: picker cleanup failed: no cleanup here")));
}

TEST(JingleLibraryTest, ProvisionalTakesAndSpokenPhrases) {
    LibraryRig rig;
    rig.open();
    const QString phrase = rig.dir.filePath(QStringLiteral("phrase.wav"));
    write(phrase);
    rig.sound.controls.setJingleFile(phrase, JingleLoadOutcome::loaded(12000));
    // The tag must be neither empty nor a built-in id, and the origin must be recorded or voice.
    // Each row breaks one of these rules and keeps to the other, so the message shows which check
    // refused it.
    const struct {
        const char* tag;
        JingleOrigin origin;
        const char* message;
    } refused[] = {{"", JingleOrigin::recorded, "expected a temporary identity"},
                   {"app:sirene", JingleOrigin::voice, "expected a temporary identity"},
                   {"rec:temp", JingleOrigin::file, "expected recorded or voice"},
                   {"rec:temp", JingleOrigin::app, "expected recorded or voice"}};
    for (const auto& c : refused) {
        auto loaded = rig.start(rig.library->loadProvisional(QLatin1String(c.tag), phrase, c.origin));
        EXPECT_NE(loaded->error.value_or("").find(c.message), std::string::npos) << c.tag;
    }
    EXPECT_EQ(rig.run(rig.library->loadProvisional(QStringLiteral("voice:tmp"), phrase, JingleOrigin::voice)),
              JingleLoadOutcome::loaded(12000));
    EXPECT_EQ(rig.trigger(QStringLiteral("voice:tmp")), JingleTriggerOutcome::played);
    EXPECT_EQ(rig.library->snapshot().jingles().size(), 3) << "a provisional tag is not in the catalog";
    // A provisional jingle is loaded under its tag without a record, so its owner has to unload it
    // by that tag.
    rig.run(finished(rig.library->unloadProvisional(QStringLiteral("voice:tmp"))));
    EXPECT_FALSE(rig.sound.controls.loadedJingles().contains(QStringLiteral("voice:tmp")));

    // Saving copies the phrase to a path of its own in the user folder, so the engine needs an
    // answer for that path too. 12000 samples are 0.25 seconds.
    rig.loads(QStringLiteral("user/voice-") + rig.idOf(1) + QStringLiteral(".wav"), 12000);
    const JingleRecord spoken = rig.run(rig.library->saveVoice(QStringLiteral(" Sirena "), phrase));
    // The name is trimmed first; the built-in siren already holds "Sirena" in Spanish, which leads
    // to "Sirena 2".
    EXPECT_EQ(spoken.name(), "Sirena 2");
    EXPECT_EQ(spoken.origin(), JingleOrigin::voice);
    EXPECT_EQ(spoken.durationSeconds(), 0.25);
    EXPECT_EQ(rig.index()["jingles"][3]["file"], ("user/voice-" + rig.idOf(1) + ".wav").toStdString());
}

TEST(JingleLibraryTest, AJingleStillSoundingWhenTheScreenClosesIsReleasedOnceSilent) {
    LibraryRig rig;
    rig.open();
    const JingleRecord hit = rig.saveTake(QStringLiteral("Hit"));
    // Reopening drops the saved take from the engine, so the trigger loads it on demand and it is
    // no button jingle that stays loaded anyway.
    rig.reopen();
    ASSERT_EQ(rig.trigger(hit.id()), JingleTriggerOutcome::played);
    rig.run(finished(rig.library->closeScreen()));
    EXPECT_TRUE(rig.sound.controls.loadedJingles().contains(hit.id())) << "kept while it sounds";
    // This snapshot still reports the jingle as playing, so it must not lead to a release.
    rig.sound.snapshot();
    rig.pump();
    EXPECT_TRUE(rig.sound.controls.loadedJingles().contains(hit.id()));
    // Ending the sound is not enough by itself: the library learns of the silence from the next
    // snapshot and then unloads the jingle.
    rig.sound.controls.endJingle(hit.id());
    rig.sound.snapshot();
    rig.pump();
    EXPECT_FALSE(rig.sound.controls.loadedJingles().contains(hit.id()));
}

TEST(JingleLibraryTest, ClosingRunsOnceAndRefusesLaterWork) {
    LibraryRig rig;
    rig.open();
    // Begun but not pumped, so that the close below finds one piece of work halfway and another
    // waiting behind it.
    auto assigning = begin(rig.library->assign(JingleButton::horn, QStringLiteral("app:sirene")));
    ASSERT_FALSE(assigning->done()) << "its save waits for the UI thread's pending work";
    auto queuedBehind = begin(rig.library->load(QStringLiteral("app:buzina")));
    auto closed = begin(finished(rig.library->close()));
    // A second close while the first is still running has to finish as well, without an error and
    // without tearing down twice.
    auto again = begin(finished(rig.library->close()));
    rig.pump([&] { return closed->done() && again->done(); });
    EXPECT_TRUE(closed->value && again->value);
    EXPECT_EQ(assigning->value, JingleLoadOutcome::loaded(48000)) << "work under way ends";
    EXPECT_EQ(queuedBehind->error, "JingleLibrary is closed") << "work not yet started does not run";
    EXPECT_TRUE(rig.sound.controls.loadedJingles().isEmpty());
    auto late = rig.start(rig.library->load(QStringLiteral("app:sirene")));
    EXPECT_EQ(late->error, "JingleLibrary is closed");
    // The library is destroyed only after closing is complete and the late call has been answered.
    rig.library.reset();
}

}  // namespace
}  // namespace quorvalen

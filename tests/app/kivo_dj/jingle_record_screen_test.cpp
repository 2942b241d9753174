/*
 * Tests the recorder screen in a window built by JingleScreensRig, acting through object names as
 * a user would: taps, typed names, a dragged confirmation and a closed panel. The microphone, the
 * settings and the sound output are set by the test, and recording time passes when the rig's
 * scheduler is advanced. After an action the rig is pumped so that pending coroutines and widget
 * updates run, and then texts, visibility and enabled states are compared with the recorder's and
 * the library's state. Screenshots are saved at points along the way.
 */
#include <gtest/gtest.h>

#include "jingle_screens_rig.h"
#include "screens/kivo_dj/jingles/jingle_waveform.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/widgets/speaker_rehearsal_confirm.h"
#include "support/screenshots.h"

namespace quorvalen::testing {
namespace {

// The co_return is not reached, but it makes this function a coroutine: the exception is stored in
// the returned task and surfaces when that is awaited, instead of being thrown at the caller.
QCoro::Task<void> throwing(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

TEST(JingleRecordScreenTest, ClosingWithATakeAsksFirst) {
    JingleScreensRig rig;
    auto* screen = rig.showRecorder();
    rig.panels.close();
    rig.pump();
    EXPECT_EQ(rig.panels.panel(), nullptr) << "nothing recorded: it closes at once";

    // The panel closed above, so the old pointer is not used again and a new screen is shown.
    screen = rig.showRecorder();
    rig.recordTake(Millis(2000));
    ASSERT_TRUE(screen->recorder().hasUnsavedTake());
    // With a take held, the same call leaves the panel open and raises the question instead.
    rig.panels.close();
    rig.pump();
    ASSERT_TRUE(screen->discardAsked());
    EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-discard-title")), QStringLiteral("Discard the recording?"));
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_jingle_record_discard"));

    // Starts as true, so that the false read below must have been written by askDiscard().
    bool second = true;
    // The screen and the result are passed as parameters because a coroutine keeps copies of those
    // in its frame. Captures would live in the temporary lambda, which is gone once this statement
    // ends.
    detach([](JingleRecordScreen* s, bool* out) -> QCoro::Task<void> { *out = co_await s->askDiscard(); }(screen, &second),
           "test");
    rig.pump();
    EXPECT_FALSE(second) << "a second question is answered no";

    // Answers the first question, which the refused second one left standing. The screen and the
    // take both stay.
    rig.tap(QStringLiteral("jingle-record-keep-editing"));
    EXPECT_EQ(rig.panels.panel(), screen);
    EXPECT_TRUE(screen->recorder().hasUnsavedTake());
    // Copied while the take still exists: after discarding, the recorder can no longer supply the
    // path for the check on the file.
    const QString take = *screen->recorder().takePath();
    EXPECT_TRUE(QFile::exists(take));

    rig.panels.close();
    rig.pump();
    rig.tap(QStringLiteral("jingle-record-confirm-discard"));
    EXPECT_EQ(rig.panels.panel(), nullptr);
    EXPECT_FALSE(QFile::exists(take)) << "the take is deleted";
}

TEST(JingleRecordScreenTest, SavesUnderAFreshDefaultName) {
    JingleScreensRig rig;
    auto* screen = rig.showRecorder();
    EXPECT_EQ(screen->nameText(), QStringLiteral("Call 2")) << "the built-in call holds the plain name";
    rig.recordTake(Millis(1500));
    EXPECT_TRUE(rig.shown(QStringLiteral("jingle-waveform")));
    EXPECT_TRUE(rig.enabled(QStringLiteral("jingle-record-save")));

    auto* name = rig.find<QLineEdit>(QStringLiteral("jingle-record-name"));
    // Spaces alone count as blank, so the button goes by the trimmed text and not by its length.
    name->setText(QStringLiteral("   "));
    rig.pump();
    EXPECT_FALSE(rig.enabled(QStringLiteral("jingle-record-save"))) << "a blank name cannot be saved";
    name->setText(QStringLiteral("Call 2"));
    rig.pump();
    // Saving loads the stored copy, so the engine needs an answer for its path. 72000 samples at
    // 48000 Hz match the 1.5 second take.
    rig.jingles.loads(QStringLiteral("user/recorded-") + rig.jingles.idOf(1) + QStringLiteral(".wav"), 72000);
    rig.tap(QStringLiteral("jingle-record-save"));
    EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-notice")), QStringLiteral("Recording saved: Call 2"));
    // After the save "Call 2" is taken as well, so the field moves on to the next free name, ready
    // for another recording.
    EXPECT_EQ(screen->nameText(), QStringLiteral("Call 3"));
    const auto jingles = rig.jingles.library->snapshot().jingles();
    EXPECT_EQ(jingles.last().name(), QStringLiteral("Call 2"));
    EXPECT_EQ(jingles.last().origin(), JingleOrigin::recorded);
    EXPECT_FALSE(rig.shown(QStringLiteral("jingle-waveform"))) << "the saved take is gone from the screen";
}

TEST(JingleRecordScreenTest, OnlyATakenNameIsShownAsTaken) {
    JingleScreensRig rig;
    auto* screen = rig.showRecorder();
    const QString taken = QStringLiteral("A jingle with this name already exists");
    // Runs an error through the screen and returns what came out again. An empty result means that
    // the screen handled the error and shows a message; a text means that it was passed on. Either
    // way the screen must not stay busy.
    auto outcome = [&](std::exception_ptr error) {
        auto finished = beginVoid(screen->run([error] { return throwing(error); }));
        rig.pump();
        EXPECT_TRUE(finished->done);
        EXPECT_FALSE(screen->busy());
        return finished->error;
    };
    // Both parts have to match: the argument called name and the reason taken. The cases below
    // change one of them at a time.
    EXPECT_EQ(outcome(std::make_exception_ptr(KivoArgumentError(QStringLiteral("name"), QStringLiteral("Call"),
                                                                QStringLiteral("taken")))),
              std::nullopt);
    EXPECT_EQ(screen->message(), taken);

    struct Case {
        std::exception_ptr error;
        std::optional<QString> message;  // none: passed on
    };
    // The first row has the right reason for another argument, the second the right argument for
    // another reason, and the third is an unrelated exception type. These are passed on. File and
    // format errors each have a text of their own.
    const Case cases[] = {
        {std::make_exception_ptr(KivoArgumentError(QStringLiteral("jingleId"), QStringLiteral("x"), QStringLiteral("taken"))),
         std::nullopt},
        {std::make_exception_ptr(KivoArgumentError(QStringLiteral("name"), QString(), QStringLiteral("must not be empty"))),
         std::nullopt},
        {std::make_exception_ptr(std::out_of_range("Cut outside the take")), std::nullopt},
        {std::make_exception_ptr(JingleFileError(QStringLiteral("Cannot write"), QStringLiteral("/x"))),
         QStringLiteral("The recording could not be saved")},
        {std::make_exception_ptr(JingleFormatError(QStringLiteral("Not a WAV file"))),
         QStringLiteral("The file could not be read.")},
    };
    for (const Case& c : cases) {
        // Puts the "taken" message on the screen before each case. An error that is passed on must
        // leave it standing, which is why the expected text falls back to taken.
        screen->run([] { return throwing(std::make_exception_ptr(KivoArgumentError(QStringLiteral("name"), QString(),
                                                                                  QStringLiteral("taken")))); });
        rig.pump();
        const std::optional<std::string> passed = outcome(c.error);
        EXPECT_EQ(passed.has_value(), !c.message) << errorTextOf(c.error).toStdString();
        EXPECT_EQ(screen->message(), c.message.value_or(taken)) << errorTextOf(c.error).toStdString();
    }
}

TEST(JingleRecordScreenTest, RecordingShowsLevelTimeAndTheTake) {
    JingleScreensRig rig;
    auto* screen = rig.showRecorder();
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_jingle_record_idle"));
    EXPECT_TRUE(rig.enabled(QStringLiteral("jingle-record-start")));
    EXPECT_FALSE(rig.shown(QStringLiteral("jingle-record-block")));
    // The screen does not open a dialog itself; it reports the wish through a callback that the
    // rig records.
    rig.tap(QStringLiteral("jingle-record-choose-file"));
    EXPECT_EQ(rig.calls, QStringList{QStringLiteral("file")});

    rig.tap(QStringLiteral("jingle-record-start"));
    // The elapsed time follows the scheduler and not the real clock, so 2000 ms show as exactly
    // 0:02.
    rig.jingles.sound.scheduler.advance(Millis(2000));
    rig.pump();
    EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-level")), QStringLiteral("Microphone: -20.0 dBFS"));
    EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-elapsed")), QStringLiteral("0:02"));
    EXPECT_TRUE(rig.jingles.library->microphoneRecording());
    EXPECT_TRUE(rig.find<JingleAction>(QStringLiteral("jingles-phrase"))->isVisible());
    EXPECT_FALSE(rig.enabled(QStringLiteral("jingles-phrase"))) << "no phrase while the microphone records";
    EXPECT_FALSE(rig.enabled(QStringLiteral("jingles-pad-sirene")));
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_jingle_record_recording"));
    // Set before the stop, since that is when the take is made: 96000 samples give the duration of
    // 2.0 seconds checked below.
    rig.recorders.mic->takeSamples = 48000 * 2;
    rig.tap(QStringLiteral("jingle-record-stop"));
    EXPECT_FALSE(rig.shown(QStringLiteral("jingle-record-dot")));

    auto* wave = rig.find<JingleWaveform>(QStringLiteral("jingle-waveform"));
    ASSERT_TRUE(wave && wave->isVisible());
    EXPECT_EQ(wave->height(), 176);
    EXPECT_DOUBLE_EQ(wave->values().duration, 2.0);
    EXPECT_TRUE(wave->values().onCut);
    // Moves the cut in the widget and reads it back from the recorder, which holds the value that
    // saving and previewing work with.
    wave->moveStart(0.5);
    rig.pump();
    EXPECT_DOUBLE_EQ(screen->recorder().cutStart(), 0.5) << "the waveform sets the recorder's cut";
    EXPECT_EQ(rig.find<JingleAction>(QStringLiteral("jingle-record-again"))->caption(), QStringLiteral("Record again"));
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_jingle_record_take"));

    // Discarding here is an explicit choice, so no question follows, unlike closing the panel with
    // a take held.
    rig.tap(QStringLiteral("jingle-record-discard"));
    EXPECT_FALSE(screen->recorder().take()) << "the cut action discards without a question";
    EXPECT_FALSE(screen->discardAsked());
    rig.tap(QStringLiteral("jingle-record-back"));
    EXPECT_EQ(rig.calls.last(), QStringLiteral("back")) << "nothing held: back goes at once";
}

TEST(JingleRecordScreenTest, BluetoothWarnsAndABusyLinkGivesTheDeckReason) {
    struct Case {
        OutputKind kind;
        bool warned;
    };
    // The three Bluetooth kinds warn, while a cable does not.
    const Case cases[] = {{OutputKind::bluetoothMusic, true}, {OutputKind::bluetoothCall, true},
                          {OutputKind::bluetoothLe, true}, {OutputKind::cable, false}};
    for (const Case& c : cases) {
        JingleScreensRig rig;
        rig.showRecorder();
        rig.output(c.kind, QStringLiteral("Car kit"));
        EXPECT_EQ(rig.shown(QStringLiteral("jingle-record-bluetooth")), c.warned) << int(c.kind);
        // A call link also blocks the start button. The rest of the loop body checks that for this
        // one kind.
        if (c.kind != OutputKind::bluetoothCall) continue;
        EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-bluetooth")),
                  QStringLiteral("With Bluetooth, recording on the microphone can drop the sound"));
        EXPECT_FALSE(rig.enabled(QStringLiteral("jingle-record-start")));
        EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-block")), QStringLiteral("Wait for the jingle to end to record"));
        saveScreenshot(rig.window.get(), QStringLiteral("kivo_jingle_record_bluetooth"));
        // A playing deck changes the reason in the same row, so the text has to be worked out
        // again when the engine's state changes.
        auto played = rig.jingles.start(rig.jingles.sound.gated().play(DeckId::a));
        rig.jingles.sound.snapshot();
        rig.pump();
        EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-block")), QStringLiteral("Stop the decks to record"));
    }
}

TEST(JingleRecordScreenTest, ADeniedMicrophoneOffersTheSettingsAndIsReadAgainOnReturn) {
    // A value of 899 gives the compact layout. The checks at the end show what that means: the
    // waveform is 64 high instead of 176, and the save action is 48 wide with no caption.
    JingleScreensRig rig(899);
    rig.recorders.mic->permission = false;
    // Makes the attempt to open the settings fail, so that the notice for that case can be
    // checked.
    rig.settingsOpen = false;
    auto* screen = rig.showRecorder();
    EXPECT_TRUE(screen->compact());
    // Whether or not the window's activation already read it, an activation reads the permission.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    rig.pump();
    EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-block")), QStringLiteral("Recording needs the microphone permission"));
    EXPECT_FALSE(rig.enabled(QStringLiteral("jingle-record-start")));
    EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-notice")), QString()) << "the reason row already tells it";
    rig.tap(QStringLiteral("jingle-record-settings"));
    EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-notice")), QStringLiteral("Settings could not be opened"));

    // Stands for the user granting the permission in the settings and coming back: the activation
    // alone must bring the start button back, without a tap on this screen.
    rig.recorders.mic->permission = true;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    rig.pump();
    EXPECT_FALSE(rig.shown(QStringLiteral("jingle-record-settings")));
    EXPECT_TRUE(rig.enabled(QStringLiteral("jingle-record-start")));

    rig.recordTake(Millis(1500));
    EXPECT_EQ(rig.find<JingleWaveform>(QStringLiteral("jingle-waveform"))->height(), 64);
    EXPECT_EQ(rig.find<JingleAction>(QStringLiteral("jingle-record-save"))->caption(), QString());
    EXPECT_EQ(rig.find<JingleAction>(QStringLiteral("jingle-record-save"))->width(), 48);
    // Without a caption the action still needs its word for screen readers.
    EXPECT_EQ(rig.find<JingleAction>(QStringLiteral("jingle-record-save"))->accessibleName(), QStringLiteral("Save"));
}

TEST(JingleRecordScreenTest, APreviewOnTheSpeakerWaitsForTheConfirmation) {
    JingleScreensRig rig;
    auto* screen = rig.showRecorder();
    rig.recordTake(Millis(1500));
    // The preview loads the take from its own temporary path, before any save, so that path needs
    // an answer from the engine.
    rig.jingles.sound.controls.setJingleFile(*screen->recorder().takePath(), JingleLoadOutcome::loaded(72000));
    // Chosen after recording, so that the speaker affects the preview alone. The tap then brings
    // up the confirmation in place of the cut's actions, and nothing has to sound yet.
    rig.output(OutputKind::speaker, QStringLiteral("Phone speaker"));
    rig.tap(QStringLiteral("jingle-record-preview"));
    ASSERT_TRUE(screen->speakerConfirmation());
    auto* confirm = rig.window->findChild<SpeakerRehearsalConfirm*>();
    ASSERT_TRUE(confirm && confirm->isVisible());
    EXPECT_FALSE(rig.shown(QStringLiteral("jingle-record-save")));
    // Dragging over the full travel and letting go there is what confirms; the update alone does
    // not finish the gesture.
    confirm->dragUpdate(confirm->travel());
    confirm->dragEnd();
    rig.pump();
    EXPECT_FALSE(screen->speakerConfirmation());
    EXPECT_EQ(screen->message(), std::nullopt);
    // The preview plays under a fixed tag of the recorder, since the take has no jingle id before
    // it is saved.
    EXPECT_TRUE(rig.jingles.sound.engine.readSnapshot().jingles.playing.contains(JingleRecorder::kPreviewTag))
        << "confirmed, the cut plays";
    EXPECT_TRUE(rig.shown(QStringLiteral("jingle-record-save")));
}

TEST(JingleRecordScreenTest, TextsInSpanishAndPortuguese) {
    struct Case {
        AppLocale locale;
        const char* name;
        const char* title;
        const char* jingles;
        const char* mine;
    };
    // The default name ends in 2 in each language because the built-in call holds the translated
    // word itself.
    const Case cases[] = {{AppLocale::spanish(), "Llamada 2", "Grabar con el micrófono", "Jingles", "Mías"},
                          {AppLocale::brazilianPortuguese(), "Chamada 2", "Gravar no microfone", "Vinhetas", "Minhas"}};
    for (const Case& c : cases) {
        JingleScreensRig rig(1280, c.locale);
        auto* screen = rig.showRecorder();
        EXPECT_EQ(screen->nameText(), QString::fromUtf8(c.name));
        EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-title")), QString::fromUtf8(c.title));
        EXPECT_EQ(rig.textOf(QStringLiteral("jingles-title")), QString::fromUtf8(c.jingles));
        // Nothing was recorded, so the recorder closes at once and makes room for the jingles
        // screen.
        rig.panels.close();
        rig.pump();
        rig.showJingles();
        EXPECT_EQ(rig.find(QStringLiteral("jingles-filter-2"))->accessibleName(), QString::fromUtf8(c.mine));
    }
}

TEST(JingleRecordScreenTest, ElapsedTimeInMinutesAndSeconds) {
    struct Case {
        std::int64_t micros;
        const char* text;
    };
    // Part seconds are cut off and not rounded: 59'999'999 microseconds are still 0:59, and 65.4
    // seconds give 1:05. Seconds have two digits, while minutes are not padded.
    for (const Case& c : {Case{0, "0:00"}, Case{59'999'999, "0:59"}, Case{65'400'000, "1:05"}, Case{600'000'000, "10:00"}})
        EXPECT_EQ(JingleRecordScreen::elapsedText(std::chrono::microseconds(c.micros)), QString::fromLatin1(c.text));
}

}  // namespace
}  // namespace quorvalen::testing

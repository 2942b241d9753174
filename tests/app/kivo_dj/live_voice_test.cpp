/*
 * Checks the life of a press on LiveVoice: asking for permission, entering the record session,
 * opening the microphone, handing blocks to the engine and releasing. A press leaves one
 * live_voice_press note whose fields give the milliseconds since the press at which its steps were
 * reached, and the tests compare that text exactly, which works because time comes from a virtual
 * clock. Further tests cover the localized notices, the conversion of PCM bytes to floats, and the
 * part that ties the voice to the application state.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/voice/kivo_live_voice_part.h"
#include "screens/kivo_dj/voice/live_voice.h"
#include "screens/kivo_dj/voice/record_live_mic_capture.h"
#include "live_voice_rig.h"
#include "sound_path_rig.h"
#include "support/fake_audio_plugins.h"

namespace quorvalen::testing {
namespace {

TEST(LiveVoiceTest, RefusalsNoteTheirOutcomeOnce) {
    struct Case {
        const char* name;
        bool allowed;
        RecordSessionOutcome session;
        LiveVoiceFailure failure;
        const char* note;
        QStringList sessionCalls;
    };
    // A refused permission ends the press before the session is asked, so there is neither an
    // enter nor a permission_ms. The two session refusals come after the permission and show
    // permission_ms=0 because the clock never moves. Of these two, only the busy one is followed
    // by a leave.
    const Case cases[] = {
        {"permission", false, RecordSessionOutcome::entered, LiveVoiceFailure::permissionDenied,
         "outcome=permissionDenied", {}},
        {"armed", true, RecordSessionOutcome::refusedTransitionArmed, LiveVoiceFailure::transitionArmed,
         "permission_ms=0;outcome=transitionArmed", {"enter"}},
        {"busy", true, RecordSessionOutcome::refusedBluetoothBusy, LiveVoiceFailure::unavailable,
         "permission_ms=0;outcome=unavailable", {"enter", "leave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveVoiceRig rig;
        rig.capture.allowed = c.allowed;
        rig.session.outcome = c.session;
        rig.voice->press();
        settle();
        EXPECT_FALSE(rig.voice->pressed());
        EXPECT_EQ(rig.voice->failure(), c.failure);
        EXPECT_EQ(rig.pressNotes(), QStringList{QString::fromLatin1(c.note)});
        EXPECT_EQ(rig.session.calls, c.sessionCalls);
        EXPECT_EQ(rig.capture.starts, 0);
        rig.release();  // not pressed: nothing more
        EXPECT_EQ(rig.pressNotes().size(), 1);
    }
}

TEST(LiveVoiceTest, TalkingNotesTheFirstBlockAndReleaseAddsNothing) {
    LiveVoiceRig rig;
    // Holding the permission lets 4 ms pass before it is answered. Session and microphone then
    // open without the clock moving, so all three times read 4. The first block comes 20 ms later
    // and reads 24, because the times count from the press and not from the step before.
    rig.capture.holdPermission.emplace();
    rig.voice->press();
    settle();
    EXPECT_TRUE(rig.voice->pressed());
    rig.clock.advance(Millis(4));
    rig.capture.holdPermission->complete();
    settle();
    ASSERT_EQ(rig.capture.starts, 1);
    // The microphone is already open here, yet the note waits for the first block.
    EXPECT_TRUE(rig.pressNotes().isEmpty());
    rig.clock.advance(Millis(20));
    emit rig.capture.block(QVector<float>{0.5f, -0.5f});
    emit rig.capture.block(QVector<float>{0.25f});
    ASSERT_EQ(rig.pressNotes().size(), 1);
    EXPECT_EQ(rig.pressNotes().first(), QStringLiteral("permission_ms=4;session_ms=4;mic_ms=4;first_block_ms=24;outcome=talking"));
    // Both blocks reach the engine, although only the first one wrote the note.
    EXPECT_EQ(rig.controls.liveVoice().size(), 2);
    rig.release();
    EXPECT_FALSE(rig.voice->pressed());
    EXPECT_EQ(rig.voice->failure(), LiveVoiceFailure::none);
    EXPECT_EQ(rig.pressNotes().size(), 1);
    EXPECT_EQ(rig.capture.stops, 1);
    // A block can still arrive after stop, so the voice itself has to drop it.
    emit rig.capture.block(QVector<float>{1.0f});
    EXPECT_EQ(rig.controls.liveVoice().size(), 2) << "blocks after the release are not handed on";
    EXPECT_TRUE(rig.voice->sessionHeld()) << "the session is kept for the next press";
}

TEST(LiveVoiceTest, ReleaseRacesStopTheLaterSteps) {
    {
        SCOPED_TRACE("release while the permission is asked");
        LiveVoiceRig rig;
        rig.capture.holdPermission.emplace();
        rig.voice->press();
        settle();
        rig.release();
        // There is no permission_ms, because the release came before the answer.
        EXPECT_EQ(rig.pressNotes(), QStringList{QStringLiteral("outcome=released")});
        // The late answer is a yes, and it must not carry the abandoned press on to the microphone
        // or write a second note.
        rig.capture.holdPermission->complete();
        settle();
        EXPECT_EQ(rig.capture.starts, 0);
        EXPECT_EQ(rig.pressNotes().size(), 1);
    }
    {
        SCOPED_TRACE("release while the microphone opens");
        LiveVoiceRig rig;
        rig.capture.holdStart.emplace();
        rig.voice->press();
        settle();
        ASSERT_EQ(rig.capture.starts, 1);
        // The clock moves only after permission and session were timed, so both stay at 0. The
        // note has no mic_ms because start has not returned yet.
        rig.clock.advance(Millis(7));
        rig.release();
        EXPECT_EQ(rig.pressNotes(), QStringList{QStringLiteral("permission_ms=0;session_ms=0;outcome=released")});
        EXPECT_EQ(rig.capture.stops, 1);
        // The release has already called stop once, but start was still pending then. When start
        // finishes afterwards the microphone would be left running with nobody pressing, hence the
        // second stop.
        rig.capture.holdStart->complete();
        settle();
        EXPECT_EQ(rig.capture.stops, 2) << "the capture that just started is stopped again";
        emit rig.capture.block(QVector<float>{0.1f});
        EXPECT_TRUE(rig.controls.liveVoice().isEmpty());
        EXPECT_EQ(rig.pressNotes().size(), 1);
    }
}

TEST(LiveVoiceTest, PressesAfterCloseOrWhilePressedAreIgnored) {
    LiveVoiceRig rig;
    rig.capture.holdPermission.emplace();
    QSignalSpy changes(rig.voice.get(), &LiveVoice::changed);
    rig.voice->press();
    rig.voice->press();
    // Counted before any settle, so the signal was emitted within the first press itself, and the
    // second press added none.
    EXPECT_EQ(changes.size(), 1);
    rig.capture.holdPermission->complete();
    settle();
    EXPECT_EQ(rig.capture.starts, 1);
    QFuture<void> closing = rig.voice->close();
    settle();
    EXPECT_TRUE(closing.isFinished());
    EXPECT_FALSE(rig.voice->pressed());
    EXPECT_EQ(rig.session.calls, (QStringList{"enter", "leave"})) << "released first, then the session is left";
    // A press after close must not set pressed or open the microphone, so starts stays at the 1 of
    // the earlier press.
    rig.voice->press();
    settle();
    EXPECT_FALSE(rig.voice->pressed());
    EXPECT_EQ(rig.capture.starts, 1);
}

TEST(LiveVoiceTest, PrepareHoldsTheSessionOnlyWhenAlreadyGranted) {
    for (const bool granted : {true, false}) {
        LiveVoiceRig rig;
        // allowed stays true in both rounds, so the empty call list of the second one shows that
        // prepare goes by permissionGranted and not by the answer of ensurePermission.
        rig.capture.granted = granted;
        detach(rig.voice->prepare(), "test");
        settle();
        EXPECT_EQ(rig.voice->sessionHeld(), granted);
        EXPECT_EQ(rig.session.calls, granted ? QStringList{"enter"} : QStringList{});
    }
}

TEST(LiveVoiceTest, AFailingMicrophoneGivesBackTheSession) {
    LiveVoiceRig rig;
    // The session is entered before the microphone is opened, so when start throws the session has
    // to be left again. The note carries permission_ms and session_ms but no mic_ms, as the
    // microphone never opened.
    rig.capture.startThrows = true;
    rig.voice->press();
    settle();
    EXPECT_EQ(rig.voice->failure(), LiveVoiceFailure::unavailable);
    EXPECT_FALSE(rig.voice->sessionHeld());
    EXPECT_EQ(rig.session.calls, (QStringList{"enter", "leave"}));
    EXPECT_EQ(rig.pressNotes(), QStringList{QStringLiteral("permission_ms=0;session_ms=0;outcome=unavailable")});
}

TEST(LiveVoiceTest, NoNoteOnceTheEngineIsDisposed) {
    LiveVoiceRig rig;
    rig.capture.allowed = false;
    // The engine is gone before the press: the refusal still shows in failure(), while no note is
    // written.
    detach(rig.engine.dispose(), "test");
    settle();
    rig.voice->press();
    settle();
    EXPECT_EQ(rig.voice->failure(), LiveVoiceFailure::permissionDenied);
    EXPECT_TRUE(rig.pressNotes().isEmpty());
}

TEST(LiveVoiceTest, NoticesInTheThreeLanguages) {
    struct Case {
        AppLocale locale;
        LiveVoiceFailure failure;
        const char* text;
    };
    const Case cases[] = {
        {AppLocale::english(), LiveVoiceFailure::permissionDenied, "No microphone: check the permission in Settings"},
        {AppLocale::spanish(), LiveVoiceFailure::transitionArmed, "Espera a que termine el paso automático para hablar"},
        {AppLocale::brazilianPortuguese(), LiveVoiceFailure::unavailable, "Não consegui abrir o microfone. Tente de novo"},
        {AppLocale::english(), LiveVoiceFailure::none, ""},
    };
    for (const Case& c : cases) {
        syncActiveLocale(c.locale);
        // The text follows the locale made active just before, and a failure of none gives an
        // empty notice.
        EXPECT_EQ(liveVoiceNotice(nullptr, c.failure), QString::fromUtf8(c.text));
    }
    // The active locale is shared state that outlives this test, so English is put back for the
    // tests that follow.
    syncActiveLocale(AppLocale::english());
}

TEST(RecordLiveMicCaptureTest, Pcm16ToFloat) {
    struct Case {
        QByteArray bytes;
        QVector<float> samples;
    };
    // Each pair of bytes is a signed little-endian sample divided by 32768: 00 80 is -32768 and
    // gives exactly -1.0, while FF 7F is 32767 and stays just below 1.0. The row of five bytes
    // gives two samples, as the odd last byte is dropped. Lengths are passed explicitly because
    // the data contains zero bytes, where a plain C string would end.
    const Case cases[] = {
        {QByteArray("\x00\x80", 2), {-1.0f}},
        {QByteArray("\xFF\x7F", 2), {32767.0f / 32768.0f}},
        {QByteArray("\x00\x00\x01\x00\x05", 5), {0.0f, 1.0f / 32768.0f}},
        {QByteArray(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(RecordLiveMicCapture::pcm16ToFloat(c.bytes), c.samples);
}

TEST(RecordLiveMicCaptureTest, StartsTheDeskFormatAndConvertsBlocks) {
    FakeRecorderFactory recorders;
    RecordLiveMicCapture capture(recorders.createRecorder(), nullptr);
    QSignalSpy blocks(&capture, &LiveMicCapture::block);
    // The 44100 passed here does not reach the recorder, which is started with 48000, one channel
    // and no automatic gain.
    detach(capture.start(44100), "test");
    settle();
    ASSERT_EQ(recorders.state->starts.size(), 1u);
    EXPECT_EQ(recorders.state->starts[0].sampleRate, 48000);
    EXPECT_EQ(recorders.state->starts[0].numChannels, 1);
    EXPECT_FALSE(recorders.state->starts[0].autoGain);
    // Four bytes from the recorder make one block of two samples, not one signal per sample.
    recorders.state->handlers.onData(QByteArray("\x00\x80\xFF\x7F", 4));
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0][0].value<QVector<float>>(), (QVector<float>{-1.0f, 32767.0f / 32768.0f}));
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

TEST(KivoLiveVoicePartTest, LeavingTheForegroundReleasesAndKeepsTheSession) {
    SoundPathRig rig;
    FakeRecorderFactory recorders;
    KivoLiveVoicePart part(rig.engine, rig.session(), recorders, nullptr, rig.scheduler);
    settle();
    EXPECT_TRUE(part.ready().isFinished());
    EXPECT_FALSE(part.liveVoice().sessionHeld()) << "without a permission facility nothing is taken early";
    part.liveVoice().press();
    settle();
    ASSERT_TRUE(part.liveVoice().pressed());
    ASSERT_EQ(recorders.state->starts.size(), 1u);
    // The samples are 0x4000 and 0xC000, that is 16384 and -16384, so divided by 32768 the engine
    // gets 0.5 and -0.5.
    recorders.state->handlers.onData(QByteArray("\x00\x40\x00\xC0", 4));
    ASSERT_EQ(rig.controls.liveVoice().size(), 1);
    EXPECT_EQ(rig.controls.liveVoice().first(), (QVector<float>{0.5f, -0.5f}));
    // Hiding the application ends the press like a release does. The record session stays held,
    // seen both from the voice and from the session itself, until close gives it back.
    part.handle(Qt::ApplicationHidden);
    settle();
    EXPECT_FALSE(part.liveVoice().pressed());
    EXPECT_TRUE(part.liveVoice().sessionHeld());
    EXPECT_TRUE(rig.session().recordHeld());
    QFuture<void> closing = part.close();
    settle();
    EXPECT_TRUE(closing.isFinished());
    EXPECT_FALSE(rig.session().recordHeld()) << "closing leaves the record session";
}

}  // namespace
}  // namespace quorvalen::testing

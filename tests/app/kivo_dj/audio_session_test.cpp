/*
 * A scripted platform session and an engine double let these tests stop, refuse or outdate a
 * session switch at a chosen moment. Switches to playback and to recording go through one queue in
 * KivoAudioSession; the tests start them with begin, let them run with settle, then read the
 * outcome, the ordered platform calls and the notes left on the engine. Ownership, the output
 * route and registered activities are read through callbacks, so a test changes the answer by
 * changing a plain variable. The last test needs no fixture and covers the fixed configurations
 * and the desktop session.
 */
#include <gtest/gtest.h>

#include "support/run_task.h"
#include "sound_path_rig.h"

namespace quorvalen {
namespace {

using namespace testing;

// Members are built in the order written and destroyed in reverse, so the session must stay last:
// it takes the engine and the platform, and its callbacks read `owner` and `routeError`.
class AudioSessionTest : public ::testing::Test {
public:
    VirtualScheduler scheduler;
    FakeKivoEngine engine;
    FakeEngineControls controls{engine};
    ScriptedAudioSession platform;
    bool owner = true;
    // When set, reading the output route throws this text; when empty, the route is the speaker.
    std::optional<std::string> routeError;
    KivoAudioSession session{engine, [this] { return owner; },
                             [this]() -> QCoro::Task<ActiveAudioOutput> {
                                 if (routeError) throw std::runtime_error(*routeError);
                                 co_return ActiveAudioOutput{OutputKind::speaker, QStringLiteral("Phone"), 2, {}};
                             },
                             SharedAudioSessionPort(platform)};

    QList<EngineNote> notes() const { return controls.notes(); }
};

TEST_F(AudioSessionTest, SwitchesRunOneAfterAnotherAndASecondSwitchOnlyActivates) {
    // Holding the configure call keeps the first switch unfinished, so the second has to wait in
    // the queue.
    platform.holdConfigure = SharedCompletion<void>();
    auto first = begin(session.ensureKivoSession());
    auto second = begin(session.ensureKivoSession());
    settle();
    // Only the first switch has reached the platform; a second one running alongside would have
    // added another "current".
    EXPECT_EQ(platform.calls, QStringList({"current", "configure playback"}));

    platform.holdConfigure->complete();
    settle();
    ASSERT_TRUE(first->value && second->value);
    EXPECT_TRUE(*first->value);
    EXPECT_TRUE(*second->value);
    // The first switch reads, configures and activates. The second reads, finds playback already
    // in place and goes straight to activating.
    EXPECT_EQ(platform.calls, QStringList({"current", "configure playback", "activate", "current", "activate"}));
    // Two switches leave one note, because the second changed no configuration.
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(notes()[0], (EngineNote{"audio_session", "kivo; before=speaker; after=speaker"}));
}

TEST_F(AudioSessionTest, ASwitchBehindAFailingOneStillRuns) {
    // One refusal is scripted: the first switch uses it up and the second gets through.
    platform.configureFailures = 1;
    routeError = "no route";
    auto failing = begin(session.ensureKivoSession());
    auto next = begin(session.ensureKivoSession());
    settle();
    ASSERT_TRUE(failing->error);
    EXPECT_EQ(*failing->error,
              "KivoAudioSessionException: the system refused the kivo session (platform said no)");
    ASSERT_TRUE(next->value);
    EXPECT_TRUE(*next->value);
    ASSERT_EQ(notes().size(), 2);
    EXPECT_EQ(notes()[0], (EngineNote{"audio_session_failed", "kivo: platform said no"}));
    // An unreadable route does not fail the switch. The error text takes the place of the route in
    // the note, both before and after.
    EXPECT_EQ(notes()[1],
              (EngineNote{"audio_session", "kivo; before=unreadable(no route); after=unreadable(no route)"}));
}

TEST_F(AudioSessionTest, ASwitchThatBecomesStaleWhileWaitingGivesUpQuietly) {
    platform.holdConfigure = SharedCompletion<void>();
    // The configure call is both held and due to fail, so the refusal arrives only after ownership
    // is lost. A stale switch then answers false, with no error, no note and no activation.
    platform.configureFailures = 1;
    auto waiting = begin(session.ensureKivoSession());
    settle();
    owner = false;  // the measurement lock came on
    platform.holdConfigure->complete();
    settle();
    ASSERT_TRUE(waiting->value);
    EXPECT_FALSE(*waiting->value);
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_FALSE(platform.calls.contains("activate"));
}

TEST_F(AudioSessionTest, ActivationRefusedFailsWithTheSessionError) {
    platform.activates = false;
    auto switching = begin(session.ensureKivoSession());
    settle();
    ASSERT_TRUE(switching->error);
    EXPECT_EQ(*switching->error, "KivoAudioSessionException: the system did not activate it");
    // Here the note carries the exception's full text, while a refused configuration is noted with
    // the platform's own words only, as in "kivo: platform said no".
    EXPECT_EQ(notes().last(), (EngineNote{"audio_session_failed", "kivo: KivoAudioSessionException: the system did not activate it"}));

    // prepareForEngine is static and works on the port alone, so it needs neither the session
    // object nor its queue. The helper turns its outcome into text to compare.
    auto prepare = [this]() -> std::string {
        try {
            runTask(KivoAudioSession::prepareForEngine(SharedAudioSessionPort(platform)));
            return "prepared";
        } catch (const KivoAudioSessionException& e) {
            return e.what();
        }
    };
    EXPECT_EQ(prepare(), "KivoAudioSessionException: the system did not activate it");
    platform.activates = true;
    platform.configureFailures = 1;
    EXPECT_EQ(prepare(), "KivoAudioSessionException: the system refused the playback session (platform said no)");
    // The single scripted refusal was spent by the call before, so the same preparation now
    // succeeds.
    EXPECT_EQ(prepare(), "prepared");
    EXPECT_EQ(platform.current->iosCategory.value_or("none").toStdString(), "playback");
}

TEST_F(AudioSessionTest, TheHeldRecordSessionIsKeptUntilInvalidatedAndReleasedToPlayback) {
    auto held = begin(session.holdRecordSession({}));
    settle();
    ASSERT_EQ(held->value, RecordSessionOutcome::entered);
    EXPECT_TRUE(session.recordHeld());
    EXPECT_EQ(session.recordMarker(), 0);
    EXPECT_EQ(platform.calls.count("configure playAndRecord"), 1);

    // A second hold while the first still stands is answered without touching the platform: both
    // counts stay at 1.
    held = begin(session.holdRecordSession({}));
    settle();
    EXPECT_EQ(held->value, RecordSessionOutcome::entered);
    EXPECT_EQ(platform.calls.count("configure playAndRecord"), 1);
    EXPECT_EQ(platform.calls.count("activate"), 1);

    // Invalidating empties the marker, so the next hold may not rely on the earlier one and
    // activates again, taking the count from 1 to 2. The marker is back once that hold has
    // entered.
    session.invalidatePendingSwitches();
    EXPECT_EQ(session.recordMarker(), std::nullopt);
    held = begin(session.holdRecordSession({}));
    settle();
    EXPECT_EQ(held->value, RecordSessionOutcome::entered);
    EXPECT_EQ(platform.calls.count("activate"), 2);  // through the queue, the configuration already in place
    EXPECT_EQ(session.recordMarker(), 0);

    // While the record session is held, the desk's ensure keeps it.
    auto ensured = begin(session.ensureKivoSession());
    settle();
    EXPECT_EQ(ensured->value, true);
    EXPECT_EQ(platform.current->iosCategory.value_or("none").toStdString(), "playAndRecord");

    // Only the release brings the playback category back; the ensure above answered true but left
    // recording in place.
    auto released = begin(session.releaseRecordSession());
    settle();
    EXPECT_EQ(released->value, true);
    EXPECT_FALSE(session.recordHeld());
    EXPECT_EQ(session.recordMarker(), std::nullopt);
    EXPECT_EQ(platform.current->iosCategory.value_or("none").toStdString(), "playback");
    EXPECT_TRUE(notes().last().detail.startsWith("kivo; before="));
}

TEST_F(AudioSessionTest, AFailedOrCancelledHoldLetsGo) {
    // A refused configuration ends the hold as an outcome and not as an exception, unlike
    // ensureKivoSession, and the session no longer counts as held.
    platform.configureFailures = 1;
    auto held = begin(session.holdRecordSession({}));
    settle();
    EXPECT_EQ(held->value, RecordSessionOutcome::failed);
    EXPECT_FALSE(session.recordHeld());

    // The callback says whether the hold is still wanted, and an empty one, as above, sets no such
    // condition. The scripted refusal is already used up, so this outcome comes from the callback.
    held = begin(session.holdRecordSession([] { return false; }));
    settle();
    EXPECT_EQ(held->value, RecordSessionOutcome::cancelled);
    EXPECT_FALSE(session.recordHeld());
}

TEST_F(AudioSessionTest, RecordAvailabilityFollowsTheActivities) {
    bool jingle = true;
    bool armed = false;
    // Activities are asked through their callback at each query, so changing the local flag is
    // enough. The flags belong to this test and the session to the fixture, so both activities are
    // unregistered before the test ends.
    auto sounding = std::make_shared<KivoSoundActivity>(KivoSoundActivity{KivoSoundActivityKind::soundPlaying, [&] { return jingle; }});
    auto transition = std::make_shared<KivoSoundActivity>(KivoSoundActivity{KivoSoundActivityKind::transitionArmed, [&] { return armed; }});
    session.registerActivity(sounding);
    // Registering the same activity twice counts once: the single unregister at the end is enough
    // to make its kind inactive, although `jingle` is still true.
    session.registerActivity(sounding);
    session.registerActivity(transition);
    EXPECT_TRUE(session.isActivityActive(KivoSoundActivityKind::soundPlaying));
    EXPECT_EQ(session.recordAvailability(RecordPurpose::liveVoice), RecordAvailability::available);
    EXPECT_EQ(session.recordAvailability(RecordPurpose::jingle), RecordAvailability::available);

    armed = true;
    EXPECT_EQ(session.recordAvailability(RecordPurpose::liveVoice), RecordAvailability::refusedTransitionArmed);
    EXPECT_EQ(session.recordAvailability(RecordPurpose::jingle), RecordAvailability::refusedTransitionArmed);
    // Entering applies the same rule as the query and reports the refusal as its outcome, without
    // an error.
    auto entered = begin(session.enterRecordSession({}, RecordPurpose::jingle));
    settle();
    EXPECT_EQ(entered->value, RecordSessionOutcome::refusedTransitionArmed);

    // `armed` stays true, but an unregistered activity no longer counts. With the transition out
    // of the way, the Bluetooth call output becomes the reason to refuse while the sound is still
    // playing.
    session.unregisterActivity(transition);
    controls.setOutput(OutputKind::bluetoothCall, "Headset", 1);
    EXPECT_EQ(session.recordAvailability(RecordPurpose::jingle), RecordAvailability::refusedBluetoothBusy);
    session.unregisterActivity(sounding);
    EXPECT_FALSE(session.isActivityActive(KivoSoundActivityKind::soundPlaying));
}

TEST_F(AudioSessionTest, CloseEndsAfterTheLastSwitchAndEveryLaterSwitchGivesUp) {
    platform.holdConfigure = SharedCompletion<void>();
    auto waiting = begin(session.ensureKivoSession());
    settle();
    // Closing must wait for the switch that is held in configure. A second close is allowed: it
    // finishes along with the first, and the generation stands at 1 after both.
    QFuture<void> closing = session.close();
    QFuture<void> again = session.close();
    EXPECT_EQ(session.switchGeneration(), 1);
    EXPECT_FALSE(closing.isFinished());
    platform.holdConfigure->complete();
    settle();
    EXPECT_TRUE(closing.isFinished());
    EXPECT_TRUE(again.isFinished());
    // The held switch finds itself outdated by the close and answers false, even though the
    // platform accepted its configuration.
    EXPECT_EQ(waiting->value, false);

    // Requests after the close get an ordinary answer, false or cancelled, so late callers need no
    // error handling for it.
    auto late = begin(session.ensureKivoSession());
    auto entered = begin(session.enterRecordSession({}, RecordPurpose::liveVoice));
    settle();
    EXPECT_EQ(late->value, false);
    EXPECT_EQ(entered->value, RecordSessionOutcome::cancelled);
}

TEST(AudioSessionConfigurations, CompareByTheirTextAndCarryTheRecorderSettings) {
    EXPECT_TRUE(KivoAudioSession::sameConfiguration(KivoAudioSession::kivoRecordConfiguration(),
                                                    KivoAudioSession::kivoRecordConfiguration()));
    EXPECT_FALSE(KivoAudioSession::sameConfiguration(KivoAudioSession::kivoRecordConfiguration(),
                                                     KivoAudioSession::kivoPlaybackConfiguration()));
    EXPECT_EQ(KivoAudioSession::kivoRecordConfiguration().iosCategoryOptions, 40);
    DesktopAudioSession desktop;
    // Before anything is configured the desktop session reports no configuration, not a default
    // one.
    EXPECT_EQ(runTask(desktop.currentConfiguration()), std::nullopt);
    runTask(desktop.configure(KivoAudioSession::kivoRecordConfiguration()));
    EXPECT_TRUE(runTask(desktop.setActive()));
    // Reading twice shows that a read does not use up the stored configuration.
    for (int read = 0; read < 2; ++read) {
        const auto current = runTask(desktop.currentConfiguration());
        ASSERT_TRUE(current);
        EXPECT_TRUE(KivoAudioSession::sameConfiguration(*current, KivoAudioSession::kivoRecordConfiguration()));
    }
    const KivoRecorderConfig config = KivoAudioSession::kivoRecorderConfig("pcm16bits");
    EXPECT_EQ(config.record.numChannels, 1);
    EXPECT_EQ(config.record.sampleRate, 48000);
    EXPECT_EQ(config.record.bitRate, 128000);
    // Joined with ||, the check fails as soon as one of the three kinds of voice processing is on.
    EXPECT_FALSE(config.record.autoGain || config.record.echoCancel || config.record.noiseSuppress);
}

}  // namespace
}  // namespace quorvalen

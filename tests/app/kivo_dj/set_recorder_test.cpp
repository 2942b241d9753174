/*
 * Tests the set recorder, the reading of its state and the button that drives it, against a fake
 * engine. The fake's state reaches the recorder only when a test publishes a snapshot, so a start
 * or stop is followed by a snapshot before the reading or the button is checked. A stop completes
 * in two steps: one snapshot while the engine is stopping, another after finishSetStopping. Part
 * names depend on a fixed clock, on the files in a temporary folder and on the names the engine
 * refuses.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QTest>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/library/usb_storage.h"
#include "screens/kivo_dj/recording/kivo_set_recorder.h"
#include "screens/kivo_dj/recording/set_record_button.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "sound_path_rig.h"
#include "support/fake_method_channels.h"
#include "support/screenshots.h"

namespace quorvalen::testing {
namespace {

using std::chrono::microseconds;

// Member order matters: the controls and the recorder hold on to members declared above them, so
// those are built earlier and destroyed later.
struct RecorderRig {
    QTemporaryDir dir;
    FakeKivoEngine engine;
    FakeEngineControls controls{engine};
    KivoSnapshotStream stream;
    UsbStorage storage{withDesktopStorageSide(std::make_shared<FakeMethodChannels>())};
    // The clock stands still at 01:30:42 and names stop at the minute, so each start in a test
    // first wants "Set 2026-12-14 01.30.wav".
    QDateTime now{QDate(2026, 12, 14), QTime(1, 30, 42), Qt::LocalTime};
    KivoSetRecorder recorder{engine, stream,
                             [this] { return prepareSetsDirectory(storage, [this] { return dir.path(); }); },
                             [this] { return now; }};
    QString folder() const { return dir.path() + QStringLiteral("/kivo_dj/sets"); }
    // The recorder is disposed here, in the destructor body, because the engine and stream still
    // exist at this point.
    ~RecorderRig() {
        recorder.dispose();
        settle();
    }
    // Runs a start to its outcome. An error fails the test and comes back as alreadyRecording, so
    // a failed start can't pass a check for started.
    SetRecordingStart start() {
        auto outcome = begin(recorder.start());
        settle();
        if (outcome->error) ADD_FAILURE() << *outcome->error;
        return outcome->value.value_or(SetRecordingStart::alreadyRecording);
    }
    // Hands the engine's present state to the stream, which is how the recorder and its reading
    // learn of it.
    void snapshot() {
        stream.publish(engine.readSnapshot());
        settle();
    }
    // The first snapshot shows the engine stopping and the second shows it stopped; the pending
    // stop is done only after both.
    void stopAndFinish() {
        auto stopping = beginVoid(recorder.stop());
        snapshot();
        controls.finishSetStopping();
        snapshot();
        EXPECT_TRUE(stopping->done);
    }
};

// The plain name and "(2)" exist on disk, so the first free name is "(3)". Numbering starts at 2,
// the plain name counting as the first.
TEST(SetRecorderTest, PicksTheFirstFreeNameOfTheMinute) {
    RecorderRig rig;
    // Opening a file doesn't create its folder, and no start has made one yet.
    QDir().mkpath(rig.folder());
    for (const char* name : {"Set 2026-12-14 01.30.wav", "Set 2026-12-14 01.30 (2).wav"}) {
        QFile file(rig.folder() + QLatin1Char('/') + QString::fromLatin1(name));
        // Empty files are enough, since only the name has to be taken.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(rig.start(), SetRecordingStart::started);
    rig.snapshot();
    EXPECT_EQ(rig.recorder.reading().value().partBeingWritten, rig.folder() + QStringLiteral("/Set 2026-12-14 01.30 (3).wav"));
}

// The folder holds no file here, so the step to "(2)" comes from the engine refusing the plain
// name, not from a look at the disk.
TEST(SetRecorderTest, ANameTakenByTheEngineMovesOnToTheNextNumber) {
    RecorderRig rig;
    EXPECT_EQ(rig.start(), SetRecordingStart::started);
    rig.snapshot();
    rig.stopAndFinish();
    // The double remembers the plain name though no file was written.
    EXPECT_EQ(rig.start(), SetRecordingStart::started);
    rig.snapshot();
    EXPECT_EQ(rig.recorder.reading().value().partBeingWritten, rig.folder() + QStringLiteral("/Set 2026-12-14 01.30 (2).wav"));
    // A start during a recording is an ordinary answer, not an error, so start() adds no failure.
    EXPECT_EQ(rig.start(), SetRecordingStart::alreadyRecording);
}

TEST(SetRecorderTest, AcceptedStartCountsUntilTheStopEnds) {
    RecorderRig rig;
    // With nothing to stop, stop() finishes without waiting for a snapshot.
    auto stopNothing = beginVoid(rig.recorder.stop());
    settle();
    EXPECT_TRUE(stopNothing->done);
    EXPECT_FALSE(rig.recorder.isRecordingOrStarting());
    EXPECT_EQ(rig.start(), SetRecordingStart::started);
    EXPECT_TRUE(QDir(rig.folder()).exists());
    // The recorder's own flag and the published reading differ on purpose: the flag turns true
    // once the start is accepted, while the reading waits for a snapshot.
    EXPECT_TRUE(rig.recorder.isRecordingOrStarting()) << "before any snapshot shows it";
    EXPECT_FALSE(rig.recorder.reading().value().isRecording);
    auto stopping = beginVoid(rig.recorder.stop());
    rig.snapshot();
    EXPECT_TRUE(rig.recorder.reading().value().isRecording) << "stopping still shows recording";
    EXPECT_FALSE(stopping->done);
    rig.controls.finishSetStopping();
    rig.snapshot();
    EXPECT_TRUE(stopping->done);
    EXPECT_FALSE(rig.recorder.isRecordingOrStarting());
}

// A stop waits for a snapshot that shows the end. When the stream ends first, the stop reports an
// error instead of hanging, and the recorder goes on counting as recording because nothing
// confirmed the end.
TEST(SetRecorderTest, StopFailsWhenTheStreamEndsFirst) {
    RecorderRig rig;
    rig.start();
    auto stopping = beginVoid(rig.recorder.stop());
    rig.stream.end();
    settle();
    ASSERT_TRUE(stopping->error.has_value());
    EXPECT_TRUE(rig.recorder.isRecordingOrStarting()) << "accepted start stays";
}

TEST(SetRecorderTest, AFolderThatCannotBePreparedFailsTheStart) {
    RecorderRig rig;
    // This storage lacks the desktop side that the rig adds, so preparing the folder fails.
    UsbStorage bare{std::make_shared<FakeMethodChannels>()};
    KivoSetRecorder recorder(rig.engine, rig.stream, [&] { return prepareSetsDirectory(bare, [&rig] { return rig.dir.path(); }); });
    auto outcome = begin(recorder.start());
    settle();
    ASSERT_TRUE(outcome->error.has_value());
    // The folder is prepared before the engine is called, so after a failure the engine's snapshot
    // still has no path.
    EXPECT_FALSE(rig.engine.readSnapshot().setRecording.path.has_value()) << "the engine was not asked";
    recorder.dispose();
}

TEST(SetRecordingReadingTest, ShownValues) {
    FakeKivoEngine engine;
    struct Case {
        SetRecordingState state;
        std::int64_t room;
        bool recording;
        std::optional<microseconds> roomLeft;
    };
    // Room is shown only below two hours. At 48000 frames a second, 345'600'000 frames are exactly
    // 7200 s and give no value; one frame less gives 7'199'999'979 µs, with the fraction cut off.
    const Case cases[] = {
        {SetRecordingState::idle, 100, false, std::nullopt},
        {SetRecordingState::recording, 345'600'000, true, std::nullopt},
        {SetRecordingState::recording, 345'599'999, true, microseconds(7'199'999'979)},
        {SetRecordingState::stopping, 48'000, true, microseconds(1'000'000)},
    };
    for (const Case& c : cases) {
        KivoSnapshot snapshot = engine.readSnapshot();
        snapshot.setRecording.state = c.state;
        snapshot.setRecording.roomLeftFrames = c.room;
        // The path is set in the idle case too, which shows that the part name depends on the
        // state and not just on a path being there.
        snapshot.setRecording.path = QStringLiteral("/sets/a.wav");
        const SetRecordingValue value = SnapshotSetRecordingReading::shownOf(snapshot);
        EXPECT_EQ(value.isRecording, c.recording);
        EXPECT_EQ(value.roomLeft, c.roomLeft);
        EXPECT_EQ(value.partBeingWritten.has_value(), c.recording);
    }
    EXPECT_EQ(kivoRecordingStopOf(SetRecordingFault::none), KivoRecordingStop::none);
    EXPECT_EQ(kivoRecordingStopOf(SetRecordingFault::diskFull), KivoRecordingStop::diskFull);
    EXPECT_EQ(kivoRecordingStopOf(SetRecordingFault::writeFailed), KivoRecordingStop::writeFailed);

    KivoSnapshotStream stream;
    SnapshotSetRecordingReading reading(stream);
    QSignalSpy changes(&reading, &SetRecordingReading::changed);
    KivoSnapshot recording = engine.readSnapshot();
    recording.setRecording.state = SetRecordingState::recording;
    stream.publish(recording);
    // Publishing an equal snapshot again must not emit changed, so two publishes count as one
    // change.
    stream.publish(recording);
    EXPECT_EQ(changes.size(), 1);
}

TEST(SetRecordButtonTest, TimeTextAndLabels) {
    struct Case {
        microseconds elapsed;
        const char* text;
    };
    // Part seconds are cut, not rounded, so 59'999'999 µs stays 00:59. Minutes run on past the
    // hour: 2 h 5 min 3 s is 2 * 60 + 5 = 125 minutes and 3 seconds.
    const Case cases[] = {{microseconds(0), "00:00"},
                          {microseconds(59'999'999), "00:59"},
                          {std::chrono::hours(2) + std::chrono::minutes(5) + std::chrono::seconds(3), "125:03"}};
    for (const Case& c : cases) EXPECT_EQ(setRecordingTimeText(c.elapsed), QString::fromLatin1(c.text));
}

TEST(SetRecordButtonTest, FacesIdleAndRecording) {
    syncActiveLocale(AppLocale::english());
    RecorderRig rig;
    // The host comes before the buttons because the layout makes it their parent. The buttons are
    // destroyed first and leave it, so it never deletes objects that live on the stack.
    QWidget host;
    host.setObjectName(QStringLiteral("host"));
    // The #host selector keeps the background off the child buttons.
    host.setStyleSheet(QStringLiteral("#host { background: #0E0E11; }"));
    auto* layout = new QHBoxLayout(&host);
    SetRecordButton words(rig.recorder, SetRecordButton::Face::words);
    SetRecordButton icon(rig.recorder, SetRecordButton::Face::icon);
    SetRecordButton circle(rig.recorder, SetRecordButton::Face::circle);
    layout->addWidget(&words);
    layout->addWidget(&icon);
    layout->addWidget(&circle);
    host.resize(420, 180);
    host.show();
    for (SetRecordButton* button : {&words, &icon, &circle})
        EXPECT_EQ(button->pressable()->accessibleName(), QStringLiteral("Record the set: Stopped"));
    EXPECT_EQ(words.faceText(), QStringLiteral("Record"));
    EXPECT_EQ(circle.faceText(), QStringLiteral("RECORD"));
    EXPECT_TRUE(saveScreenshot(host, QStringLiteral("kivo_set_record_button_idle")));

    QTest::mouseClick(words.pressable(), Qt::LeftButton);
    settle();
    rig.snapshot();
    EXPECT_FALSE(words.busy());
    EXPECT_TRUE(words.pressable()->isChecked());
    EXPECT_EQ(words.pressable()->accessibleName(), QStringLiteral("Record the set: Recording 00:00"));
    EXPECT_EQ(words.faceText(), QStringLiteral("00:00"));
    EXPECT_EQ(circle.faceText(), QStringLiteral("STOP"));
    EXPECT_TRUE(saveScreenshot(host, QStringLiteral("kivo_set_record_button_recording")));

    // The three buttons share one recorder, so the circle stops the recording that the words
    // button started. It stays busy until the snapshot after finishSetStopping.
    QTest::mouseClick(circle.pressable(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(circle.busy());
    rig.snapshot();
    rig.controls.finishSetStopping();
    rig.snapshot();
    EXPECT_FALSE(circle.busy());
    EXPECT_EQ(circle.pressable()->accessibleName(), QStringLiteral("Record the set: Stopped"));

    for (const auto& [locale, label, word] :
         {std::tuple{AppLocale::spanish(), "Grabar el set: Detenido", "GRABAR"},
          std::tuple{AppLocale::brazilianPortuguese(), "Gravar o set: Parado", "GRAVAR"}}) {
        syncActiveLocale(locale);
        // Each button is built after the locale changes, so its texts are made in that language.
        SetRecordButton button(rig.recorder, SetRecordButton::Face::circle);
        EXPECT_EQ(button.pressable()->accessibleName(), QString::fromUtf8(label));
        EXPECT_EQ(button.faceText(), QString::fromUtf8(word));
    }
    // Puts back the locale set at the top of this test.
    syncActiveLocale(AppLocale::english());
}

}  // namespace
}  // namespace quorvalen::testing

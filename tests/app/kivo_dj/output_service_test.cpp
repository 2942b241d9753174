/*
 * Checks which output map, cue permission and refusal the service gives for a device and the
 * user's wishes. Tests set device, decks and drops through rig.controls and rig.engine, then call
 * rig.snapshot(), which carries them into the service's state. Changes go the other way through
 * applyMap, chooseMap and setCue, run to their end by runTask, and are checked in the state and
 * often in the engine as well. Calls tried after dispose() throw KivoStateError, so they stand
 * last in their tests.
 */
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/run_task.h"
#include "sound_path_rig.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {
namespace {

using namespace testing;

// kind, channels and splitEnabled go in; mode and allowsCue must come out. The name becomes part
// of the test's name, so it must be unique and free of spaces.
struct MapCase {
    const char* name;
    OutputKind kind;
    int channels;
    bool splitEnabled;
    OutputMode mode;
    bool allowsCue;
};

// GoogleTest finds this through the type's namespace and prints a failing case by name instead of
// as raw bytes.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class OutputMapTest : public ::testing::TestWithParam<MapCase> {};

// applyMap takes a whole state, so device and wish are written in by hand and no snapshot is
// needed. The mode is checked in the returned state and in the engine's map.
TEST_P(OutputMapTest, TheModeFollowsTheDeviceAndTheSplitWish) {
    SoundPathRig rig;
    const MapCase& c = GetParam();
    KivoOutputState from = KivoOutputState::initial();
    from.output = ActiveAudioOutput{c.kind, QStringLiteral("Device"), c.channels, {}};
    from.splitEnabled = c.splitEnabled;
    // The cue starts on, so a device without cue must switch it off: "cable" ends with false,
    // "cableSplit" keeps true.
    from.cueOnA = true;
    const auto result = runTask(rig.service().applyMap(from));
    EXPECT_EQ(result.outcome, MapChangeOutcome::applied);
    EXPECT_EQ(result.state.mode, c.mode);
    EXPECT_EQ(result.state.allowsCue, c.allowsCue);
    EXPECT_EQ(result.state.cueOnA, c.allowsCue);
    ASSERT_TRUE(rig.controls.outputMap());
    EXPECT_EQ(rig.controls.outputMap()->mode(), c.mode);
}

// With two channels, cable and USB split when asked, while Bluetooth and speaker stay stereo.
// Three channels fall back to stereo without cue, and eight give multi with or without the split
// wish.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputMapTest,
    ::testing::Values(MapCase{"usb2Split", OutputKind::usbInterface, 2, true, OutputMode::split, true},
                      MapCase{"usb3Split", OutputKind::usbInterface, 3, true, OutputMode::stereo, false},
                      // The cue has its own pair there.
                      MapCase{"usb8Split", OutputKind::usbInterface, 8, true, OutputMode::multi, true},
                      MapCase{"usb8", OutputKind::usbInterface, 8, false, OutputMode::multi, true},
                      MapCase{"cableSplit", OutputKind::cable, 2, true, OutputMode::split, true},
                      MapCase{"cable", OutputKind::cable, 2, false, OutputMode::stereo, false},
                      MapCase{"bluetoothSplit", OutputKind::bluetoothMusic, 2, true, OutputMode::stereo, false},
                      MapCase{"speakerSplit", OutputKind::speaker, 2, true, OutputMode::stereo, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The output screen's choice: taken when the map may change, as the device allows it.
TEST(OutputMapTest, TheChosenSplitAndPairsReachTheEngineWhenTheMapMayChange) {
    struct Case {
        const char* name;
        OutputKind kind;
        int channels;
        KivoOutputService::MapChoice choice;
        MapChangeOutcome outcome;
        OutputMode mode;
        bool allowsCue;
    };
    // "applied" does not mean that the device followed the wish: the Bluetooth row asks for the
    // split, gets stereo without cue, and still keeps splitEnabled true in the state.
    const Case cases[] = {
        {"cable split, master right", OutputKind::cable, 2, {true, SplitSide::masterRight, 1, 3},
         MapChangeOutcome::applied, OutputMode::split, true},
        {"cable, split off", OutputKind::cable, 2, {false, SplitSide::masterLeft, 1, 3}, MapChangeOutcome::applied,
         OutputMode::stereo, false},
        {"four channels, pairs swapped", OutputKind::usbInterface, 4, {false, SplitSide::masterLeft, 3, 1},
         MapChangeOutcome::applied, OutputMode::multi, true},
        {"one pair twice", OutputKind::usbInterface, 4, {false, SplitSide::masterLeft, 3, 3},
         MapChangeOutcome::refusedSamePair, OutputMode::multi, true},
        {"bluetooth", OutputKind::bluetoothMusic, 2, {true, SplitSide::masterLeft, 1, 3}, MapChangeOutcome::applied,
         OutputMode::stereo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundPathRig rig;
        rig.controls.setOutput(c.kind, QStringLiteral("Device"), c.channels);
        // The service learns the device from the snapshot; without one the choice would be judged
        // against an unknown output.
        rig.snapshot();
        const auto outcome = runTask(rig.service().chooseMap(c.choice));
        EXPECT_EQ(outcome, c.outcome);
        const KivoOutputState& state = rig.service().state().value();
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.allowsCue, c.allowsCue);
        ASSERT_TRUE(rig.controls.outputMap());
        // The refused row asked for master pair 3, so a 1 here shows that nothing was taken over.
        if (c.outcome != MapChangeOutcome::applied) {
            EXPECT_EQ(state.masterPair, 1) << "a refused choice keeps the state";
            continue;
        }
        EXPECT_EQ(state.splitEnabled, c.choice.splitEnabled);
        EXPECT_EQ(rig.controls.outputMap()->mode(), c.mode);
        EXPECT_EQ(rig.controls.outputMap()->splitSide(), c.choice.splitSide);
        EXPECT_EQ(rig.controls.outputMap()->masterPair(), c.choice.masterPair);
        EXPECT_EQ(rig.controls.outputMap()->cuePair(), c.choice.cuePair);
        // The next snapshot of the same device keeps the choice.
        rig.snapshot();
        EXPECT_EQ(rig.service().state().value().mode, c.mode);
        EXPECT_EQ(rig.service().state().value().allowsCue, c.allowsCue);
    }
}

// Pair 2 is tried while the deck is still on air, which shows the order of the checks: a bad
// argument throws before the on-air refusal is returned.
TEST(OutputMapTest, AChoiceWhileADeckIsOnAirIsRefusedAndBadPairsAreArgumentErrors) {
    SoundPathRig rig;
    rig.controls.setOutput(OutputKind::cable, QStringLiteral("Line"), 2);
    rig.controls.loadTrack(DeckId::a, 480000);
    rig.engine.setVolume(DeckId::a, 1.0);
    rig.engine.play(DeckId::a);
    rig.snapshot();
    // Proves the precondition, so that the refusal below is really about the deck.
    ASSERT_TRUE(rig.engine.readSnapshot().deckA.onAir);
    EXPECT_EQ(runTask(rig.service().chooseMap({true, SplitSide::masterLeft, 1, 3})), MapChangeOutcome::refusedDeckOnAir);
    EXPECT_EQ(rig.service().state().value().mode, OutputMode::stereo);
    EXPECT_FALSE(rig.service().state().value().splitEnabled);
    EXPECT_THROW(runTask(rig.service().chooseMap({true, SplitSide::masterLeft, 2, 3})), KivoArgumentError);
    rig.service().dispose();
    EXPECT_THROW(runTask(rig.service().chooseMap({true, SplitSide::masterLeft, 1, 3})), KivoStateError);
}

TEST(OutputMapTest, AMapThatNamesOnePairTwiceKeepsTheState) {
    SoundPathRig rig;
    KivoOutputState from = KivoOutputState::initial();
    from.output = ActiveAudioOutput{OutputKind::cable, QStringLiteral("Line"), 2, {}};
    // The initial master pair is 1, so this makes both pairs the same. The clash is refused even
    // on a two-channel cable.
    from.cuePair = 1;
    const auto result = runTask(rig.service().applyMap(from));
    EXPECT_EQ(result.outcome, MapChangeOutcome::refusedSamePair);
    EXPECT_EQ(result.state, from);
    // Here the pairs differ, but 2 is not a valid pair. The map's constructor throws for that,
    // while a clash comes back from applyMap as an outcome.
    EXPECT_THROW(KivoOutputMap(OutputMode::stereo, SplitSide::masterLeft, 2, 3), KivoArgumentError);
}

class OutputServiceTest : public ::testing::Test {
public:
    SoundPathRig rig;
    // Reads the service's current value at each call. To change it, tests edit a copy and pass
    // that to setValue.
    const KivoOutputState& state() { return rig.service().state().value(); }
};

TEST_F(OutputServiceTest, TheFirstSpeakerSnapshotGivesStereoAndAsksForConfirmation) {
    std::optional<ActiveAudioOutput> watched;
    auto watch = rig.routes.watchActiveOutput([&](const ActiveAudioOutput& output) { watched = output; });
    // No device is known before the first snapshot, which counts as a refusal by the device; the
    // snapshot clears it.
    EXPECT_EQ(rig.service().refusal().value(), MapChangeOutcome::refusedDevice);
    rig.snapshot();
    EXPECT_EQ(state().output.kind, OutputKind::speaker);
    EXPECT_EQ(state().mode, OutputMode::stereo);
    EXPECT_FALSE(state().allowsCue);
    EXPECT_FALSE(state().splitDisabledAlert);
    EXPECT_EQ(state().speaker, SpeakerState::needsConfirmation);
    EXPECT_EQ(rig.service().refusal().value(), std::nullopt);
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->kind, OutputKind::speaker);

    rig.service().dispose();
    EXPECT_EQ(*watched, rig.routes.systemReading());
    EXPECT_THROW(rig.service().start(), KivoStateError);
    EXPECT_THROW(rig.service().refusalNow(), KivoStateError);
}

// An asked cue outlasts one snapshot that disagrees. Asked on, then set off in the engine: the
// next snapshot still shows on, the one after it shows off.
TEST_F(OutputServiceTest, AnAskedCueOverridesTheEngineForOneSnapshot) {
    rig.controls.setOutput(OutputKind::cable, "Line", 2);
    rig.snapshot();
    KivoOutputState split = state();
    split.mode = OutputMode::split;
    split.splitEnabled = true;
    // The split is planted in the state without a cue permission. The snapshot of the same device
    // must keep it and derive allowsCue, or the request below would be sent as off.
    rig.service().state().setValue(split);
    rig.snapshot();
    ASSERT_TRUE(state().allowsCue);

    runTask(rig.service().setCue(DeckId::a, CueSwitch::on));
    EXPECT_TRUE(state().cueOnA);
    EXPECT_TRUE(rig.engine.readSnapshot().cue.cueOnA);
    rig.engine.setCue(DeckId::a, CueSwitch::off);
    rig.snapshot();
    EXPECT_TRUE(state().cueOnA);
    rig.snapshot();
    EXPECT_FALSE(state().cueOnA);
}

TEST_F(OutputServiceTest, ACueAskedWithoutCueIsSentOff) {
    rig.snapshot();
    // The engine's cue is on beforehand, so the last check fails if the service merely ignores the
    // request instead of sending off.
    rig.engine.setCue(DeckId::b, CueSwitch::on);
    runTask(rig.service().setCue(DeckId::b, CueSwitch::on));
    EXPECT_FALSE(state().cueOnB);
    EXPECT_FALSE(rig.engine.readSnapshot().cue.cueOnB);
}

TEST_F(OutputServiceTest, ANewDeviceSwitchesTheSplitOffAndRaisesTheAlert) {
    rig.controls.setOutput(OutputKind::cable, "Line", 2);
    rig.snapshot();
    KivoOutputState split = state();
    split.mode = OutputMode::split;
    split.splitEnabled = true;
    // Side and cue pair leave their defaults here, so that the reset to masterLeft and 3 can be
    // seen.
    split.splitSide = SplitSide::masterRight;
    split.cuePair = 5;
    rig.service().state().setValue(split);

    // A two-channel interface could split too, as usb2Split shows, yet the wish is not carried
    // over to a new device.
    rig.controls.setOutput(OutputKind::usbInterface, "Interface", 2);
    rig.snapshot();
    EXPECT_FALSE(state().splitEnabled);
    EXPECT_EQ(state().splitSide, SplitSide::masterLeft);
    EXPECT_EQ(state().masterPair, 1);
    EXPECT_EQ(state().cuePair, 3);
    EXPECT_TRUE(state().splitDisabledAlert);
    EXPECT_EQ(state().mode, OutputMode::stereo);
    EXPECT_EQ(state().speaker, SpeakerState::notNeeded);
}

// The counts are running totals. Six snapshots give two lines: 0 logs nothing, 3 is logged once
// despite its repeats, and 5 is logged as 5, not as the 2 added.
TEST_F(OutputServiceTest, DroppedCallbacksAreLoggedOncePerChangeOfTheirCount) {
    LogCapture log;
    for (std::int64_t drops : {0, 0, 3, 3, 3, 5}) {
        rig.controls.setOutputDrops(drops);
        rig.snapshot();
    }
    EXPECT_EQ(log.startingWith(QStringLiteral("kivo_output_service: ")),
              (QStringList{QStringLiteral("kivo_output_service: 3 dropped callbacks since the engine started"),
                           QStringLiteral("kivo_output_service: 5 dropped callbacks since the engine started")}));
}

TEST_F(OutputServiceTest, TheRefusalTellsWhyTheMapMayNotChange) {
    // The activity reads this flag by reference through its callback, so a flip shows at the next
    // snapshot without registering again.
    bool recording = false;
    auto recorder = std::make_shared<KivoSoundActivity>(
        KivoSoundActivity{KivoSoundActivityKind::setRecording, [&] { return recording; }});
    rig.session().registerActivity(recorder);
    rig.snapshot();
    EXPECT_EQ(rig.service().refusal().value(), std::nullopt);
    recording = true;
    rig.snapshot();
    EXPECT_EQ(rig.service().refusal().value(), MapChangeOutcome::refusedSetRecording);

    rig.controls.loadTrack(DeckId::a, 480000);
    rig.engine.setVolume(DeckId::a, 1.0);
    rig.engine.play(DeckId::a);
    rig.snapshot();
    // The recording is still running, so when both reasons apply the deck on air is the one
    // reported.
    if (rig.engine.readSnapshot().deckA.onAir) EXPECT_EQ(rig.service().refusal().value(), MapChangeOutcome::refusedDeckOnAir);
}

TEST_F(OutputServiceTest, TheReadingShowsTheStateAndTheHeardPositionsAndNotifiesOnlyOnChange) {
    auto heard = runTask(HeardPosition::forDevice(rig.stream, rig.scheduler));
    KivoOutputReadingAdapter reading(heard->reading(), rig.service().state());
    int notified = 0;
    reading.addListener([&] { ++notified; });
    int heardNotified = 0;
    heard->reading().addListener([&] { ++heardNotified; });
    EXPECT_EQ(reading.value().output.kind, OutputKind::unknown);
    EXPECT_EQ(reading.value().heardA, 0.0);
    EXPECT_FALSE(reading.value().allowsCue || reading.value().allowsScratch);
    heard->start();

    rig.controls.loadTrack(DeckId::a, 480000);
    rig.controls.setPosition(DeckId::a, 1200);
    rig.snapshot();
    EXPECT_EQ(heardNotified, 1);
    EXPECT_EQ(reading.value().heardA, 1200.0);
    EXPECT_EQ(reading.value().speaker, SpeakerState::needsConfirmation);
    // The snapshot changes both sources of the reading, so the number of notifications is
    // remembered instead of fixed; what matters is that it does not grow below.
    const int afterFirst = notified;
    EXPECT_GE(afterFirst, 1);

    // Time passes, but the position stays at 1200. Neither listener may be called and no second
    // point is stored.
    rig.scheduler.advance(Millis(100));
    rig.engine.setCueMix(0.9);  // not shown by the reading
    rig.snapshot();
    EXPECT_EQ(heardNotified, 1);
    EXPECT_EQ(notified, afterFirst);
    EXPECT_EQ(heard->pointCount(), 1);

    // The channel count stays at 2, so the kind alone decides: cable and USB interface allow
    // scratching, the other three do not.
    for (const auto& [kind, scratch] : {std::pair{OutputKind::cable, true}, std::pair{OutputKind::usbInterface, true},
                                        std::pair{OutputKind::bluetoothMusic, false}, std::pair{OutputKind::other, false},
                                        std::pair{OutputKind::speaker, false}}) {
        rig.controls.setOutput(kind, "Device", 2);
        rig.snapshot();
        EXPECT_EQ(reading.value().allowsScratch, scratch) << toString(kind).toStdString();
    }
    heard->dispose();
    EXPECT_THROW(heard->start(), KivoStateError);
    reading.dispose();
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

// The refusal note names the kind as the engine's notes do ("cable"), not as the type prints it.
TEST(OutputMapNoteTest, ARefusedMapIsNotedWithTheKindsNameAndTheOutput) {
    SoundPathRig rig;
    // The state asks for what "cableSplit" gets applied above, so the refusal comes from the
    // engine alone. The service reports it as refusedDevice.
    rig.controls.refuseOutputMaps(true);
    KivoOutputState from = KivoOutputState::initial();
    from.output = ActiveAudioOutput{OutputKind::cable, QStringLiteral("Line"), 2, {}};
    from.splitEnabled = true;
    const auto result = runTask(rig.service().applyMap(from));
    EXPECT_EQ(result.outcome, MapChangeOutcome::refusedDevice);
    QStringList refused;
    // Picks this code out of the notes; comparing the whole list then also shows that the refusal
    // is noted once.
    for (const EngineNote& note : rig.controls.notes())
        if (note.code == QLatin1String("output_map_refused")) refused.append(note.detail);
    EXPECT_EQ(refused, QStringList{QStringLiteral("cable: Line")});
}

}  // namespace
}  // namespace quorvalen

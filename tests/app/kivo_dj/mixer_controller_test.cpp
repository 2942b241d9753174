/*
 * Checks the commands MixerController sends to the fake engine: drags snapped to a scale, single
 * steps, zeroing and undo. Sent values are read back from the engine, while the controller takes
 * its present values from a separate holder, so a test can stage the time in which the reading
 * lags behind what was sent. The last test covers MixerControllerReading, which passes on only
 * some of the holder's changes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/mixer_controller.h"

namespace quorvalen {
namespace {

// The mixer commands over the engine double; the reading holder moves only when the test says.
struct MixerRig {
    FakeKivoEngine engine;
    ListenableValue<MixerReading> holder{engine.readSnapshot().mixer};
    MixerController mixer{engine, holder};
    MixerControllerReading reading{mixer, holder};

    // Returns a reference into latest, which the next call overwrites, so a value needed later has
    // to be copied.
    const ChannelReading& sent(DeckId deck = DeckId::a) {
        latest = engine.readSnapshot().mixer;
        return latest.channel(deck);
    }
    void readingShowsGain(double gain) {
        MixerReading r = holder.value();
        r.channelA.gain = gain;
        holder.setValue(r);
    }
    MixerReading latest;
};

TEST(MixerControllerTest, DragsSnapToTheNearestStepHalfAwayFromZero) {
    struct Case {
        double position;
        double eq;
        double gain;
    };
    // EQ has 9 steps on each side of zero and gain has 12. For 0.05, 0.05 * 9 = 0.45 rounds to 0,
    // while 0.05 * 12 = 0.6 rounds to 1. For -0.5, -4.5 goes away from zero to -5. A position of
    // 1.7 is cut to 1.0.
    for (const Case& c : {Case{0.05, 0.0, 1.0 / 12}, Case{0.06, 1.0 / 9, 1.0 / 12}, Case{-0.5, -5.0 / 9, -6.0 / 12},
                          Case{1.7, 1.0, 1.0}, Case{-1.0 / 18, -1.0 / 9, -1.0 / 12}}) {
        MixerRig rig;
        rig.mixer.dragEqBand(DeckId::a, EqBand::mid, c.position);
        rig.mixer.dragGain(DeckId::a, c.position);
        EXPECT_DOUBLE_EQ(rig.sent().eq[1], c.eq) << c.position;
        EXPECT_DOUBLE_EQ(rig.sent().gain, c.gain) << c.position;
    }
    MixerRig rig;
    try {
        // A NaN has no nearest step, so it is refused with an error that names the argument.
        rig.mixer.dragGain(DeckId::a, std::nan(""));
        FAIL() << "a NaN was sent";
    } catch (const KivoArgumentError& e) {
        EXPECT_EQ(e.name(), "position");
        EXPECT_EQ(e.message(), "is not a number");
    }
}

TEST(MixerControllerTest, QuickStepsBuildOnTheLastValueSentUntilTheReadingCatchesUp) {
    MixerRig rig;
    QList<double> sent;
    // The holder does not move during the loop, so the gains can only add up if each step builds
    // on the value sent before it.
    for (int i = 0; i < 3; ++i) {
        rig.mixer.stepGain(DeckId::a, +1);
        sent.append(rig.sent().gain);
    }
    EXPECT_EQ(sent, (QList<double>{1.0 / 12, 2.0 / 12, 3.0 / 12}));

    // 2/12 is one of the values sent, so the controller takes 3/12 as still on its way and the
    // next step gives 4/12. Stepping from the reading alone would send 3/12 again.
    rig.readingShowsGain(2.0 / 12);
    rig.mixer.stepGain(DeckId::a, +1);
    EXPECT_DOUBLE_EQ(rig.sent().gain, 4.0 / 12);

    // A value never sent: the pending ones are forgotten and the step starts from the reading.
    rig.readingShowsGain(-6.0 / 12);
    rig.mixer.stepGain(DeckId::a, +1);
    EXPECT_DOUBLE_EQ(rig.sent().gain, -5.0 / 12);
    // A direction of 0 sends the present step again.
    rig.mixer.stepGain(DeckId::a, 0);
    EXPECT_DOUBLE_EQ(rig.sent().gain, -5.0 / 12);
}

TEST(MixerControllerTest, StepsStopAtTheEndsOfTheirScales) {
    MixerRig rig;
    MixerReading r = rig.holder.value();
    // These values go into the holder and not into the engine, so what sent() shows afterwards
    // comes from the three steps. The filter starts less than a step from the end and stops at
    // 1.0.
    r.channelA.eq[0] = 1.0;
    r.channelA.eq[2] = -1.0;
    r.channelA.filter = 0.95;
    rig.holder.setValue(r);
    rig.mixer.stepEqBand(DeckId::a, EqBand::bass, +1);
    rig.mixer.stepEqBand(DeckId::a, EqBand::treble, -1);
    rig.mixer.stepFilter(DeckId::a, +1);
    EXPECT_DOUBLE_EQ(rig.sent().eq[0], 1.0);
    EXPECT_DOUBLE_EQ(rig.sent().eq[2], -1.0);
    EXPECT_DOUBLE_EQ(rig.sent().filter, 1.0);
}

TEST(MixerControllerTest, UndoReturnsExactlyToTheTabOpening) {
    MixerRig rig;
    try {
        rig.mixer.undoGain(DeckId::b);
        FAIL() << "undo without an opening";
    } catch (const KivoStateError& e) {
        EXPECT_EQ(e.message(), "Undo before openTab for deck b");
    }
    MixerReading r = rig.holder.value();
    // Undo must send this back unrounded: 0.123 * 12 = 1.476, so a snapped undo would give 1/12.
    r.channelB.gain = 0.123;  // off the scale
    r.channelB.filter = -0.3;
    r.channelB.eq = {0.2, 0.4, -0.6};
    rig.holder.setValue(r);
    // Remembers the values of this moment, so it has to come after the holder is set and before
    // the changes to be undone.
    rig.mixer.openTab(DeckId::b);
    rig.mixer.dragGain(DeckId::b, 0.9);
    rig.mixer.zeroFilter(DeckId::b);
    rig.mixer.zeroEqBand(DeckId::b, EqBand::mid);
    rig.mixer.undoGain(DeckId::b);
    rig.mixer.undoFilter(DeckId::b);
    rig.mixer.undoEqBand(DeckId::b, EqBand::mid);
    EXPECT_DOUBLE_EQ(rig.sent(DeckId::b).gain, 0.123);
    EXPECT_DOUBLE_EQ(rig.sent(DeckId::b).filter, -0.3);
    EXPECT_DOUBLE_EQ(rig.sent(DeckId::b).eq[1], 0.4);
}

TEST(MixerControllerTest, ReadingNotifiesOnlyOnWhatTheScreenShows) {
    MixerRig rig;
    QSignalSpy spy(&rig.reading, &MixerControllerReading::changed);
    rig.readingShowsGain(0.5);
    MixerReading r = rig.holder.value();
    r.channelA.eq[1] = 0.3;
    r.channelA.filter = 0.2;
    rig.holder.setValue(r);
    // Gain, EQ and filter have moved by now without a signal. The volume, the meter zone and the
    // automation state that follow give one signal each, which makes the 3 below.
    EXPECT_EQ(spy.count(), 0);
    r.channelB.volume = 0.7;
    rig.holder.setValue(r);
    r.channelA.zone = MeterZone::red;
    rig.holder.setValue(r);
    r.automation = AutomationState::armed;
    rig.holder.setValue(r);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_DOUBLE_EQ(rig.reading.volumePosition(DeckId::b), 0.7);
    // Once the reading is disposed, a further change of the holder leaves the count at 3.
    rig.reading.dispose();
    r.crossfader = 0.1;
    rig.holder.setValue(r);
    EXPECT_EQ(spy.count(), 3);
}

}  // namespace
}  // namespace quorvalen

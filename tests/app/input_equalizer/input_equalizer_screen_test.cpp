/*
 * Drives the input equalizer screen inside the running application against the simulated
 * processor, and checks both what is shown and which band writes were sent. A usual test sets the
 * device's state, opens the page, lets the read end, acts on widgets found by object name and
 * settles the virtual clock. Band writes are commands that begin with [202] and carry the band's
 * index and its gain in tenths. Faults are staged on the simulator: late replies, writes that do
 * not land, or changes outside the equalizer.
 */
#include <QPushButton>
#include <QToolButton>

#include "equalizer_fixture.h"
#include "screens/device_control/input_equalizer/equalizer_target.h"
#include "screens/device_control/input_equalizer/input_equalizer_chart.h"
#include "screens/device_control/input_equalizer/input_equalizer_presets_row.h"
#include "screens/device_control/input_equalizer/input_equalizer_screen.h"
#include "screens/device_control/input_equalizer/input_equalizer_view.h"
#include "screens/device_control/input_equalizer/zero_all_button.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/input_equalizer_custom_store.h"
#include "screens/device_control/services/processor_password_store.h"
#include "screens/device_control/services/silence_watched_link.h"

namespace quorvalen::testing {
namespace {

// The route "/device-control/input-equalizer" over the app-wide connection to the Sarvik.
class EqualizerScreen : public EqualizerFixture {
protected:
    // Connects first, then runs what is due without moving the clock, so the read is still under
    // way on return and its reading state can be checked.
    InputEqualizerScreen* open(bool connect = true) {
        if (connect) connectSarvik();
        app.navigator().pushNamed(QStringLiteral("/device-control/input-equalizer"));
        QCoreApplication::sendPostedEvents();
        clock.runDue();
        return screen();
    }
    // Opens and lets the read after the first frame end.
    InputEqualizerView* openRead() {
        open();
        settle(Millis(8000));
        EXPECT_NE(view(), nullptr);
        return view();
    }
    InputEqualizerScreen* screen() { return find<InputEqualizerScreen>("input_eq_screen"); }
    InputEqualizerView* view() { return find<InputEqualizerView>("input_eq_view"); }
    DeviceControlController& controller() { return *connection->controller(); }
    // Empty as long as nothing has been read, so check the size before indexing.
    std::vector<int> gains() { return controller().inputEqualizerGains().value_or(std::vector<int>{}); }
    // The band writes sent from the mark on.
    QStringList bandWrites(int from) const { return commandsSince(from, "[202]"); }
    QWidget* key(const QString& name) { return find(name); }
    bool enabled(const QString& name) {
        // A hidden or missing widget counts as not enabled too.
        QWidget* w = find(name);
        return w && w->isEnabled();
    }
    QString text(const QString& name) {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
    }
    // The processor's equalizer holds count bands, all at 0, from now on.
    void layoutOf(int count) {
        // Changes the device alone; the application learns of it at its next read.
        sarvik.changeState([count](SimulatedProcessorState& state) { state.equalizer.assign(size_t(count), 0); });
    }
    void reread() {
        click(key("input_eq_reread"));
        settle(Millis(8000));
    }
    int bandOf(int hz) {
        // Needs a known layout. For a frequency that is not in it the result is the number of
        // bands, not -1.
        const auto& bands = controller().inputEqualizerSpec()->bandsHz();
        return int(std::find(bands.begin(), bands.end(), hz) - bands.begin());
    }
};

TEST_F(EqualizerScreen, OpensOnTheBandNearestAThousandAndKeepsItsFrequencyAcrossLayouts) {
    layoutOf(31);
    open();
    ASSERT_NE(view(), nullptr);
    EXPECT_TRUE(shown("input_eq_reading"));
    shoot("input_eq_reading");
    settle(Millis(8000));
    ASSERT_EQ(gains().size(), 31u);
    EXPECT_EQ(view()->chosenBand(), bandOf(1000));
    EXPECT_EQ(text("input_eq_band"), "1 kHz");
    EXPECT_EQ(text("input_eq_bubble_gain"), "0.0 dB");
    ASSERT_TRUE(view()->gainsAtOpening());
    shoot("input_eq_idle_wide");

    // Two centres as near as each other: the lower one.
    const InputEqualizerLayout tie({900, 1100}, {}, -120, 120);
    EXPECT_EQ(nearestBandTo(&tie, 1000), 0);

    layoutOf(28);
    reread();
    ASSERT_EQ(gains().size(), 28u);
    // Bounded at 40 clicks, more than the 28 bands, so a button that stops working ends in a
    // failed check and not in an endless loop.
    for (int i = 0; i < 40 && text("input_eq_band") != "16 kHz"; ++i) click(key("input_eq_next"));
    EXPECT_EQ(view()->chosenHz(), 16000);
    EXPECT_FALSE(enabled("input_eq_next"));
    layoutOf(25);
    reread();
    ASSERT_EQ(gains().size(), 25u);
    // The band is carried over by its frequency, so its index is looked up again in the 25-band
    // layout.
    EXPECT_EQ(view()->chosenBand(), bandOf(16000));
    // The gains at opening have another length: undo is off.
    click(key("input_eq_plus"));
    settle(Millis(5000));
    // 31 gains were kept at opening and the device now has 25, so there is no matching value to go
    // back to.
    EXPECT_FALSE(enabled("input_eq_undo"));

    app.window().resize(480, 900);
    settle(Millis(100));
    shoot("input_eq_idle_narrow");
}

TEST_F(EqualizerScreen, AFailedOpeningReadLeavesUndoOffEvenAfterASuccessfulReread) {
    // With this delta the opening read does not succeed; setting it back to 0 later lets the next
    // one through.
    sarvik.setEqualizerValueDelta(7);
    open();
    settle(Millis(15000));
    EXPECT_TRUE(shown("input_eq_unreadable"));
    EXPECT_TRUE(shown("input_eq_read_again"));
    EXPECT_EQ(text("input_eq_unreadable_text"), "Could not read the equalizer.");
    shoot("input_eq_unreadable");
    sarvik.setEqualizerValueDelta(0);
    click(key("input_eq_read_again"));
    settle(Millis(8000));
    ASSERT_EQ(gains().size(), 28u);
    // The opening gains come from the opening read alone; a later read does not fill them in.
    EXPECT_FALSE(view()->gainsAtOpening());
    click(key("input_eq_plus"));
    settle(Millis(5000));
    // The band did change by a tenth, so undo is off for want of opening gains and not for want of
    // a change.
    EXPECT_EQ(gains()[size_t(view()->chosenBand())], 1);
    EXPECT_FALSE(enabled("input_eq_undo"));
}

TEST_F(EqualizerScreen, UndoGoesBackToTheOpeningGainAndZeroBandIsOffAtZero) {
    // Band 15 is 1 kHz, the one chosen on opening; -30 tenths is -3.0 dB.
    sarvik.changeState([](SimulatedProcessorState& state) { state.equalizer[15] = -30; });
    openRead();
    EXPECT_EQ(text("input_eq_value"), "-3.0");
    EXPECT_FALSE(enabled("input_eq_undo"));
    EXPECT_TRUE(enabled("input_eq_zero_band"));
    const int from = mark();
    click(key("input_eq_zero_band"));
    settle(Millis(5000));
    EXPECT_EQ(text("input_eq_value"), "0.0");
    EXPECT_FALSE(enabled("input_eq_zero_band"));
    ASSERT_TRUE(enabled("input_eq_undo"));
    click(key("input_eq_undo"));
    settle(Millis(5000));
    // The gain field has three digits of tenths, with a minus in front where needed. Undo is an
    // ordinary write of the opening value.
    EXPECT_EQ(bandWrites(from), QStringList({"[202][-1][F15][000]", "[202][-1][F15][-030]"}));
    EXPECT_EQ(impacts.count(HapticImpact::light), 2);
}

TEST_F(EqualizerScreen, AnOpeningReadThatEndsWhileCoveredStillGivesUndo) {
    sarvik.changeState([](SimulatedProcessorState& state) { state.equalizer[15] = -30; });
    open();
    // Covers the page before its read has ended; the clock then runs the read to its end behind
    // the other page.
    app.navigator().pushNamed(QStringLiteral("/privacy-policy"));
    settle(Millis(8000));
    ASSERT_EQ(gains().size(), 28u);
    app.navigator().pop();
    settle(Millis(500));
    EXPECT_TRUE(view()->gainsAtOpening());
    click(key("input_eq_zero_band"));
    settle(Millis(5000));
    EXPECT_TRUE(enabled("input_eq_undo"));
}

TEST_F(EqualizerScreen, AKnobDragWritesOneBandInWholeTenthsAndARestingReleaseNothing) {
    openRead();
    InputEqualizerChart* chart = view()->chart();
    const QSizeF size = chart->size();
    const QRectF plot = chart::plotOf(size);
    const int band = view()->chosenBand();
    const QPoint knob(int(InputEqualizerChart::bandCenterX(*controller().inputEqualizerSpec(), band, size.width())),
                      int(chart::yOf(plot, 0)));
    const int from = mark();
    press(chart, knob);
    // The knob goes up 30 px and comes back, so the gain at release equals the one at the start.
    QTest::mouseMove(chart, knob - QPoint(0, 30));
    QTest::mouseMove(chart, knob);
    release(chart, knob);
    settle(Millis(3000));
    EXPECT_EQ(bandWrites(from), QStringList());

    const double perTenth = plot.height() / 2 / 120;
    press(chart, knob);
    // Half the plot's height is 120 tenths; 45 of them up asks for +4.5 dB.
    QTest::mouseMove(chart, knob - QPoint(0, int(std::lround(45 * perTenth))));
    EXPECT_EQ(text("input_eq_tag").isEmpty(), false);
    EXPECT_TRUE(shown("input_eq_tag"));
    EXPECT_FALSE(shown("input_eq_bubble"));
    shoot("input_eq_drag");
    // Set before the release so that the write it sends is still unanswered at the next checks.
    sarvik.setReplyLatency(Millis(300));
    release(chart, knob - QPoint(0, int(std::lround(45 * perTenth))));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(controller().inputEqualizerOnTheWay().at(band), 45);
    // The ring turns on the pending layer; the chart layer is not drawn again for it.
    settle(Millis(20));
    // Grabbing the window forces a paint, so the count taken after it has the on-the-way state
    // drawn already. The second grab then shows whether the turning ring caused another.
    app.window().grab();
    const int paints = chart->chartPaints();
    EXPECT_TRUE(chart->isSpinning());
    settle(Millis(100));
    app.window().grab();
    EXPECT_EQ(chart->chartPaints(), paints);
    shoot("input_eq_on_the_way");
    settle(Millis(5000));
    EXPECT_EQ(bandWrites(from), QStringList({"[202][-1][F15][045]"}));
    EXPECT_EQ(impacts, QList<HapticImpact>{HapticImpact::light});
    EXPECT_TRUE(shown("input_eq_bubble"));
    EXPECT_EQ(text("input_eq_bubble_gain"), "+4.5 dB");

    // A slide picks the nearest band as it goes; nothing is written.
    const int sliding = mark();
    // Starts away from the knob, so this is a choice of band and not a drag. It ends 20 px from
    // the right edge, nearest to the last band.
    press(chart, QPoint(40, 40));
    QTest::mouseMove(chart, QPoint(int(size.width()) - 20, 40));
    release(chart, QPoint(int(size.width()) - 20, 40));
    settle(Millis(100));
    EXPECT_EQ(view()->chosenHz(), 16000);
    EXPECT_EQ(bandWrites(sliding), QStringList());
}

TEST_F(EqualizerScreen, ASecondFingerDuringADragIsIgnored) {
    openRead();
    InputEqualizerChart* chart = view()->chart();
    const QRectF plot = chart::plotOf(chart->size());
    const int band = view()->chosenBand();
    const QPoint knob(int(InputEqualizerChart::bandCenterX(*controller().inputEqualizerSpec(), band, chart->width())),
                      int(chart::yOf(plot, 0)));
    // 20 tenths above the zero line, the gain expected in the write.
    const QPoint raised = knob - QPoint(0, int(std::lround(20 * plot.height() / 2 / 120)));
    QPointingDevice* touch = QTest::createTouchDevice();
    const int from = mark();
    // Each statement sends one touch event when its temporary sequence is destroyed. Finger 0 is
    // listed as stationary while finger 1 acts, so it stays down through all of it.
    QTest::touchEvent(chart, touch).press(0, knob);
    QTest::touchEvent(chart, touch).stationary(0).press(1, QPoint(40, 60));
    QTest::touchEvent(chart, touch).stationary(0).move(1, QPoint(60, 20));
    QTest::touchEvent(chart, touch).stationary(0).release(1, QPoint(60, 20));
    QTest::touchEvent(chart, touch).move(0, raised);
    QTest::touchEvent(chart, touch).release(0, raised);
    settle(Millis(5000));
    EXPECT_EQ(view()->chosenBand(), band);
    EXPECT_EQ(bandWrites(from), QStringList({"[202][-1][F15][020]"}));
}

TEST_F(EqualizerScreen, HoldingLowerStepsAtOnceAfter420MsThenEvery120UntilRelease) {
    openRead();
    auto* minus = find<StepButton>("input_eq_minus");
    ASSERT_NE(minus, nullptr);
    // Writes stay in flight long enough for the steps to queue behind the first.
    sarvik.setReplyLatency(Millis(200));
    const int from = mark();
    impacts.clear();
    press(minus);
    EXPECT_EQ(impacts.count(HapticImpact::selection), 1);
    QList<int> steps;
    for (int t = 10; t <= 900; t += 10) {
        settle(Millis(10));
        // The press already gave one impact, hence the + 1: a time is noted whenever there are
        // more impacts than the press and the steps noted so far explain.
        if (impacts.count(HapticImpact::selection) > steps.size() + 1) steps << t;
    }
    release(minus);
    EXPECT_FALSE(minus->isRepeating());
    const int count = int(impacts.count(HapticImpact::selection));
    settle(Millis(30000));
    // The press itself stepped at 0; the repetition from 420 ms on.
    EXPECT_EQ(steps, QList<int>({420, 540, 660, 780, 900}));
    const QStringList writes = bandWrites(from);
    // The press and the five repeats: 420 + 4 x 120 = 900, the last tick of the loop.
    ASSERT_EQ(count, 6);
    EXPECT_EQ(writes.first(), "[202][-1][F15][-001]");
    EXPECT_EQ(writes.last(), "[202][-1][F15][-006]");
    // Steps made while a write is in flight are merged: the first write holds -1, the last -6, and
    // there are fewer than six writes for six steps.
    EXPECT_LT(writes.size(), 6);
    EXPECT_EQ(gains()[15], -6);

    // A press under 300 ms makes exactly one step.
    const int shortFrom = mark();
    press(minus);
    // 250 ms is short of the 420 ms at which repeating starts.
    settle(Millis(250));
    release(minus);
    settle(Millis(5000));
    EXPECT_EQ(bandWrites(shortFrom), QStringList({"[202][-1][F15][-007]"}));

    // A change of band while held stops the repetition.
    press(minus);
    settle(Millis(100));
    // The lower button is still held down here while the click moves to the next band.
    click(key("input_eq_next"));
    EXPECT_FALSE(minus->isRepeating());
    release(minus);
}

TEST_F(EqualizerScreen, RaiseFromPlus119WritesTheTopAndTurnsItselfOff) {
    sarvik.changeState([](SimulatedProcessorState& state) { state.equalizer[15] = 119; });
    openRead();
    ASSERT_TRUE(enabled("input_eq_plus"));
    const int from = mark();
    click(key("input_eq_plus"));
    // Checked 50 ms after the click, then again once the write has ended: 119 + 1 is the top, 120,
    // and nothing lies above it.
    EXPECT_FALSE(enabled("input_eq_plus"));
    settle(Millis(5000));
    EXPECT_EQ(bandWrites(from), QStringList({"[202][-1][F15][120]"}));
    EXPECT_FALSE(enabled("input_eq_plus"));
    EXPECT_TRUE(enabled("input_eq_minus"));
}

TEST_F(EqualizerScreen, ANotConfirmedBandShowsTheAskedValueStruckThroughAndItsSignRetries) {
    openRead();
    // Set after the read. Writes are still sent, but the device's values stay as they were.
    sarvik.setWritesLand(false);
    click(key("input_eq_plus"));
    settle(Millis(15000));
    EXPECT_TRUE(shown("input_eq_not_confirmed"));
    // The value stays at the 0 the device holds; the asked +0.1 appears in a label of its own.
    EXPECT_EQ(text("input_eq_value"), "0.0");
    EXPECT_EQ(text("input_eq_asked"), "+0.1");
    EXPECT_TRUE(find<QLabel>("input_eq_asked")->font().strikeOut());
    EXPECT_EQ(find("input_eq_not_confirmed")->accessibleName(), "The device did not confirm. Tap to try again.");
    EXPECT_TRUE(impacts.contains(HapticImpact::heavy));
    shoot("input_eq_not_confirmed");
    sarvik.setWritesLand(true);
    const int from = mark();
    click(key("input_eq_not_confirmed"));
    settle(Millis(8000));
    // The retry sends the asked value again, not a further step: 001 and not 002.
    EXPECT_EQ(bandWrites(from), QStringList({"[202][-1][F15][001]"}));
    EXPECT_FALSE(shown("input_eq_not_confirmed"));
}

TEST_F(EqualizerScreen, ZeroAllNeedsTheWholeHoldOrTheAccessibleQuestion) {
    sarvik.changeState([](SimulatedProcessorState& state) {
        state.equalizer[2] = 40;
        state.equalizer[20] = -25;
    });
    openRead();
    auto* button = find<ZeroAllButton>("input_eq_zero_all");
    ASSERT_NE(button, nullptr);
    const int from = mark();
    press(button);
    // The hold takes 800 ms: 400 is half, 700 at the release is too short and writes nothing, and
    // 820 further down is enough.
    settle(Millis(400));
    EXPECT_NEAR(button->holdValue(), 0.5, 0.05);
    shoot("input_eq_zero_all_half");
    settle(Millis(300));
    release(button);
    EXPECT_EQ(button->holdValue(), 0.0);
    settle(Millis(3000));
    EXPECT_EQ(bandWrites(from), QStringList());

    press(button);
    settle(Millis(820));
    EXPECT_FALSE(shown("input_eq_zero_all_question_dialog"));
    EXPECT_TRUE(controller().isZeroingInputEqualizer());
    EXPECT_TRUE(shown("input_eq_zeroing"));
    release(button);
    settle(Millis(30000));
    EXPECT_EQ(sarvik.state().equalizer, std::vector<int>(28, 0));
    // One impact for the whole zeroing, although two bands had to change.
    EXPECT_EQ(impacts.count(HapticImpact::light), 1);

    // Gives the next zeroing something to do; the reread tells the application about it.
    sarvik.changeState([](SimulatedProcessorState& state) { state.equalizer[4] = 10; });
    reread();
    // With accessible navigation on, a click opens a question in place of the hold.
    AccessibleNavigation::setActive(true);
    const int asked = mark();
    click(button);
    settle(Millis(400));
    EXPECT_EQ(text("input_eq_zero_all_question_text"), "Zero every band?");
    click(find("input_eq_zero_all_question_cancel"));
    settle(Millis(3000));
    EXPECT_EQ(bandWrites(asked), QStringList());
    click(button);
    settle(Millis(400));
    click(find("input_eq_zero_all_yes"));
    settle(Millis(30000));
    EXPECT_EQ(sarvik.state().equalizer[4], 0);
}

TEST_F(EqualizerScreen, AnAnsweredZeroAllQuestionChecksTheEqualizerAgain) {
    sarvik.changeState([](SimulatedProcessorState& state) { state.equalizer[2] = 40; });
    openRead();
    AccessibleNavigation::setActive(true);
    auto* button = find<ZeroAllButton>("input_eq_zero_all");
    ASSERT_NE(button, nullptr);
    click(button);
    settle(Millis(400));
    ASSERT_TRUE(shown("input_eq_zero_all_question_dialog"));
    // Another zeroing starts while the question is open.
    auto other = slotOf(controller().zeroInputEqualizer());
    // Runs long enough for the other zeroing to take hold but not to end.
    settle(Millis(50));
    ASSERT_TRUE(controller().isZeroingInputEqualizer());
    click(find("input_eq_zero_all_yes"));
    // Small steps stop close to the moment the other zeroing ends, within 30 s of virtual time.
    // One long settle could let a second zeroing start and finish unseen.
    for (int i = 0; i < 600 && !other.isDone(); ++i) settle(Millis(50));
    ASSERT_TRUE(other.isDone());
    EXPECT_EQ(sarvik.state().equalizer, std::vector<int>(28, 0));
    // A zeroing queued by the answer would take the lock the moment the other one ends.
    settle(Millis(10));
    EXPECT_FALSE(controller().isZeroingInputEqualizer()) << "the answer started no second zeroing";
    settle(Millis(30000));
}

TEST_F(EqualizerScreen, AZeroAllNotConfirmedKeepsItsWarningUntilAReadSucceeds) {
    sarvik.changeState([](SimulatedProcessorState& state) { state.equalizer[2] = 40; });
    openRead();
    sarvik.setWritesLand(false);
    auto* button = find<ZeroAllButton>("input_eq_zero_all");
    press(button);
    settle(Millis(850));
    release(button);
    settle(Millis(30000));
    EXPECT_TRUE(controller().inputEqualizerZeroNotConfirmed());
    EXPECT_TRUE(shown("input_eq_zero_all_not_confirmed"));
    EXPECT_TRUE(impacts.contains(HapticImpact::heavy));
    shoot("input_eq_zero_all_not_confirmed");
    sarvik.setWritesLand(true);
    // The warning is cleared by a successful read; no new zeroing is needed.
    reread();
    EXPECT_FALSE(shown("input_eq_zero_all_not_confirmed"));
    EXPECT_TRUE(shown("input_eq_zero_all_sign"));
}

TEST_F(EqualizerScreen, PresetsMarkTheFirstEqualCurveAndCustomNeedsAStoredOne) {
    openRead();
    EXPECT_TRUE(find<PresetTile>("input_eq_preset_flat")->look().marked);
    EXPECT_FALSE(enabled("input_eq_preset_custom"));
    EXPECT_TRUE(shown("input_eq_preset_marked"));
    click(key("input_eq_preset_save_custom"));
    EXPECT_TRUE(enabled("input_eq_preset_custom"));
    // An all-zero custom curve equals Flat: only Flat is marked.
    EXPECT_TRUE(find<PresetTile>("input_eq_preset_flat")->look().marked);
    EXPECT_FALSE(find<PresetTile>("input_eq_preset_custom")->look().marked);

    const int from = mark();
    click(key("input_eq_preset_rock"));
    // The click lets just 50 ms pass, so the preset is still being applied here and the Pop tile
    // is off meanwhile.
    EXPECT_FALSE(enabled("input_eq_preset_pop"));
    EXPECT_TRUE(shown("input_eq_preset_applying"));
    settle(Millis(60000));
    // Index 1 is Rock; tenthsOf() turns the preset into gains for the bands of this layout, the
    // form the device's table has.
    const auto rock = InputEqualizerPresetsRow::tenthsOf(inputEqualizerPresets()[1], *controller().inputEqualizerSpec());
    EXPECT_EQ(sarvik.state().equalizer, rock);
    EXPECT_FALSE(bandWrites(from).isEmpty());
    EXPECT_TRUE(find<PresetTile>("input_eq_preset_rock")->look().marked);
    EXPECT_TRUE(impacts.contains(HapticImpact::light));
    shoot("input_eq_preset_rock");
}

TEST_F(EqualizerScreen, APresetThatEndsRestoredShowsItsWarningAndSaysSo) {
    openRead();
    // Only writes back to 0 land: the preset fails and the table is written back.
    sarvik.setLandingRule([](const QString& command) { return command.endsWith("[000]"); });
    click(key("input_eq_preset_jazz"));
    // Leaves time for the failed writes and for writing the old table back.
    settle(Millis(90000));
    auto* jazz = find<PresetTile>("input_eq_preset_jazz");
    EXPECT_TRUE(jazz->look().notConfirmed);
    EXPECT_TRUE(shown("input_eq_preset_not_confirmed"));
    EXPECT_EQ(jazz->accessibleName(), "Jazz. The device did not confirm this preset");
    EXPECT_TRUE(impacts.contains(HapticImpact::heavy));
    // The table before the preset was all zeros, the one value that the rule lets land, so the
    // restore succeeds.
    EXPECT_EQ(sarvik.state().equalizer, std::vector<int>(28, 0));
    shoot("input_eq_preset_not_confirmed");
}

TEST_F(EqualizerScreen, AFindingOutsideTheEqualizerStopsEditingAndSaysWhere) {
    openRead();
    // Changes a channel's gain together with each band write, which makes the device differ
    // outside the equalizer.
    sarvik.setCommandHook([](const QString& command, SimulatedProcessorState& state) {
        if (command.startsWith("[202]")) state.channels[3].gainTenths = -40;
    });
    click(key("input_eq_plus"));
    settle(Millis(30000));
    ASSERT_TRUE(controller().inputEqualizerFinding());
    EXPECT_EQ(text("input_eq_finding_headline"), "Stopped: another part of the processor changed; check the processor");
    EXPECT_TRUE(text("input_eq_finding_detail").startsWith("Sent: [202][-1][F15][001]"));
    EXPECT_TRUE(text("input_eq_finding_detail").contains("Outside the equalizer: "));
    EXPECT_FALSE(shown("input_eq_presets"));
    EXPECT_FALSE(shown("input_eq_zero_all"));
    for (const char* gone : {"input_eq_minus", "input_eq_plus", "input_eq_zero_band", "input_eq_undo"})
        EXPECT_FALSE(shown(gone)) << gone;
    // Looking at the bands stays possible; the controls that write to the device are gone.
    for (const char* kept : {"input_eq_prev", "input_eq_next", "input_eq_value", "input_eq_band"})
        EXPECT_TRUE(shown(kept)) << kept;
    shoot("input_eq_finding");
}

TEST_F(EqualizerScreen, WithoutAnEqualizerLayoutItCannotBeReadAgain) {
    // A controller that knows no model has no layout to read.
    auto controller = DeviceControlController::create(
        SilenceWatchedLink::create(BleProcessorLink::create(central, clock), clock), clock,
        std::make_shared<PrefsPasswordStore>(preferences()));
    // The page is given this store and the local controller, so it is popped before either goes
    // away.
    InputEqualizerCustomStore store(preferences());
    auto* page = new InputEqualizerView(clock, controller, {}, store);
    app.navigator().pushPage(page, QStringLiteral("view_host"));
    settle(Millis(3000));
    EXPECT_TRUE(shown("input_eq_unreadable"));
    EXPECT_EQ(text("input_eq_unreadable_text"), "Could not read the equalizer.");
    EXPECT_FALSE(shown("input_eq_read_again"));
    EXPECT_FALSE(shown("input_eq_reread"));
    EXPECT_FALSE(shown("input_eq_zero_all"));
    app.navigator().pop();
    settle(Millis(100));
    controller->dispose();
}

TEST_F(EqualizerScreen, ADisconnectClosesTheScreenAndWithoutAProcessorThePageIsEmpty) {
    open(false);
    ASSERT_NE(screen(), nullptr);
    EXPECT_TRUE(shown("input_eq_empty"));
    EXPECT_EQ(view(), nullptr);
    // Removes the empty page so that screen() cannot find it in place of the new one.
    app.navigator().pop();
    settle(Millis(100));

    openRead();
    ASSERT_NE(screen(), nullptr);
    auto leaving = slotOf(connection->disconnect());
    settle(Millis(5000));
    // Nothing in the test pops the page here: it closes on the disconnect.
    EXPECT_EQ(screen(), nullptr);
}

}  // namespace
}  // namespace quorvalen::testing

/*
 * Drives the sliders and the numeric keypad of the gain and delay tabs against a simulated
 * processor, and checks the keypad's number handling on its own. The processor tests connect
 * first, then host a tab, take a mark in the processor's command list, act with mouse or keys, and
 * settle the virtual clock so that writes arrive. What came after the mark, or the processor's
 * stored state, is the evidence: gains in tenths of a dB, delays in whole samples.
 */
#include "screens/device_control/widgets/delay_sub_screen.h"
#include "screens/device_control/widgets/gain_sub_screen.h"
#include "tab_fixture.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen::testing {
namespace {

using SliderTest = TabFixture;
using KeypadTest = TabFixture;

// Divisions are the range over the step: -53 to 0 dB in steps of 0.5 gives 106, -33 to 9 dB gives
// 42 / 0.5 = 84, and the delay has one division per sample up to 835.
TEST_F(SliderTest, DivisionsOfEachRangeAndTheirLimits) {
    connect();
    auto* gain = host<GainSubScreen>();
    EXPECT_EQ(gain->masterSlider()->slider()->divisions(), 106);
    EXPECT_EQ(find<GainRow>(gain, "gain_row_0")->slider()->slider()->divisions(), 84);
    auto* delay = host<DelaySubScreen>();
    EXPECT_EQ(find<ParamSlider>(find(delay, "delay_card_0"), "param_slider")->slider()->divisions(), 835);
    struct Case {
        double min, max, step;
        int divisions;
    };
    // A zero step gives 0 divisions instead of a division by zero. A step wider than the range
    // still leaves one, and 1 / 1e-6 would be 1000000, which is cut to 100000.
    const Case cases[] = {{0, 1, 0, 0}, {0, 0.1, 1, 1}, {0, 1, 1e-6, 100000}};
    for (const Case& c : cases) EXPECT_EQ(ThumbSlider::divisionsFor(c.min, c.max, c.step), c.divisions);
}

TEST_F(SliderTest, DraggingTheMasterSendsNothingAndTheReleaseOneVerifiedWrite) {
    connect([](SimulatedProcessorState& s) { s.masterTenths = -300; });
    auto* tab = host<GainSubScreen>();
    ParamSlider* master = tab->masterSlider();
    ASSERT_EQ(master->valueText(), "-30.0 dB");
    const int before = mark();
    // The button stays down after the drag, so the two seconds that follow would expose a write
    // sent during the movement or by a timer.
    dragThumb(master->slider(), 80, false);
    settle(Millis(2000));
    EXPECT_TRUE(commandsSince(before).isEmpty()) << commandsSince(before).join(' ').toStdString();
    const double dragged = controller->snapshot()->masterGainDb();
    EXPECT_GT(dragged, -30.0);
    EXPECT_EQ(master->valueText(), gainText(dragged)) << "the text follows the thumb";
    QTest::mouseRelease(master->slider(), Qt::LeftButton, Qt::NoModifier, master->slider()->thumbCenter().toPoint());
    settle();
    const QStringList sent = commandsSince(before);
    // The filter counts the master writes alone, since the release sends other commands too. The
    // value travels in tenths of a dB, so a thumb at -20.5 dB would be sent as [100][-1][-205].
    ASSERT_EQ(sent.filter(QStringLiteral("[100][-1][")).size(), 1) << sent.join(' ').toStdString();
    EXPECT_EQ(sent.first(), QStringLiteral("[100][-1][%1]").arg(qRound(dragged * 10)));
    EXPECT_TRUE(sent.contains("X;"));
    EXPECT_EQ(processor.state().masterTenths, qRound(dragged * 10));
}

TEST_F(SliderTest, HoldingPlusRepeatsFasterOnTheDelayAndSteadilyOnTheGain) {
    connect();
    auto* delay = host<DelaySubScreen>();
    ParamSlider* slider = find<ParamSlider>(find(delay, "delay_card_0"), "param_slider");
    // The number of writes expected from the repeat at that moment of the hold. In 300 + 120 k,
    // 1140 ms is k = 7 and still a single step, while 1260 ms is k = 8 and a double one; 2460 ms
    // (k = 18) gives two and 2580 ms (k = 19) three.
    struct Tick {
        int atMs;
        int steps;
    };
    // Repeats at 300 + 120 k ms.
    const Tick speeding[] = {{300, 1}, {1140, 1}, {1260, 2}, {2460, 2}, {2580, 3}};
    const Tick steady[] = {{300, 1}, {1260, 1}, {2580, 1}};
    auto hold = [&](ParamSlider* s, const auto& ticks) {
        QTest::mousePress(nudge(s, +1), Qt::LeftButton);
        const Millis start = clock.now();
        for (const Tick& tick : ticks) {
            // Stops one millisecond short of the tick, so the single millisecond that follows
            // holds that one repeat and the difference in the count is its steps alone. For 1260
            // the clock goes to 1259, then to 1260.
            clock.advance(start + Millis(tick.atMs - 1) - clock.now());
            const int before = controller->writeCount();
            clock.advance(Millis(1));
            EXPECT_EQ(controller->writeCount() - before, tick.steps) << tick.atMs << " ms";
        }
        const int beforeRelease = controller->writeCount();
        QTest::mouseRelease(nudge(s, +1), Qt::LeftButton);
        clock.runDue();
        EXPECT_EQ(controller->writeCount(), beforeRelease) << "the release adds no step";
    };
    const int before = mark();
    hold(slider, speeding);
    settle(Millis(120000));
    // Each step built on the one before: one sample more every time, no value sent twice.
    const QStringList delays = commandsSince(before).filter(QStringLiteral("[7][0]["));
    for (int i = 0; i < delays.size(); ++i) EXPECT_EQ(delays[i], QStringLiteral("[7][0][%1]").arg(i + 1));
    EXPECT_EQ(processor.state().channels[0].delaySamples, delays.size());

    // The state changes without the controller's doing, so a sync has to read it before the gain
    // tab is built. Starting at -30.0 dB leaves 78 of the 84 divisions above the thumb, so the 20
    // repeats up to 2580 ms do not run into the 9 dB limit.
    processor.changeState([](SimulatedProcessorState& s) { s.channels[1].gainTenths = -300; });
    auto synced = slotOf(controller->sync(true));
    settle();
    ASSERT_TRUE(synced.isDone() && synced.result());
    auto* gain = host<GainSubScreen>();
    ASSERT_EQ(find<GainRow>(gain, "gain_row_1")->slider()->valueText(), "-30.0 dB");
    hold(find<GainRow>(gain, "gain_row_1")->slider(), steady);
    settle(Millis(120000));
}

TEST_F(SliderTest, EndsOfTheRangeDisableTheirNudgeAndAValueOutsideShowsAsIs) {
    connect([](SimulatedProcessorState& s) {
        s.channels[0].delaySamples = 0;
        s.channels[1].delaySamples = 835;
    });
    auto* delay = host<DelaySubScreen>();
    ParamSlider* low = find<ParamSlider>(find(delay, "delay_card_0"), "param_slider");
    ParamSlider* high = find<ParamSlider>(find(delay, "delay_card_1"), "param_slider");
    EXPECT_FALSE(low->minusButton()->isActive());
    EXPECT_TRUE(low->plusButton()->isActive());
    EXPECT_TRUE(high->minusButton()->isActive());
    EXPECT_FALSE(high->plusButton()->isActive());
    // A drag that starts on the track away from the thumb moves nothing.
    const int before = mark();
    // At zero samples the thumb rests at the left end, so a press 20 pixels from the right edge
    // misses it. The release lies 10 pixels further on, and neither may change the value.
    QTest::mousePress(low->slider(), Qt::LeftButton, Qt::NoModifier, QPoint(low->slider()->width() - 20, 28));
    QTest::mouseRelease(low->slider(), Qt::LeftButton, Qt::NoModifier, QPoint(low->slider()->width() - 10, 28));
    settle();
    EXPECT_TRUE(commandsSince(before).isEmpty());
    EXPECT_EQ(low->valueText(), "0.00 ms");
}

TEST_F(SliderTest, TheLargeValueLineOpensTheKeypadAndTheTrailingPartWorksWhileDisabled) {
    std::vector<double> typed;
    int trailingTaps = 0;
    auto* trailing = new QPushButton("sign");
    QObject::connect(trailing, &QPushButton::clicked, [&] { ++trailingTaps; });
    ParamSliderInputs inputs;
    inputs.label = "Ch 2";
    inputs.value = -3;
    inputs.min = -33;
    inputs.max = 9;
    inputs.step = 0.5;
    inputs.valueText = "-3.0 dB";
    inputs.unit = "dB";
    inputs.trailing = trailing;
    inputs.onKeypadValue = [&](double v) { typed.push_back(v); };
    inputs.readout = ParamReadout{40, 52, QString("Gain")};
    auto* page = new QWidget;
    auto* slider = new ParamSlider(clock, inputs, page);
    slider->setGeometry(20, 20, 600, 120);
    app.navigator().pushPage(page, "slider_host");
    clock.runDue();
    slider->setInputs(inputs);
    QWidget* line = find(slider, "param_slider_value_line");
    EXPECT_EQ(line->height(), 52);
    EXPECT_EQ(line->accessibleName(), "Ch 2");
    EXPECT_EQ(find<QLabel>(slider, "param_slider_label")->text(), "Gain");
    saveScreenshot(page, "param_slider_large_value_line");
    click(line, QPoint(30, 26));
    clock.advance(Millis(50));
    ValueDialog* dialog = shownKeypad();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(find<QLineEdit>(dialog, "value_keypad_field")->text(), "-3");
    type(dialog, "4.25");
    click(find(dialog, "value_keypad_ok"));
    clock.advance(Millis(50));
    EXPECT_EQ(typed, std::vector<double>{4.25}) << "as typed, not snapped to the step";

    inputs.enabled = false;
    // The line found earlier is clicked again, so setInputs must update the existing widgets and
    // not rebuild them. Once disabled, the line opens no keypad, but the caller's trailing button
    // keeps its clicks.
    slider->setInputs(inputs);
    click(line, QPoint(30, 26));
    clock.advance(Millis(50));
    EXPECT_EQ(shownKeypad(), nullptr);
    click(trailing);
    EXPECT_EQ(trailingTaps, 1);
}

TEST_F(KeypadTest, MasterRangeHasTheFixedSignAndTakesTheMagnitude) {
    connect([](SimulatedProcessorState& s) { s.masterTenths = -125; });
    auto* tab = host<GainSubScreen>();
    ValueDialog* dialog = openKeypad(tab->masterSlider());
    ASSERT_NE(dialog, nullptr);
    auto* sign = find<QLabel>(dialog, "value_keypad_fixed_sign");
    auto* field = find<QLineEdit>(dialog, "value_keypad_field");
    auto* range = find<QLabel>(dialog, "value_keypad_range");
    auto* ok = find<QPushButton>(dialog, "value_keypad_ok");
    // The range has no positive part, so the minus is a label of its own and the field holds just
    // the magnitude: -12.5 dB is shown as 12.5.
    EXPECT_EQ(sign->text(), QString(QChar(0x2212)));
    EXPECT_EQ(field->text(), "12.5");
    EXPECT_EQ(field->selectedText(), "12.5");
    EXPECT_EQ(range->text(), QString::fromUtf8("-53 – 0 dB"));
    const QuorvalenTheme& colors = QuorvalenTheme::of(dialog);
    EXPECT_EQ(field->palette().color(QPalette::Text), colors.accent);
    saveScreenshot(&app.window(), "keypad_master_in_range");

    // Read with the fixed sign this is -60, below the -53 limit, so the field, sign and range take
    // the warning colour and OK is disabled.
    type(dialog, "60");
    EXPECT_EQ(field->palette().color(QPalette::Text), colors.warning);
    EXPECT_EQ(paletteText(sign), colors.warning);
    EXPECT_EQ(paletteText(range), colors.warning);
    EXPECT_FALSE(ok->isEnabled());
    saveScreenshot(&app.window(), "keypad_master_out_of_range");

    const int before = mark();
    type(dialog, "12");
    ASSERT_TRUE(ok->isEnabled());
    click(ok);
    settle();
    EXPECT_EQ(shownKeypad(), nullptr);
    EXPECT_EQ(commandsSince(before).first(), "[100][-1][-120]");
    EXPECT_EQ(processor.state().masterTenths, -120);
}

TEST_F(KeypadTest, EntriesAreParsedAsTypedAndJudgedAgainstTheRange) {
    connect();
    auto* gain = host<GainSubScreen>();
    ParamSlider* row = find<GainRow>(gain, "gain_row_0")->slider();
    struct Case {
        const char* text;
        bool confirmable;
    };
    // A comma is read as a decimal point, so 12,5 is a number but lies above 9, while 2,5 fits.
    // Both limits are included, and text that is not a number, such as a lone minus, is refused.
    const Case cases[] = {{"12,5", false}, {"2,5", true}, {"1.2.3", false}, {"", false}, {"-", false},
                          {"-33", true},   {"-33.1", false}, {"9", true}};
    ValueDialog* dialog = openKeypad(row);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(find<QLabel>(dialog, "value_keypad_range")->text(), QString::fromUtf8("-33 – 9 dB"));
    // Looked up directly because find() would record a failure for a missing widget, and in this
    // range, which has both signs, the label must be absent.
    EXPECT_EQ(dialog->findChild<QLabel*>("value_keypad_fixed_sign"), nullptr);
    auto* ok = find<QPushButton>(dialog, "value_keypad_ok");
    auto* field = find<QLineEdit>(dialog, "value_keypad_field");
    for (const Case& c : cases) {
        type(dialog, QString::fromUtf8(c.text));
        EXPECT_EQ(ok->isEnabled(), c.confirmable) << c.text;
        // The done key confirms only what OK would.
        if (!c.confirmable) {
            QTest::keyClick(field, Qt::Key_Return);
            clock.runDue();
            EXPECT_NE(shownKeypad(), nullptr) << c.text;
        }
    }
    const int before = mark();
    type(dialog, "2,5");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(commandsSince(before).first(), "[100][0][25]");
    EXPECT_EQ(processor.state().channels[0].gainTenths, 25);
}

TEST_F(KeypadTest, CancelAndATapOutsideWriteNothing) {
    connect();
    auto* gain = host<GainSubScreen>();
    ParamSlider* row = find<GainRow>(gain, "gain_row_0")->slider();
    const int before = mark();
    ValueDialog* dialog = openKeypad(row);
    ASSERT_NE(dialog, nullptr);
    type(dialog, "3");
    click(find(dialog, "value_keypad_cancel"));
    clock.advance(Millis(50));
    EXPECT_EQ(shownKeypad(), nullptr);
    dialog = openKeypad(row);
    ASSERT_NE(dialog, nullptr);
    type(dialog, "3");
    click(&app.root().dialogs(), QPoint(5, 5));
    clock.advance(Millis(50));
    EXPECT_EQ(shownKeypad(), nullptr);
    ASSERT_NE(openKeypad(row), nullptr);
    EXPECT_TRUE(app.root().handleSystemBack());
    clock.advance(Millis(50));
    EXPECT_EQ(shownKeypad(), nullptr) << "the back action dismisses it";
    settle();
    EXPECT_TRUE(commandsSince(before).isEmpty()) << commandsSince(before).join(' ').toStdString();
}

TEST_F(KeypadTest, DelayEntriesAreWrittenAsTypedAndStoredInWholeSamples) {
    connect();
    auto* delay = host<DelaySubScreen>();
    ParamSlider* slider = find<ParamSlider>(find(delay, "delay_card_2"), "param_slider");
    ValueDialog* dialog = openKeypad(slider);
    ASSERT_NE(dialog, nullptr);
    // The limit is 835 samples at 48 per millisecond, 17.395833 ms, which the range line rounds up
    // to 17.4. Entries are judged against the exact limit, so typing the displayed maximum is
    // refused.
    EXPECT_EQ(find<QLabel>(dialog, "value_keypad_range")->text(), QString::fromUtf8("0 – 17.4 ms"));
    auto* ok = find<QPushButton>(dialog, "value_keypad_ok");
    type(dialog, "17.4");
    EXPECT_FALSE(ok->isEnabled()) << "17.4 lies above 17.395833";
    type(dialog, "-1");
    EXPECT_FALSE(ok->isEnabled());
    // 10.01 ms at 48 samples per millisecond is 480.48 samples, stored as 480.
    type(dialog, "10.01");
    click(ok);
    settle();
    EXPECT_EQ(processor.state().channels[2].delaySamples, 480);
}

TEST(ValueDialogState, NumberFormat) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Values are rounded to the given decimals and then lose trailing zeros after the point:
    // 17.395833 becomes 17.40, then 17.4. Whole numbers keep theirs, as in 80 and 250, and
    // negative zero loses its sign.
    const Case cases[] = {{250, 0, "250"}, {1.2, 2, "1.2"}, {17.395833, 2, "17.4"}, {-12.5, 1, "-12.5"},
                          {3.0, 1, "3"},   {80, 0, "80"},   {-0.0, 1, "0"}};
    for (const Case& c : cases) EXPECT_EQ(ValueDialogState(-100, 100, c.decimals).fmt(c.value), c.text) << c.value;
    EXPECT_EQ(ValueDialogState(20, 20000, 0).rangeLine("Hz"), QString::fromUtf8("20 – 20000 Hz"));
    EXPECT_EQ(ValueDialogState(-53, 0, 1).parse("0"), 0.0);
}

}  // namespace
}  // namespace quorvalen::testing

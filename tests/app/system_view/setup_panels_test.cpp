/*
 * Operates the adjustment panels of the setup screen and checks what reaches a simulated
 * processor. A test prepares the simulated state, opens the screen connected, opens a panel with a
 * click and lets the clock run. It then takes a mark, acts, and reads the commands sent since that
 * mark, together with the simulator's own state and the setting state shown on the page. Outputs
 * count from 0 in commands and keys, and levels travel in tenths, so -6 is written as -60.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include "screens/device_control/widgets/param_slider.h"
#include "screens/device_control/widgets/thumb_slider.h"
#include "screens/device_control/widgets/value_keypad.h"
#include "screens/system_view/processor/adjustment_controls.h"
#include "screens/system_view/processor/whole_system_settings.h"
#include "screens/device_control/state/master_panel_lock.h"
#include "screens/system_view/processor/main_volume_adjustment.h"
#include "screens/system_view/processor/processor_adjustment.h"
#include "screens/system_view/processor/routing_adjustment.h"
#include "setup_screen_fixture.h"

namespace quorvalen::testing {
namespace {

TEST(SlopeNames, ShortFamilyAndSteepness) {
    const struct {
        const char* wire;
        const char* name;
    } cases[] = {{"OFF", "Off"}, {"6DBBTW", "BW 6"}, {"24DBLKR", "LR 24"}, {"48DBEX", "EX 48"}, {"18DBBES", "Bessel 18"}};
    for (const auto& c : cases) EXPECT_EQ(shortSlopeName(Slope(c.wire)), c.name) << c.wire;
    // 10 gives the logarithm of 20, so the scale does not go below 20. From there on it is the
    // plain base-10 logarithm.
    EXPECT_DOUBLE_EQ(logOf(10), std::log10(20.0));
    EXPECT_DOUBLE_EQ(logOf(1000), 3.0);
}

TEST(WayPanelLabels, OnlyTheFourSettingsOfThePanel) {
    EXPECT_FALSE(ProcessorAdjustment::labelOf(nullptr, SystemSetting::highPass).isEmpty());
    // Asking for a setting that has no place in the panel is a caller's error: it throws instead
    // of giving an empty label.
    EXPECT_THROW(ProcessorAdjustment::labelOf(nullptr, SystemSetting::mute), std::invalid_argument);
    EXPECT_THROW(ProcessorAdjustment::labelOf(nullptr, SystemSetting::routing), std::invalid_argument);
}

// The panels of the setup screen on the route, over the simulated Lumetra.
class SetupPanels : public SetupScreenFixture {
protected:
    ProcessorSetupScreen* page = nullptr;

    // The order matters: the ways are declared and the simulated state is changed before the
    // connection, so the first reading already holds the test's values. The ASSERT ends this
    // helper only, not the test that called it.
    void openConnected(const std::function<void(SimulatedProcessorState&)>& change = {}) {
        declareThreeWays();
        if (change) lumetra.changeState(change);
        page = open();
        connectLumetra();
        ASSERT_EQ(page->content(), ProcessorSetupScreen::Content::system);
    }
    ProcessorAdjustment* wayPanel() { return find<ProcessorAdjustment>("processor_adjustment"); }
    // Keys name the control around the slider, so the slider is looked up inside it. The result is
    // null when the control is not on the screen.
    ParamSlider* slider(const QString& key) {
        QWidget* control = find(key);
        return control ? control->findChild<ParamSlider*>() : nullptr;
    }
    // Drags from the middle of the thumb in eight equal moves. With release false the button stays
    // down, and the caller has to release it.
    void dragThumb(ThumbSlider* s, double dx, bool release = true) {
        const QPoint start = s->thumbCenter().toPoint();
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, start);
        for (int i = 1; i <= 8; ++i) {
            // Positions stay fractional: a dx of 60 gives steps of 7.5 pixels.
            const QPointF at = QPointF(start) + QPointF(dx * i / 8, 0);
            // A move has no button of its own, so the held left button is passed separately.
            // Without it the event would not read as a drag.
            QMouseEvent move(QEvent::MouseMove, at, s->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(s, &move);
        }
        if (release) QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, start + QPoint(int(dx), 0));
        clock.runDue();
    }
    // Several keypads can hang under the window, so only one that is both open and visible counts.
    // Null means that none is shown.
    ValueDialog* shownKeypad() {
        for (ValueDialog* dialog : app.window().findChildren<ValueDialog*>("value_keypad"))
            if (dialog->isOpen() && dialog->isVisible()) return dialog;
        return nullptr;
    }
    // Goes the way a user does: tap the value, wait for the dialog, type, confirm, and wait again.
    // The caller still has to let the write finish before checking it.
    void typeInKeypad(ParamSlider* s, const QString& text) {
        click(s->findChild<QWidget*>("param_slider_value"));
        settle(Millis(300));
        ValueDialog* dialog = shownKeypad();
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>("value_keypad_field");
        // Selects the present value so that the typed text replaces it instead of being added to
        // it.
        field->selectAll();
        QTest::keyClicks(field, text);
        clock.runDue();
        click(dialog->findChild<QWidget*>("value_keypad_ok"));
        settle(Millis(300));
    }
};

TEST_F(SetupPanels, EqualGainsGiveOneSliderThatWritesEachOutputOnRelease) {
    openConnected([](SimulatedProcessorState& s) {
        // -30 tenths is -3.0 dB. Both outputs of "medio" start equal, which is what joins them in
        // one slider, and its key then lists both outputs.
        s.channels[2].gainTenths = -30;
        s.channels[3].gainTenths = -30;
    });
    click(find("system_view_adjust_gain_medio"));
    settle(Millis(800));
    ASSERT_NE(wayPanel(), nullptr);
    EXPECT_EQ(page->systemView()->pointedId(), "medio");
    EXPECT_FALSE(shown("system_view_cards")) << "the panel takes the place of the cards";
    ParamSlider* gain = slider("processor_adjustment_gain_2_3");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(wayPanel()->controls().size(), 1);
    shoot("processor_setup_gain_panel");

    const int before = mark();
    // The button is kept down, to tell the preview during the drag from the write on release.
    dragThumb(gain->slider(), 60, false);
    // Read from the controller's snapshot, not from the slider: the preview already shows there
    // before any command goes out.
    const double dragged = connection->controller()->snapshot()->channel(2).gainDb;
    settle(Millis(300));
    EXPECT_TRUE(commandsSince(before, "[100]").isEmpty()) << "dragging sends nothing";
    EXPECT_GT(dragged, -3.0);
    EXPECT_EQ(connection->controller()->snapshot()->channel(3).gainDb, dragged) << "both outputs preview";
    // Released where the thumb is now, so that the release does not move the value again.
    QTest::mouseRelease(gain->slider(), Qt::LeftButton, Qt::NoModifier, gain->slider()->thumbCenter().toPoint());
    settle(Millis(3000));
    const QStringList writes = commandsSince(before, "[100][");
    // One movement of the shared slider gives one command per output, in output order.
    ASSERT_EQ(writes.size(), 2) << writes.join(' ').toStdString();
    EXPECT_TRUE(writes[0].startsWith("[100][2]["));
    EXPECT_TRUE(writes[1].startsWith("[100][3]["));
    EXPECT_EQ(page->state().settingStateOf({"medio", SystemSetting::gain}), SettingState::confirmed);
    EXPECT_EQ(impacts.last(), HapticImpact::light);

    const int typed = mark();
    typeInKeypad(slider("processor_adjustment_gain_2_3"), "-6");
    settle(Millis(3000));
    // The typed -6 goes to both outputs as -60 tenths, and exactly once to each.
    EXPECT_EQ(commandsSince(typed, "[100]["), QStringList({"[100][2][-60]", "[100][3][-60]"}));
    EXPECT_EQ(lumetra.state().channels[3].gainTenths, -60);
}

TEST_F(SetupPanels, UnequalGainsGiveOneSliderPerOutputEachWritingItsOwn) {
    openConnected([](SimulatedProcessorState& s) {
        // -3.0 and -1.0 dB differ, so one slider could not show both. Each output gets a control
        // with its own key.
        s.channels[2].gainTenths = -30;
        s.channels[3].gainTenths = -10;
    });
    click(find("system_view_adjust_gain_medio"));
    settle(Millis(800));
    ASSERT_NE(wayPanel(), nullptr);
    ASSERT_EQ(wayPanel()->controls().size(), 2);
    EXPECT_TRUE(slider("processor_adjustment_gain_2") && slider("processor_adjustment_gain_3"));
    // Captions count outputs from 1, so output 2 of the key reads "Output 3".
    EXPECT_EQ(slider("processor_adjustment_gain_2")->inputs().readout->caption, "Output 3");
    const int before = mark();
    typeInKeypad(slider("processor_adjustment_gain_2"), "-6");
    settle(Millis(3000));
    EXPECT_EQ(commandsSince(before, "[100]["), QStringList({"[100][2][-60]"}));
}

TEST_F(SetupPanels, TheHighPassOffNeedsAFullHoldAndTheDelayReadsAsALength) {
    openConnected([](SimulatedProcessorState& s) {
        // Both outputs get the same filter and delay, so the delay tab later shows one control for
        // the pair.
        for (int c : {2, 3}) {
            s.channels[size_t(c)].hpfHz = 2500;
            s.channels[size_t(c)].hpfSlope = "24DBLKR";
            s.channels[size_t(c)].delaySamples = 48;
        }
    });
    click(find("system_view_adjust_highPass_medio"));
    settle(Millis(800));
    ASSERT_NE(wayPanel(), nullptr);
    EXPECT_EQ(wayPanel()->inputs().setting, SystemSetting::highPass);
    QWidget* off = find("processor_adjustment_held_choice");
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(find("processor_adjustment_hold_ring"));
    shoot("processor_setup_high_pass_panel");

    const int before = mark();
    QTest::mousePress(off, Qt::LeftButton, Qt::NoModifier, off->rect().center());
    settle(Millis(500));
    QTest::mouseRelease(off, Qt::LeftButton, Qt::NoModifier, off->rect().center());
    // The ring fills in 800 ms, so 500 ms of holding reaches 5/8 = 0.625. The tolerance of 0.07 is
    // worth 56 ms.
    EXPECT_NEAR(static_cast<SlopePiece*>(off)->holdValue(), 5.0 / 8.0, 0.07);
    // 590 ms stays just inside the 600 ms for which the reached value is held. The further second
    // is enough for it to fall back to zero.
    settle(Millis(590));
    EXPECT_NEAR(static_cast<SlopePiece*>(off)->holdValue(), 5.0 / 8.0, 0.07) << "held for 600 ms after the release";
    settle(Millis(1000));
    EXPECT_DOUBLE_EQ(static_cast<SlopePiece*>(off)->holdValue(), 0.0);
    EXPECT_TRUE(commandsSince(before, "[").filter("OFF").isEmpty()) << "a press of 500 ms writes nothing";

    QTest::mousePress(off, Qt::LeftButton, Qt::NoModifier, off->rect().center());
    // 850 ms is past the full 800 ms, so this hold does write.
    settle(Millis(850));
    QTest::mouseRelease(off, Qt::LeftButton, Qt::NoModifier, off->rect().center());
    settle(Millis(3000));
    // The mark is older than the short press, but that press wrote nothing. Both commands
    // therefore come from the full hold, one for each output.
    EXPECT_EQ(commandsSince(before, "[").filter("OFF").size(), 2) << commandsSince(before, "[").join(' ').toStdString();
    EXPECT_EQ(lumetra.state().channels[2].hpfSlope, "OFF");
    EXPECT_EQ(lumetra.state().channels[3].hpfSlope, "OFF");

    click(find("processor_adjustment_tab_delay"));
    settle(Millis(800));
    auto* delay = find<SettingControl>("processor_adjustment_delay_2_3");
    ASSERT_NE(delay, nullptr);
    // 48 samples read as 345 mm, about 7.2 mm per sample, and the same length follows in metres
    // with two decimals.
    EXPECT_EQ(delay->distanceText(), "345 mm · 0.34 m");
    shoot("processor_setup_delay_panel");

    click(find("processor_adjustment_close"));
    settle(Millis(400));
    EXPECT_EQ(wayPanel(), nullptr);
    EXPECT_TRUE(shown("system_view_cards"));
}

TEST_F(SetupPanels, TheRoutingPanelOffersTheChoicesOfTheInputSource) {
    openConnected([](SimulatedProcessorState& s) { s.inputSourceCode = 1; });
    click(find("system_view_adjust_routing_agudo"));
    settle(Millis(800));
    ASSERT_TRUE(shown("processor_adjustment_routing"));
    QStringList labels;
    // The key holds the output, 4, and the wire code of the choice. Codes 6 to 11 follow the order
    // of the labels below, so 6 is A and 9 is C.
    for (int wire = 6; wire <= 11; ++wire) {
        QWidget* piece = find(QStringLiteral("routing_choice_4_%1").arg(wire));
        ASSERT_NE(piece, nullptr) << wire;
        labels << piece->accessibleName();
    }
    EXPECT_EQ(labels, QStringList({"A", "B", "A+B", "C", "D", "C+D"}));
    EXPECT_FALSE(shown("routing_choice_4_12")) << "E, F and E+F are the Sarvik's";
    EXPECT_FALSE(shown("routing_held"));
    shoot("processor_setup_routing_panel");

    const int before = mark();
    click(find("routing_choice_4_9"));
    // Leaves as soon as the write is no longer on its way, and gives up after 40 rounds of 250 ms,
    // or 10 s. The checks below then fail if it never settled.
    for (int i = 0; i < 40 && page->state().settingStateOf({"agudo", SystemSetting::routing}) == SettingState::onItsWay; ++i)
        settle(Millis(250));
    EXPECT_FALSE(commandsSince(before, "[").filter("[4]").isEmpty()) << commandsSince(before, "[").join(' ').toStdString();
    EXPECT_EQ(lumetra.state().routing[1][4], 9);
    EXPECT_EQ(page->state().settingStateOf({"agudo", SystemSetting::routing}), SettingState::confirmed);
}

TEST_F(SetupPanels, TheMasterPanelIsInertWhileAWorkingVolumeStepHoldsTheMaster) {
    openConnected();
    click(find("processor_setup_volume"));
    settle(Millis(800));
    auto* panel = find<MainVolumeAdjustment>("processor_adjustment_main_volume");
    ASSERT_NE(panel, nullptr);
    // The lock is one shared instance, not a part of the page. The test plays the working volume
    // step itself, and stepClosed further down gives the master back.
    MasterPanelLock::instance().stepOpened();
    settle(Millis(100));
    EXPECT_FALSE(panel->slider()->inputs().enabled);
    auto* line = find("processor_adjustment_main_volume_locked");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->findChild<QLabel*>()->text(),
              "The working volume step is using the master now — adjust it with the step's slider, or close the step "
              "to change it here.");
    // The whole-system line need not exist while the panel is open, so its absence passes. If it
    // is there, it must be locked too.
    EXPECT_TRUE(find<WholeSystemSettings>("processor_setup_whole_system") == nullptr ||
                find<WholeSystemSettings>("processor_setup_whole_system")->volumeLocked());
    shoot("processor_setup_master_locked");
    const int locked = mark();
    // Calls the panel directly, past the disabled slider, to show that the write itself is held
    // back as well.
    panel->writeVolume(-20);
    settle(Millis(1000));
    EXPECT_TRUE(commandsSince(locked, "[100][-1]").isEmpty()) << "no write while locked";
    MasterPanelLock::instance().stepClosed();
    settle(Millis(100));
    EXPECT_TRUE(panel->slider()->inputs().enabled) << "usable at once when the step closes";
    EXPECT_FALSE(shown("processor_adjustment_main_volume_locked"));

    const int before = mark();
    typeInKeypad(panel->slider(), "12");
    settle(Millis(3000));
    // A 12 typed without a sign is taken as -12, and goes out as -120 tenths. Index -1 stands for
    // the master in place of an output.
    EXPECT_EQ(commandsSince(before, "[100][-1]").first(), "[100][-1][-120]");
    EXPECT_EQ(lumetra.state().masterTenths, -120);
    EXPECT_EQ(page->state().volumeState(), SettingState::confirmed);
    shoot("processor_setup_master_panel");
}

}  // namespace
}  // namespace quorvalen::testing

/*
 * Tests the settings panel alone, with the test in the place of its host. The fixture builds the
 * inputs for one section, with callbacks that count, record or fail on request, and pushes the
 * panel as a page of the started app. Tests then work widgets found by object name and compare
 * what the host was told, what the panel's state holds and what is shown. Checks on a passing
 * stage, such as the loading card, come before settle().
 */
#include <QLabel>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/landing/settings/magnitude_axis_range_card.h"
#include "screens/landing/widgets/magnitude_coherence_settings.h"
#include "settings_fixture.h"
#include "support/screenshots.h"
#include "widgets/modal_dialog.h"

namespace quorvalen::testing {
namespace {

// Host with a panel of its own: records the calls, echoes nothing unless the test does.
class SettingsPanelTest : public SettingsFixture {
protected:
    void SetUp() override {
        start();
        // The prepareDevices stub below readies nothing, so the device service is initialized
        // here, before a panel reads it.
        devices().initialize();
        settle();
    }

    // Two calls differ only in the section, so giving the second result to setInputs changes the
    // section and no other setting.
    LandingSettingsPanelInputs inputs(LandingSettingsPanelSection section) {
        LandingSettingsPanelInputs in;
        in.section = section;
        in.devices = &devices();
        in.prepareDevices = [this]() -> QCoro::Task<void> {
            ++prepares;
            // Thrown inside a coroutine, the error is kept in the task and surfaces when that is
            // awaited. The co_return makes the lambda a coroutine; without it the throw would
            // leave the call directly.
            if (failPreparation) throw std::runtime_error("no audio");
            co_return;
        };
        in.onMagnitudeAxisPresetSelected = [this](double span) { spans.append(span); };
        in.onMagnitudeAxisRangeChanged = [this](double min, double max) { ranges.append({min, max}); };
        return in;
    }
    // Takes the inputs by value, so a test can alter them first. settle() carries the preparation
    // to its end; a test about the loading card has to push the panel itself.
    LandingSettingsPanel* show(LandingSettingsPanelInputs in) {
        auto* panel = new LandingSettingsPanel(app->scheduler(), std::move(in));
        panel->setObjectName("test_panel");
        app->navigator().pushPage(panel, "test_panel");
        settle();
        return panel;
    }
    bool enabled(const char* key) { return find<QComboBox>(key)->isEnabled(); }

    int prepares = 0;
    bool failPreparation = false;
    QList<double> spans;
    QList<MagnitudeAxisRange> ranges;
};

// follow() compares the old inputs with the new and takes over a value only where they differ. The
// first call gets equal inputs, so the user's true and 30 stay. In the second the maximum becomes
// 40 and replaces 30, while delayWithEtc is equal in both and keeps the user's true.
TEST_F(SettingsPanelTest, CopiesFollowOnlyValuesTheHostChanged) {
    LandingSettingsPanelInputs before = inputs(LandingSettingsPanelSection::analysis);
    LandingSettingsPanelState state(before);
    // The user's choice, not yet echoed.
    state.panelDelayWithEtc = true;
    state.panelMagnitudeAxisMax = 30;
    LandingSettingsPanelInputs same = before;
    state.follow(before, same);
    EXPECT_TRUE(state.panelDelayWithEtc);
    EXPECT_EQ(state.panelMagnitudeAxisMax, 30);
    LandingSettingsPanelInputs echoed = before;
    echoed.magnitudeAxisMax = 40;
    echoed.phaseCurveColor = QColor::fromRgba(0xFF112233);
    state.follow(same, echoed);
    EXPECT_EQ(state.panelMagnitudeAxisMax, 40);
    EXPECT_EQ(state.panelPhaseCurveColor.rgba(), 0xFF112233u);
    EXPECT_TRUE(state.panelDelayWithEtc);
}

// Pushes the panel without show(), whose settle() would already have ended the preparation. The
// thrown error must clear isPreparingProvider as a success would, and the single call shows that
// nothing is tried again.
TEST_F(SettingsPanelTest, AFailingPreparationStillLeavesTheLoadingCard) {
    failPreparation = true;
    auto* panel = new LandingSettingsPanel(app->scheduler(), inputs(LandingSettingsPanelSection::stability));
    app->navigator().pushPage(panel, "test_panel");
    EXPECT_TRUE(panel->state().isPreparingProvider);
    EXPECT_TRUE(present("settings_loading_card"));
    settle();
    EXPECT_EQ(prepares, 1);
    EXPECT_FALSE(panel->state().isPreparingProvider);
    EXPECT_TRUE(present("settings_section_stability_card"));
}

TEST_F(SettingsPanelTest, TheRangeCardShowsTheRepairedRangeAndQuickSpansMoveItAtOnce) {
    LandingSettingsPanelInputs in = inputs(LandingSettingsPanelSection::visualization);
    in.magnitudeAxisMin = 10;
    in.magnitudeAxisMax = 11;
    show(std::move(in));
    auto text = [this](const char* key) { return find<FadingText>(key)->text(); };
    EXPECT_EQ(text("settings_axis_range_value_min_text"), "9.0 dB");
    EXPECT_EQ(text("settings_axis_range_value_max_text"), "12.0 dB");
    for (int span : MagnitudeAxisRangeCard::presetSpans())
        EXPECT_TRUE(present(QStringLiteral("settings_axis_range_preset_%1").arg(span)));
    // The preset keeps the middle at 10.5 and puts half the span on each side: 10.5 - 20 = -9.5
    // and 10.5 + 20 = 30.5.
    click("settings_axis_range_preset_40");
    // The host stored nothing and sent nothing back: the read-outs follow the panel's copy.
    EXPECT_EQ(spans, QList<double>{40});
    EXPECT_EQ(text("settings_axis_range_value_min_text"), "-9.5 dB");
    EXPECT_EQ(text("settings_axis_range_value_max_text"), "30.5 dB");
    saveScreenshot(app->window(), "settings_panel_axis_range");
}

TEST_F(SettingsPanelTest, DraggingAThumbPastTheOtherKeepsTheMinimumSpan) {
    LandingSettingsPanelInputs in = inputs(LandingSettingsPanelSection::visualization);
    show(std::move(in));
    auto* slider = find<DbRangeSlider>("settings_axis_range_slider");
    const int y = slider->height() - 14;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(int(slider->xOf(20.0)), y));
    // Built by hand so that it reports the left button as held: a move has NoButton as its own
    // button and LeftButton among the pressed ones. sendEvent returns only after the slider has
    // handled it.
    QMouseEvent move(QEvent::MouseMove, QPointF(slider->xOf(-80.0), y), slider->mapToGlobal(QPointF(slider->xOf(-80.0), y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(slider->xOf(-80.0)), y));
    settle();
    // An empty list would let the loop below pass without a check. The loop tests each range
    // reported on the way, not just the last.
    ASSERT_FALSE(ranges.isEmpty());
    for (const MagnitudeAxisRange& range : ranges) {
        EXPECT_GE(range.max - range.min, 3.0);
        EXPECT_GE(range.min, -100.0);
    }
}

TEST_F(SettingsPanelTest, ChannelBoxesStayLockedUntilUnlockedAndMoveBothSignals) {
    devices().setMeasurementRouting(ChannelRouting::inputDevice("usb-2i2", ChannelSide::left));
    devices().setReferenceRouting(ChannelRouting::inputDevice("usb-2i2", ChannelSide::right));
    show(inputs(LandingSettingsPanelSection::channels));
    EXPECT_FALSE(enabled("settings_measurement_channel_dropdown"));
    EXPECT_FALSE(enabled("settings_reference_channel_dropdown"));
    EXPECT_EQ(find<QAbstractButton>("settings_channels_lock_button")->toolTip(), "Unlock channel selection");
    click("settings_channels_lock_button");
    EXPECT_TRUE(enabled("settings_measurement_channel_dropdown"));
    EXPECT_EQ(find<QAbstractButton>("settings_channels_lock_button")->toolTip(), "Lock channel selection");
    saveScreenshot(app->window(), "settings_panel_channels_unlocked");

    // Left belongs to the measurement at this point, so choosing it for the reference swaps the
    // two sides.
    choose("settings_reference_channel_dropdown", int(ChannelSide::left));
    EXPECT_EQ(devices().measurementRouting()->channelSide, ChannelSide::right);
    EXPECT_EQ(devices().referenceRouting()->channelSide, ChannelSide::left);
    EXPECT_EQ(find<QComboBox>("settings_measurement_channel_dropdown")->currentData().toInt(), int(ChannelSide::right));
    EXPECT_EQ(find<QComboBox>("settings_reference_channel_dropdown")->currentData().toInt(), int(ChannelSide::left));

    // A stored reference on the measurement's side shows the other side.
    devices().setReferenceRouting(ChannelRouting::inputDevice("usb-2i2", ChannelSide::right));
    settle();
    // Both stored routings now say right. The box showed left before and must keep it, since that
    // is the side the measurement leaves free.
    EXPECT_EQ(find<QComboBox>("settings_reference_channel_dropdown")->currentData().toInt(), int(ChannelSide::left));
}

TEST_F(SettingsPanelTest, WithoutInputsTheChannelsStayLockedAndTheInputsSectionSaysSo) {
    recorder->inputs.clear();
    // SetUp has already initialized the service, so the emptied list counts only once it is read
    // again.
    devices().refreshDevices();
    auto* panel = show(inputs(LandingSettingsPanelSection::channels));
    // The click does open the lock in the state, yet the box stays disabled: it needs an input
    // device as well.
    click("settings_channels_lock_button");
    EXPECT_FALSE(panel->state().isChannelRoutingLocked);
    EXPECT_FALSE(enabled("settings_measurement_channel_dropdown"));
    panel->setInputs(inputs(LandingSettingsPanelSection::inputs));
    settle();
    EXPECT_EQ(find<QLabel>("settings_no_input_interface_label")->text(), "No input interface detected.");
    EXPECT_FALSE(present("settings_input_interface_format_card"));
    EXPECT_FALSE(present("settings_input_mic_calibration_card"));
}

// The selected id drops out of the list at the refresh, and the box falls back to the first entry
// instead of standing empty.
TEST_F(SettingsPanelTest, AnUnlistedSelectedInputShowsTheFirstDevice) {
    devices().selectInputDevice("usb-mic");
    recorder->inputs = {{"usb-2i2", "Scarlett 2i2 USB"}};
    devices().refreshDevices();
    show(inputs(LandingSettingsPanelSection::inputs));
    EXPECT_EQ(find<QComboBox>("realtime_input_interface_dropdown")->currentData().toString(), "usb-2i2");
}

TEST_F(SettingsPanelTest, ChangingTheSectionCrossFadesToTheOneNewCard) {
    auto* panel = show(inputs(LandingSettingsPanelSection::stability));
    panel->setInputs(inputs(LandingSettingsPanelSection::language));
    // One round of events starts the fade without ending it, so the cover and the new card are
    // present together. The longer settle(8) lets it run out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(present("settings_panel_fade_cover"));
    EXPECT_TRUE(present("settings_section_language_card"));
    settle(8);
    EXPECT_FALSE(present("settings_panel_fade_cover"));
    EXPECT_FALSE(present("settings_section_stability_card"));
    for (const char* other : {"settings_section_inputs_card", "settings_section_channels_card",
                              "settings_section_analysis_card", "settings_section_visualization_card"})
        EXPECT_FALSE(present(other)) << other;
}

// The held file dialog keeps the action waiting while the page is popped. After release() it must
// still reach its end, seen in ended, without the panel. The test likewise does not read panel
// after the pop.
TEST_F(SettingsPanelTest, ALeftPanelIsNotTouchedWhenItsCalibrationActionEnds) {
    files->hold = true;
    LandingSettingsPanelInputs in = inputs(LandingSettingsPanelSection::inputs);
    bool ended = false;
    in.onLoadOrReplaceMicrophoneCalibration = [this, &ended]() -> QCoro::Task<void> {
        co_await files->openFile({});
        ended = true;
    };
    auto* panel = show(std::move(in));
    click("settings_input_mic_calibration_btn_load");
    ASSERT_TRUE(panel->state().isCalibrationBusy);
    app->navigator().pop();
    settle();
    files->release();
    settle();
    EXPECT_TRUE(ended);
}

TEST_F(SettingsPanelTest, DelayWithEtcHasItsInformationDialog) {
    show(inputs(LandingSettingsPanelSection::analysis));
    click("settings_delay_with_etc_info");
    EXPECT_EQ(find<QLabel>("settings_info_dialog_title")->text(), "Delay with ETC");
    EXPECT_TRUE(find<QLabel>("settings_info_dialog_message")->text().startsWith("The app measures the delay"));
    saveScreenshot(app->window(), "settings_panel_etc_info");
    click("settings_info_dialog_ok");
    // Closing may remove the dialog from the tree or leave it there closed; both pass.
    auto* dialog = app->window().findChild<ModalDialog*>("settings_info_dialog");
    EXPECT_TRUE(!dialog || !dialog->isOpen());
}

TEST_F(SettingsPanelTest, MagnitudeCoherenceTextsInEachLanguage) {
    const std::tuple<AppLocale, const char*, const char*> cases[] = {
        {AppLocale::english(), "Magnitude threshold: 20%", "Live magnitude drawing only. Phase keeps its 20% threshold."},
        {AppLocale::spanish(), "Umbral de magnitud: 20%",
         "Solo el dibujo de magnitud en vivo. La fase conserva su umbral del 20%."},
        {AppLocale::brazilianPortuguese(), "Limite da magnitude: 20%",
         "Só desenho da magnitude ao vivo. A fase mantém o limite de 20%."},
    };
    // Each round builds the control under the new locale and pops it at the end, so the lookup by
    // name cannot meet the previous language's text.
    for (const auto& [locale, threshold, note] : cases) {
        app->scope().locale().setLocale(locale);
        settle(2);
        auto* control = new MagnitudeCoherenceSettings(false, 0.2, nullptr);
        app->navigator().pushPage(control, "coherence");
        settle(2);
        EXPECT_EQ(find<QLabel>("magnitude_coherence_threshold_text")->text(), threshold);
        bool noteShown = false;
        // The note is found by its text, and one equal label is enough. QString reads the char
        // pointer as UTF-8, which the accented Portuguese text needs.
        for (QLabel* label : control->findChildren<QLabel*>()) noteShown |= label->text() == note;
        EXPECT_TRUE(noteShown) << note;
        app->navigator().pop();
        settle(2);
    }
}

}  // namespace
}  // namespace quorvalen::testing

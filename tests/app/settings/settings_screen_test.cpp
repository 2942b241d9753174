/*
 * Drives the whole settings screen inside a started app, from its route down to the stored
 * preferences. A test opens the screen, picks a section by name, works its widgets, then checks
 * the screen's state, the stored JSON value and the visible text against each other. Fakes for the
 * recorder, the file dialog and the cloud account supply devices, answers and failures, and have
 * to be set before the step that uses them. The logout tests build on the same fixture but sign a
 * user in before the app starts.
 */
#include <QPointer>
#include <QLabel>
#include <QScrollArea>

#include "screens/device_control/puck/processor_puck_prefs.h"
#include "screens/landing/settings/magnitude_axis_range_card.h"
#include "settings_fixture.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "widgets/branded_surface_card.h"
#include "widgets/modal_dialog.h"
#include "core/async/detach.h"
#include "navigation/orientation_lock.h"
#include "screens/settings/settings_widgets.h"

namespace quorvalen::testing {
namespace {

// SetUp only starts the app and leaves the screen unopened, so a test can watch the opening itself
// or replace the app with one that has other stored values or devices.
class SettingsScreenTest : public SettingsFixture {
protected:
    void SetUp() override { start(); }
    // Reads through screen, so it can be used only once the screen is open.
    SettingsScreenState& state() { return screen->state(); }
    // The panel has readied the devices and shows its section.
    void openReady() {
        open();
        // A failed ASSERT returns from this helper alone; the failure is recorded, but a test that
        // called it in its body goes on.
        ASSERT_FALSE(state().loading);
        ASSERT_NE(screen->panel(), nullptr);
        ASSERT_FALSE(screen->panel()->state().isPreparingProvider);
    }
    QString statusText() { return find<QLabel>("settings_input_mic_calibration_status")->text(); }
};

// Pushes the route by hand instead of calling openReady(), which comes back only after loading has
// ended and would miss the bootstrapping card. screen is set here because state() reads through
// it.
TEST_F(SettingsScreenTest, OpeningShowsTheLoadingCardThenTheInputsSection) {
    app->navigator().pushNamed("/settings");
    screen = qobject_cast<SettingsScreen*>(app->navigator().currentRoute()->content());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(present("settings_bootstrapping_card"));
    EXPECT_FALSE(present("settings_active_panel"));
    settle();
    EXPECT_FALSE(present("settings_bootstrapping_card"));
    EXPECT_EQ(state().activeSection, SettingsSectionId::entradas);
    EXPECT_TRUE(present("settings_section_inputs_card"));
    EXPECT_TRUE(present("settings_inputs_card"));
    EXPECT_FALSE(present("settings_section_channels_card"));
    // The window may turn upright while the screen is shown.
    EXPECT_TRUE(OrientationLock::isOpenFor(screen));
}

// The widths sit on both sides of each limit: 599 still gives tabs, 600 the rail at 220, 959 the
// same, and 960 the rail at 280. The railWidth of 0 in the tabs case is not read.
TEST_F(SettingsScreenTest, ContentWidthChoosesTabsOrTheRailAndItsWidth) {
    openReady();
    struct Case {
        int width;
        bool tabs;
        int railWidth;
    };
    for (const Case& c : {Case{599, true, 0}, Case{600, false, 220}, Case{959, false, 220}, Case{960, false, 280}}) {
        setContentWidth(c.width);
        EXPECT_EQ(present("settings_section_tabs"), c.tabs) << c.width;
        EXPECT_EQ(present("settings_section_rail"), !c.tabs) << c.width;
        if (!c.tabs) EXPECT_EQ(find("settings_section_rail")->width(), c.railWidth) << c.width;
        // The section stays the one chosen, on a fresh panel.
        EXPECT_TRUE(present("settings_section_inputs_card")) << c.width;
        if (c.width == 599) saveScreenshot(app->window(), "settings_tabs_599");
    }
}

TEST_F(SettingsScreenTest, EverySectionIsReachableFromTheRail) {
    openReady();
    const std::pair<const char*, const char*> sections[] = {
        {"entradas", "settings_section_inputs_card"},          {"canais", "settings_section_channels_card"},
        {"analise", "settings_section_analysis_card"},         {"visualizacao", "settings_section_visualization_card"},
        {"estabilidade", "settings_section_stability_card"},   {"idioma", "settings_section_language_card"},
        {"aparencia", "settings_section_appearance_card"},     {"conta", "settings_section_account_card"},
    };
    // The first entry is the section already open, so choosing it again must leave its card in
    // place. The longer settle(8) comes before the card is looked up, as changing the section may
    // take several rounds.
    for (const auto& [name, card] : sections) {
        showSection(name);
        settle(8);
        EXPECT_TRUE(present(card)) << name;
        EXPECT_EQ(SettingsSectionPresentation::name(state().activeSection), name);
        saveScreenshot(app->window(), QStringLiteral("settings_rail_") + name);
    }
}

// Switching on stores "m6" and switching off stores "m5". Off is written as a value of its own;
// the key is not removed.
TEST_F(SettingsScreenTest, DelayWithEtcStoresTheStrategyWhateverWasStoredBefore) {
    openReady();
    showSection("analise");
    click("settings_delay_with_etc_switch");
    EXPECT_TRUE(state().delayWithEtc);
    EXPECT_EQ(stored("delay_calculation"), nlohmann::json("m6"));
    click("settings_delay_with_etc_switch");
    EXPECT_FALSE(state().delayWithEtc);
    EXPECT_EQ(stored("delay_calculation"), nlohmann::json("m5"));
}

TEST_F(SettingsScreenTest, StoredValuesAreShownAndChangesSaved) {
    // SetUp has already started an app without stored values. It has to go before a second one
    // starts with the values given here.
    app.reset();
    start({{"interface_sample_rate", 44100}, {"delay_calculation", "m6"}, {"magnitude_axis_min", 10},
           {"magnitude_axis_max", 11}, {"delay_measurement_volume", 0.5}});
    openReady();
    auto* rate = find<QAbstractButton>("settings_input_interface_rate_44100");
    ASSERT_NE(rate, nullptr);
    EXPECT_TRUE(rate->isChecked());
    EXPECT_FALSE(find<QAbstractButton>("settings_input_interface_rate_48000")->isChecked());
    // Zero is a choice like the others: it is stored as the number 0, not as a missing key, and
    // its button becomes the checked one.
    click("settings_input_interface_rate_0");
    EXPECT_EQ(stored("interface_sample_rate"), nlohmann::json(0));
    EXPECT_TRUE(find<QAbstractButton>("settings_input_interface_rate_0")->isChecked());

    EXPECT_TRUE(state().delayWithEtc);
    // The stored range is made valid on load.
    EXPECT_EQ(state().magnitudeAxisMin, 9.0);
    EXPECT_EQ(state().magnitudeAxisMax, 12.0);

    showSection("estabilidade");
    EXPECT_EQ(find<QLabel>("settings_delay_measurement_volume_text")->text(), "Delay measurement level: 50%");
    auto* slider = find<QSlider>("settings_delay_measurement_volume_slider");
    // setValue moves the slider without a mouse press or release, so this shows that saving does
    // not depend on the end of a drag. The stored value is a share from which the text makes a
    // percentage: 0.5 reads 50% and 1.0 reads 100%.
    slider->setValue(slider->maximum());
    settle();
    EXPECT_EQ(stored("delay_measurement_volume"), nlohmann::json(1.0));
    EXPECT_EQ(find<QLabel>("settings_delay_measurement_volume_text")->text(), "Delay measurement level: 100%");

    choose("realtime_smoothing_dropdown", 6);
    EXPECT_EQ(stored("tf_smoothing_divisions"), nlohmann::json(6));
}

// Separates the two effects of a drag. Each move changes the state and the read-out at once, while
// the preference stays unwritten until the button is released.
TEST_F(SettingsScreenTest, DraggingTheAxisChangesTheStateEachStepAndStoresAtTheEnd) {
    openReady();
    showSection("visualizacao");
    auto* slider = find<DbRangeSlider>("settings_axis_range_slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->divisions(), 588);
    const QPoint start(int(std::lround(slider->xOf(20.0))), slider->height() - 14);
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    QList<double> seen;
    // The steps go to 30, 40 and 50 dB. The checks after the loop ask only for a rising order, not
    // for these exact values.
    for (int step = 1; step <= 3; ++step) {
        // The move event lists the left button as held, which makes it part of the drag begun by
        // the press above.
        QMouseEvent move(QEvent::MouseMove, QPointF(slider->xOf(20.0 + 10 * step), start.y()),
                         slider->mapToGlobal(QPointF(slider->xOf(20.0 + 10 * step), start.y())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
        settle(2);
        seen.append(state().magnitudeAxisMax);
        // The key must be absent, not merely unchanged: this app started without a stored maximum,
        // so a write during the drag would show up here.
        EXPECT_FALSE(stored("magnitude_axis_max").has_value()) << step;
        EXPECT_EQ(find<FadingText>("settings_axis_range_value_max_text")->text(), axisDbText(seen.back()));
    }
    EXPECT_EQ(seen.size(), 3);
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
    // Released at 50 dB, where the last move ended, so the release adds no further change of its
    // own.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(std::lround(slider->xOf(50.0))), start.y()));
    settle();
    EXPECT_EQ(stored("magnitude_axis_max"), nlohmann::json(state().magnitudeAxisMax));
    // The lower limit was not touched, yet the release stores it too: both ends of the range are
    // written together.
    EXPECT_EQ(stored("magnitude_axis_min"), nlohmann::json(-20.0));
}

TEST_F(SettingsScreenTest, QuickSpansAutoAndResetSetAndStoreTheRange) {
    openReady();
    showSection("visualizacao");
    // The range starts at -20 to 20, with its middle at 0, so a span of 120 gives -60 to 60.
    click("settings_axis_range_preset_120");
    EXPECT_EQ(state().magnitudeAxisMin, -60.0);
    EXPECT_EQ(state().magnitudeAxisMax, 60.0);
    EXPECT_EQ(stored("magnitude_axis_max"), nlohmann::json(60.0));
    EXPECT_EQ(find<FadingText>("settings_axis_range_value_min_text")->text(), "-60.0 dB");
    // Auto without measured values keeps the range.
    click("settings_axis_range_btn_auto");
    EXPECT_EQ(state().magnitudeAxisMax, 60.0);
    // Reset writes the default range as values; it does not delete the stored keys.
    click("settings_axis_range_btn_reset");
    EXPECT_EQ(find<FadingText>("settings_axis_range_value_min_text")->text(), "-20.0 dB");
    EXPECT_EQ(find<FadingText>("settings_axis_range_value_max_text")->text(), "20.0 dB");
    EXPECT_EQ(stored("magnitude_axis_min"), nlohmann::json(-20.0));
}

// Goes through the outcomes of one load button in turn: a good file, a canceled dialog, a file
// without usable lines and a path that cannot be read. After the good file the other three must
// leave the stored profile as it was, and each has its own message.
TEST_F(SettingsScreenTest, CalibrationLoadsCancelsRefusesAndRemoves) {
    openReady();
    EXPECT_EQ(statusText(), "No calibration loaded.");
    // The line starting with # is not counted; the three pairs below it make the "3 points" of the
    // status.
    files->answer = files->write("mic.txt", "# mic\n100 1.0\n1000 0.0\n10000 -1.5\n");
    click("settings_input_mic_calibration_btn_load");
    ASSERT_TRUE(files->lastRequest.has_value());
    ASSERT_EQ(files->lastRequest->typeGroups.size(), 1);
    EXPECT_EQ(files->lastRequest->typeGroups[0].extensions, QStringList{"txt"});
    EXPECT_TRUE(toasts().contains("Calibration loaded: mic.txt"));
    EXPECT_EQ(statusText(), "Loaded: mic.txt (3 points)");
    ASSERT_TRUE(stored("microphone_calibration_profile").has_value());
    // Kept as a copy, so the later checks compare the whole profile and not just its presence.
    const nlohmann::json kept = *stored("microphone_calibration_profile");

    // An empty answer is how the fake dialog reports that the user chose nothing.
    files->answer.reset();
    click("settings_input_mic_calibration_btn_load");
    EXPECT_TRUE(toasts().contains("Calibration load canceled."));
    EXPECT_EQ(statusText(), "Loaded: mic.txt (3 points)");

    files->answer = files->write("notes.txt", "frequency response\nnone here\n");
    click("settings_input_mic_calibration_btn_load");
    EXPECT_TRUE(toasts().contains("Invalid calibration file."));
    EXPECT_EQ(stored("microphone_calibration_profile"), kept);
    EXPECT_EQ(statusText(), "Loaded: mic.txt (3 points)");

    files->answer = QStringLiteral("missing.txt");
    click("settings_input_mic_calibration_btn_load");
    bool errorShown = false;
    // Only the start of the message is fixed; what follows describes the error and is left open.
    for (const QString& toast : toasts()) errorShown |= toast.startsWith("Failed to load calibration: ");
    EXPECT_TRUE(errorShown);
    EXPECT_EQ(stored("microphone_calibration_profile"), kept);

    saveScreenshot(app->window(), "settings_calibration_loaded");
    click("settings_input_mic_calibration_btn_remove");
    EXPECT_TRUE(toasts().contains("Calibration removed."));
    EXPECT_FALSE(stored("microphone_calibration_profile").has_value());
    EXPECT_EQ(statusText(), "No calibration loaded.");
    // The remove button exists only while a profile is loaded.
    EXPECT_FALSE(present("settings_input_mic_calibration_btn_remove"));
}

TEST_F(SettingsScreenTest, ChoosingAFileBlocksBothCalibrationButtonsAndASecondPress) {
    openReady();
    files->answer = files->write("mic.txt", "100 1\n1000 0\n");
    // A first load that succeeds is needed because the remove button is there only with a profile.
    // From here on hold keeps the next dialog open, so the busy state can be examined.
    click("settings_input_mic_calibration_btn_load");
    files->hold = true;
    click("settings_input_mic_calibration_btn_load");
    EXPECT_TRUE(screen->panel()->state().isCalibrationBusy);
    EXPECT_FALSE(find<QAbstractButton>("settings_input_mic_calibration_btn_load")->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>("settings_input_mic_calibration_btn_remove")->isEnabled());
    // A second request while one runs is dropped, not queued.
    detach(screen->panel()->state().runCalibrationAction(screen->panel()->inputs().onLoadOrReplaceMicrophoneCalibration),
           "test");
    // The two opens are the finished load and the one still waiting. The direct call bypasses the
    // disabled button, so it is the busy state that turns it away.
    EXPECT_EQ(files->opens, 2);
    files->release();
    settle();
    EXPECT_FALSE(screen->panel()->state().isCalibrationBusy);
    EXPECT_TRUE(find<QAbstractButton>("settings_input_mic_calibration_btn_load")->isEnabled());
}

// The dialog is answered only after the screen is gone. The profile must still be stored, but the
// message about it must not appear.
TEST_F(SettingsScreenTest, AFilePickedAsTheScreenClosesIsStoredSilently) {
    openReady();
    files->answer = files->write("mic.txt", "100 1\n1000 0\n");
    files->hold = true;
    click("settings_input_mic_calibration_btn_load");
    QPointer<SettingsScreen> leaving(screen);
    app->navigator().pop();
    settle();
    // Deferred deletes are not run by an ordinary round of processEvents, so they are sent
    // explicitly. The QPointer turns null once the screen is destroyed, and this has to be certain
    // before release(); otherwise the answer would reach a living screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    ASSERT_TRUE(leaving.isNull()) << "the screen ends with its route";
    files->release();
    settle();
    ASSERT_TRUE(stored("microphone_calibration_profile").has_value());
    EXPECT_FALSE(toasts().contains("Calibration loaded: mic.txt"));
}

TEST_F(SettingsScreenTest, PreparationRoutesTheFirstInputAndChoosingAnotherKeepsSidesApart) {
    openReady();
    ASSERT_EQ(devices().selectedInputDeviceId(), std::optional<QString>("usb-2i2"));
    // The lines below dereference both optionals, so the test stops here if either is empty.
    ASSERT_TRUE(devices().measurementRouting() && devices().referenceRouting());
    EXPECT_EQ(devices().measurementRouting()->channelSide, ChannelSide::left);
    EXPECT_EQ(devices().referenceRouting()->channelSide, ChannelSide::right);
    // Both signals on one side: the reference moves to the other.
    devices().setMeasurementRouting(ChannelRouting::inputDevice("usb-2i2", ChannelSide::right));
    devices().setReferenceRouting(ChannelRouting::inputDevice("usb-2i2", ChannelSide::right));
    settle();
    // Choosing another device moves both routings to it. The measurement keeps its right side and
    // the reference, which clashed with it, goes left.
    choose("realtime_input_interface_dropdown", QStringLiteral("usb-mic"));
    EXPECT_EQ(devices().selectedInputDeviceId(), std::optional<QString>("usb-mic"));
    EXPECT_EQ(devices().measurementRouting()->deviceId, std::optional<QString>("usb-mic"));
    EXPECT_EQ(devices().measurementRouting()->channelSide, ChannelSide::right);
    EXPECT_EQ(devices().referenceRouting()->channelSide, ChannelSide::left);
    // No platform microphones here: no choice is remembered.
    EXPECT_FALSE(stored("ai_measurement_mic_choice").has_value());
}

TEST_F(SettingsScreenTest, WithoutInputDevicesThePreparationRoutesNothingAndStaysQuiet) {
    app.reset();
    // The list is cleared between the two apps, so the second one finds no input from its start.
    recorder->inputs.clear();
    start();
    // Counted before opening, so toasts from the start of the app do not matter and only one
    // caused by the preparation would fail the test.
    const int toastsBefore = int(toasts().size());
    openReady();
    EXPECT_FALSE(devices().selectedInputDeviceId().has_value());
    EXPECT_FALSE(devices().measurementRouting().has_value());
    EXPECT_EQ(toasts().size(), toastsBefore);
    EXPECT_TRUE(present("settings_no_input_interface_label"));
}

TEST_F(SettingsScreenTest, ProcessorControlOffWithdrawsTheEntryAndTheButtonAtOnce) {
    openReady();
    showSection("aparencia");
    // The click below is a toggle, so the test first makes sure that it starts from on.
    ASSERT_TRUE(ProcessorPuckPrefs::enabled().value());
    click("settings_device_control_toggle");
    EXPECT_FALSE(state().deviceControlEnabled);
    EXPECT_FALSE(ProcessorPuckPrefs::enabled().value());
    EXPECT_EQ(stored("device_control_enabled"), nlohmann::json(false));
    EXPECT_EQ(stored("processor_puck_enabled"), nlohmann::json(false));
    // With processor control off, the other toggle of the section must still work and save.
    click("settings_swap_sidebars_toggle");
    EXPECT_EQ(stored("swapSidebars"), nlohmann::json(true));
    click("settings_device_control_toggle");
    EXPECT_TRUE(ProcessorPuckPrefs::enabled().value());
}

TEST_F(SettingsScreenTest, ThemeCardsChooseTheAppThemeMode) {
    openReady();
    showSection("aparencia");
    click("settings_theme_mode_light");
    settle(10);
    EXPECT_EQ(app->scope().themeMode().themeMode(), ThemeMode::light);
    EXPECT_TRUE(find<ThemeModeCard>("settings_theme_mode_light")->isSelected());
    EXPECT_FALSE(find<ThemeModeCard>("settings_theme_mode_dark")->isSelected());
    // The card rebuilt during the theme's change ends in the light theme's ink.
    auto* card = find<BrandedSurfaceCard>("settings_section_appearance_card");
    QLabel* title = nullptr;
    for (QLabel* label : card->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == "Appearance") title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), AppTheme::light().colors.textPrimary);
    saveScreenshot(app->window(), "settings_appearance_light");
    click("settings_theme_mode_system");
    EXPECT_EQ(app->scope().themeMode().themeMode(), ThemeMode::system);
}

// Widgets keep their object names in each language, so the button named after "entradas" is found
// again and only its text is compared. The box holds the locale's string form as item data, here
// "es".
TEST_F(SettingsScreenTest, TheLanguageChoiceSwitchesTheAppAndTheScreen) {
    openReady();
    showSection("idioma");
    choose("settings_language_dropdown", AppLocale::spanish().toString());
    settle();
    EXPECT_EQ(app->scope().locale().locale(), AppLocale::spanish());
    EXPECT_EQ(find<SettingsSectionButton>("settings_section_button_entradas")->text(), "Entradas");
    EXPECT_EQ(find<BrandedSurfaceCard>("settings_section_rail")->title(), "Secciones");
    EXPECT_EQ(find<QComboBox>("settings_language_dropdown")->currentData().toString(), "es");
    saveScreenshot(app->window(), "settings_language_es");
}

// Starts each logout test with a signed-in user and the confirmation dialog open. The account is
// set up before the base SetUp because that starts the app. If an ASSERT fails in here, the test
// body is not run.
class SettingsLogoutTest : public SettingsScreenTest {
protected:
    void SetUp() override {
        cloud->addAccount("ana@example.com", {"uid-ana", "secret", true});
        cloud->signInAs("ana@example.com");
        SettingsScreenTest::SetUp();
        openReady();
        showSection("conta");
        click("settings_account_logout_item");
        ASSERT_TRUE(present("settings_logout_confirm_dialog"));
    }
};

TEST_F(SettingsLogoutTest, CancellingOrTappingOutsideSignsNothingOut) {
    saveScreenshot(app->window(), "settings_logout_dialog");
    click("settings_logout_confirm_cancel_button");
    EXPECT_EQ(cloud->signOutCount, 0);
    EXPECT_TRUE(app->scope().account().currentUser().has_value());
    click("settings_account_logout_item");
    // A press on the scrim closes the dialog with no answer.
    QWidget* dialog = find("settings_logout_confirm_dialog");
    QWidget* layer = dialog->parentWidget();
    // The position counts from the layer's own corner, which keeps the press away from the dialog.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(cloud->signOutCount, 0);
    EXPECT_EQ(app->navigator().currentRoute()->name(), "/settings");
}

// The list of routes must hold the login page alone: with the settings route gone as well, going
// back cannot return to a signed-out user's screen.
TEST_F(SettingsLogoutTest, ASuccessfulLogoutLeavesOnlyTheLoginRoute) {
    click("settings_logout_confirm_confirm_button");
    settle();
    EXPECT_EQ(cloud->signOutCount, 1);
    EXPECT_EQ(app->navigator().routeNames(), QStringList{"/login"});
}

TEST_F(SettingsLogoutTest, AFailedLogoutShowsTheFailureAndStays) {
    // Set before the click, because it makes the next signOut call fail. The wording of the toast
    // is left open; only that something is told counts.
    cloud->refuseNext("signOut", platform::CloudAuthError("network-request-failed", "offline"));
    click("settings_logout_confirm_confirm_button");
    settle();
    EXPECT_EQ(app->navigator().currentRoute()->name(), "/settings");
    EXPECT_FALSE(toasts().isEmpty());
}

TEST_F(SettingsScreenTest, AccountRowsOpenTheirPages) {
    openReady();
    showSection("conta");
    click("settings_account_privacy_policy_item");
    EXPECT_EQ(app->navigator().currentRoute()->name(), "/privacy-policy");
    app->navigator().pop();
    settle();
    // After the pop the screen is still on the account section, so the second row can be clicked
    // without choosing the section again.
    click("settings_account_delete_item");
    EXPECT_EQ(app->navigator().currentRoute()->name(), "/delete-account");
}

}  // namespace
}  // namespace quorvalen::testing

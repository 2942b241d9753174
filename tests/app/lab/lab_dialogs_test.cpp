// The lab's dialogs on the app's navigator, and the sidebar edge handle.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QApplication>

#include "screens/landing/dialogs/hsv_color_picker_dialog.h"
#include "screens/landing/dialogs/lab_controls.h"
#include "screens/landing/dialogs/realtime_tuning_dialog.h"
#include "screens/landing/widgets/sidebar_edge_handle.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "support/task_tracking.h"

namespace quorvalen {
namespace {

using testing::saveScreenshot;

using PickedColor = std::optional<std::optional<QColor>>;

// The two optionals tell three states apart: the outer one is empty while the dialog is open, the
// inner one is empty when it closed without a colour, and both are filled after a save. The
// arguments are taken by value, so the coroutine keeps the shared result alive while it is
// suspended.
QCoro::Task<void> pickInto(std::shared_ptr<PickedColor> out, QWidget* context, QColor initial) {
    *out = co_await showHsvColorPickerDialog(context, initial, QStringLiteral("curve_color"), QStringLiteral("Magnitude curve color"));
}

// Runs each dialog inside a real navigator window. A dialog is awaited by a tracked coroutine that
// goes on only while the scheduler and Qt's event queue are run, so a test must settle after each
// action before it reads the outcome.
class LabDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.start());
        app.window().resize(900, 700);
        app.window().show();
        settle();
    }
    // Scheduler work may post Qt events and those may schedule more work, so one pass is not
    // enough and the three steps are repeated. Tests that depend on elapsed time move the clock
    // themselves with scheduler().advance().
    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            app.scheduler().runDue();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    // Several widgets can carry the same key, so hidden ones are passed over. The result is null
    // when none is visible, which the tests also use to show that a dialog has closed.
    template <typename T>
    T* find(const QString& key) {
        for (T* widget : app.window().findChildren<T*>(key))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    // The result is shared with the suspended coroutine, so read it only after the picker has
    // closed and the events have settled.
    std::shared_ptr<PickedColor> openPicker(QColor initial) {
        auto picked = std::make_shared<PickedColor>();
        testing::track(pickInto(picked, &app.window(), initial));
        settle();
        return picked;
    }
    HsvColorPickerDialog* picker() { return find<HsvColorPickerDialog>("curve_color_dialog"); }
    // QPoint(0, 0) counts as null and therefore means the centre; a click on the exact top left
    // corner cannot be asked for. A missing widget fails the test, but the assertion returns from
    // this helper only, so the caller goes on.
    void click(QWidget* widget, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        settle();
    }

    testing::AppHarness app;
};

TEST_F(LabDialogsTest, SavingUnchangedGivesTheFullyBrightOpaqueColour) {
    // Half brightness and zero alpha are put in on purpose: only the hue and the saturation may
    // survive the picker.
    auto picked = openPicker(QColor::fromHsvF(30 / 360.0, 1.0, 0.5, 0.0));
    ASSERT_NE(picker(), nullptr);
    // The tolerance takes up rounding, since QColor does not hold the hue as a double.
    EXPECT_NEAR(picker()->hue(), 30, 1e-4);
    EXPECT_DOUBLE_EQ(picker()->saturation(), 1);
    saveScreenshot(app.window(), "lab_color_picker");
    click(find<QAbstractButton>("curve_color_save_button"));
    ASSERT_TRUE(picked->has_value());
    ASSERT_TRUE(picked->value().has_value());
    const QColor colour = *picked->value();
    // At hue 30 with full saturation red is the largest component, so full brightness shows as red
    // 255; the half brightness that went in would give about 128.
    EXPECT_EQ(colour.rgba(), QColor::fromHsvF(30 / 360.0, 1, 1, 1).rgba());
    EXPECT_EQ(colour.alpha(), 255);
    EXPECT_EQ(colour.red(), 255);
    EXPECT_EQ(picker(), nullptr);
}

TEST_F(LabDialogsTest, SlidersSetHueAndSaturationAcrossTheirWidth) {
    auto picked = openPicker(QColor(128, 128, 128));
    HsvColorPickerDialog* dialog = picker();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->hue(), 0) << "a grey has no hue";
    EXPECT_EQ(dialog->saturation(), 0);
    auto* hue = find<HueSlider>("curve_color_hue_slider");
    auto* saturation = find<SaturationSlider>("curve_color_saturation_slider");
    ASSERT_NE(hue, nullptr);
    ASSERT_NE(saturation, nullptr);
    const int w = hue->trackWidth();
    EXPECT_EQ(w, int(HsvColorPickerDialog::contentWidthFor(app.window().width())));
    // Clicks are in widget coordinates, while the track begins kThumbRoom pixels in. The offset
    // makes track position 0 the value 0.
    auto at = [](int trackX) { return QPoint(trackX + ColorTrackSlider::kThumbRoom, 14); };
    click(saturation, at(w / 2));
    // w / 2 is cut to a whole pixel, and this tolerance allows for it.
    EXPECT_NEAR(dialog->saturation(), 0.5, 0.01);
    EXPECT_EQ(saturation->painter().saturation, dialog->saturation()) << "the slider follows its report";
    click(hue, at(w - 1));
    // The value is the track position over the width, times 360, so the last pixel inside the
    // track stays short of the maximum: on a track of 320 pixels, 319 gives 358.875. Only a
    // position at or past the end gives 360.
    EXPECT_NEAR(dialog->hue(), 360.0 * (w - 1) / w, 1e-9);
    click(hue, QPoint(2, 14));
    EXPECT_EQ(dialog->hue(), 0) << "left of the track";
    QTest::mousePress(hue, Qt::LeftButton, {}, at(w / 4));
    // A drag reports no button as the cause of the move but the left one as held, hence NoButton
    // followed by LeftButton. The point lies 40 pixels past the end of the track.
    QMouseEvent beyond(QEvent::MouseMove, QPointF(at(w + 40)), hue->mapToGlobal(QPointF(at(w + 40))), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hue, &beyond);
    QTest::mouseRelease(hue, Qt::LeftButton, {}, at(w + 10));
    // The release at w + 10 is past the end as well, so both positions clamp to the maximum. The
    // hue stays at 360 and does not wrap to 0, which would throw the thumb back to the left end.
    EXPECT_DOUBLE_EQ(dialog->hue(), 360) << "a drag past the right end";
    EXPECT_EQ(dialog->currentColor().rgba(), QColor::fromHsvF(0, float(dialog->saturation()), 1).rgba()) << "360 is the red of 0";
    EXPECT_EQ(saturation->painter().hue, 360) << "the saturation track follows the hue";

    // The arguments are position, track width and maximum: 100 of 200 is half of 360, so 180. A
    // negative position clamps to 0, whereas a NaN position or a track without width gives no
    // value at all.
    EXPECT_EQ(ColorTrackSlider::valueAt(-5, 200, 360), 0.0);
    EXPECT_EQ(ColorTrackSlider::valueAt(100, 200, 360), 180.0);
    EXPECT_FALSE(ColorTrackSlider::valueAt(NAN, 200, 360));
    EXPECT_FALSE(ColorTrackSlider::valueAt(10, 0, 360));

    // Hue and saturation were both changed above, so this also shows that cancelling drops the
    // edits.
    click(find<QAbstractButton>("curve_color_cancel_button"));
    ASSERT_TRUE(picked->has_value());
    EXPECT_FALSE(picked->value().has_value()) << "cancel gives no colour";
}

TEST_F(LabDialogsTest, ATapOutsideThePickerGivesNoColour) {
    auto picked = openPicker(QColor(Qt::blue));
    HsvColorPickerDialog* dialog = picker();
    ASSERT_NE(dialog, nullptr);
    // The dialog's parent is the barrier around it, and its corner lies outside the picker. The
    // outcome equals a cancel: the outer optional is filled and the inner one is empty.
    click(dialog->parentWidget(), QPoint(5, 5));
    ASSERT_TRUE(picked->has_value());
    EXPECT_FALSE(picked->value().has_value());
}

TEST_F(LabDialogsTest, TheSidebarEdgeHandleTogglesAndEasesItsLook) {
    // The handle takes the harness's scheduler, so its easing moves only as far as the test
    // advances the clock. The page content is passed as its parent, which is why nothing here
    // deletes it.
    auto* handle = new SidebarEdgeHandle(app.scheduler(), "saved_snapshots_sidebar_toggle",
                                         app.navigator().currentRoute()->content());
    int taps = 0;
    bool open = false;
    // Builds a full set of inputs from the current value of open. The handle does not switch its
    // own state: a tap only reports, and the owner must pass new inputs to show the change.
    auto inputs = [&] {
        return SidebarEdgeHandle::Inputs{open, [&] { ++taps; }, open ? "Close" : "Open", SidebarEdgeSide::right,
                                         LineIconKind::chevronRight, LineIconKind::chevronLeft};
    };
    handle->setInputs(inputs());
    handle->move(20, 200);
    handle->show();
    handle->raise();
    settle();
    EXPECT_EQ(handle->size(), QSize(30, 56));
    // The drawn handle is 28 wide in a widget of 30, which leaves one pixel free on either side.
    EXPECT_EQ(handle->handleRect(), QRect(1, 0, 28, 56));
    EXPECT_EQ(handle->openness(), 0);
    // Of the two icons in the inputs, the first belongs to the open state and the second to the
    // closed one.
    EXPECT_EQ(handle->shownIcon(), LineIconKind::chevronLeft);
    click(handle);
    EXPECT_EQ(taps, 1);

    open = true;
    handle->setInputs(inputs());
    // Tooltip and icon change as soon as the inputs are set, before the clock moves; only the
    // openness is eased.
    EXPECT_EQ(handle->toolTip(), "Close");
    EXPECT_EQ(handle->shownIcon(), LineIconKind::chevronRight);
    // After 80 ms the easing must be under way but not finished; the next 120 ms make 200 ms in
    // all, by which time it has reached exactly 1.
    app.scheduler().advance(Millis(80));
    settle();
    EXPECT_GT(handle->openness(), 0.3);
    EXPECT_LT(handle->openness(), 1.0);
    app.scheduler().advance(Millis(120));
    settle();
    EXPECT_EQ(handle->openness(), 1.0);
    saveScreenshot(app.window(), "lab_sidebar_edge_handle");
}

// Logs what the dialog reports, one entry per call, so a size check also catches a callback that
// fires twice or fires without a change.
struct TuningCalls {
    std::vector<double> volumes;
    std::vector<std::pair<bool, double>> blanking;
    std::vector<QString> devices;
    std::vector<QColor> magnitudeColors;
    std::vector<int> smoothing;
    std::vector<LandingAnalysisMode> modes;
    bool closed = false;
};

// Every callback holds its own reference to the log, so the log lasts as long as the dialog may
// call back. The closed flag is set after the await and thus proves that the dialog's task has
// ended, not merely that the dialog is hidden.
QCoro::Task<void> tuneInto(std::shared_ptr<TuningCalls> calls, QWidget* context, RealtimeTuningValues values) {
    RealtimeTuningActions actions;
    actions.onGeneratorVolumeChanged = [calls](double v) { calls->volumes.push_back(v); };
    actions.onMagnitudeCoherenceChanged = [calls](bool hide, double t) { calls->blanking.push_back({hide, t}); };
    actions.onInputDeviceChanged = [calls](QString id) { calls->devices.push_back(id); };
    actions.onMagnitudeCurveColorChanged = [calls](QColor c) { calls->magnitudeColors.push_back(c); };
    actions.onSmoothingChanged = [calls](int n) { calls->smoothing.push_back(n); };
    actions.onAnalysisModeChanged = [calls](LandingAnalysisMode m) { calls->modes.push_back(m); };
    co_await showLandingRealtimeTuningDialog(context, std::move(values), std::move(actions));
    calls->closed = true;
}

RealtimeTuningValues tuningValues() {
    RealtimeTuningValues values;
    values.inputDevices = {{"usb-2i2", "Scarlett 2i2 USB", true, false}, {"mic", "Built-in Microphone", true, true}};
    // This id matches neither listed device, which puts the dropdown on its fallback to the first
    // entry.
    values.selectedInputDeviceId = QString("gone");
    values.magnitudeCurveColor = QColor::fromRgba(0xFFFF8C00);
    values.phaseCurveColor = QColor::fromRgba(0xFF00E5FF);
    return values;
}

TEST_F(LabDialogsTest, TheTuningDialogAppliesEveryChangeAtOnce) {
    app.window().resize(900, 1000);
    settle();
    auto calls = std::make_shared<TuningCalls>();
    testing::track(tuneInto(calls, &app.window(), tuningValues()));
    settle();
    auto* dialog = find<RealtimeTuningDialog>("landing_realtime_tuning_dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), RealtimeTuningDialog::kMaxWidth);
    // The limit is 88 % of the window height, here 880 of 1000, with one pixel allowed for
    // rounding.
    EXPECT_LE(dialog->height(), int(app.window().height() * 0.88) + 1);
    EXPECT_EQ(dialog->backgroundOpacity(), 0.5) << "dark theme";
    saveScreenshot(app.window(), "lab_tuning_dialog");

    auto* devices = find<QComboBox>("realtime_input_interface_dropdown");
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->currentData().toString(), "usb-2i2") << "an unlisted id shows the first device";
    EXPECT_TRUE(calls->devices.empty()) << "nothing is applied until the user picks";
    // Emitting the signal stands in for a user's pick. It does not move the box's current index,
    // so only the callback can be checked afterwards. Index 1 is the second listed device.
    devices->activated(1);
    EXPECT_EQ(calls->devices, std::vector<QString>{"mic"});
    auto* modes = find<QComboBox>("realtime_analysis_mode_dropdown");
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->itemText(0), "TF dual (LEFT + RIGHT)");
    modes->activated(2);
    EXPECT_EQ(calls->modes, std::vector<LandingAnalysisMode>{LandingAnalysisMode::rtaSimple});
    auto* smoothing = find<QComboBox>("realtime_smoothing_dropdown");
    ASSERT_NE(smoothing, nullptr);
    EXPECT_EQ(smoothing->count(), 8);
    EXPECT_EQ(smoothing->itemText(2), "1/3 octave");
    smoothing->activated(4);
    // The callback receives the number behind the entry and not its index: entry 4 reports 12.
    EXPECT_EQ(calls->smoothing, std::vector<int>{12});

    auto* volume = find<QSlider>("realtime_pink_noise_volume_slider");
    ASSERT_NE(volume, nullptr);
    auto* volumeText = find<QLabel>("realtime_pink_noise_volume_text");
    // The slider counts in whole percent while the callback gets a fraction: one key press takes
    // 50 to 51 and reports 0.51.
    EXPECT_EQ(volume->value(), 50);
    EXPECT_TRUE(volumeText->text().contains("50")) << volumeText->text().toStdString();
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_Right);
    QTest::keyClick(volume, Qt::Key_Right);
    ASSERT_EQ(calls->volumes.size(), 2u) << "one call per step of 0.01";
    EXPECT_DOUBLE_EQ(calls->volumes[0], 0.51);
    EXPECT_DOUBLE_EQ(calls->volumes[1], 0.52);
    EXPECT_EQ(volumeText->text(), "Output level: 52%");

    click(find<QAbstractButton>("hide_magnitude_low_coherence_switch"));
    auto* threshold = find<LabUnitSlider>("magnitude_coherence_threshold_slider");
    EXPECT_EQ(threshold->thumbLabel(), "20%");
    threshold->setValue(35);
    // The switch and the threshold share one callback that carries both values. The click
    // therefore reports the untouched threshold of 20 % as 0.2, and moving the slider repeats the
    // switch state beside 0.35.
    ASSERT_EQ(calls->blanking.size(), 2u);
    EXPECT_EQ(calls->blanking[0], std::make_pair(true, 0.2));
    EXPECT_EQ(calls->blanking[1], std::make_pair(true, 0.35));
    EXPECT_EQ(find<QLabel>("magnitude_coherence_threshold_text")->text(), "Magnitude threshold: 35%");

    // The same colour again calls nothing.
    click(find<QAbstractButton>("realtime_magnitude_curve_color_button"));
    ASSERT_NE(picker(), nullptr);
    // The picker returns full brightness and full opacity. The curve's start colour already has
    // red at 255 and full alpha, so saving gives the same colour back; a dimmer start colour would
    // come back brighter.
    click(find<QAbstractButton>("curve_color_save_button"));
    EXPECT_TRUE(calls->magnitudeColors.empty());
    ASSERT_NE(find<RealtimeTuningDialog>("landing_realtime_tuning_dialog"), nullptr) << "the picker closed alone";

    // A tap on the barrier closes like OK; the changes stay made.
    click(dialog->parentWidget(), QPoint(3, 3));
    EXPECT_TRUE(calls->closed);
    // Closing must not send the current values once more, so the log keeps its two entries.
    EXPECT_EQ(calls->volumes.size(), 2u);
}

// A wheel turn over a slider of the scrolling sheet scrolls the sheet; only a focused slider moves.
TEST_F(LabDialogsTest, TheWheelOverTheTuningSheetScrollsItUnlessASliderHasTheFocus) {
    // The low window makes the sheet taller than its viewport; without a scroll range there would
    // be nothing to check.
    app.window().resize(900, 420);
    settle();
    RealtimeTuningValues values = tuningValues();
    // Hiding is switched on from the start, because a click on the switch would add its own entry
    // to the blanking log, which is expected to hold exactly one at the end.
    values.hideMagnitudeLowCoherence = true;
    values.magnitudeCoherenceThreshold = 0.2;
    auto calls = std::make_shared<TuningCalls>();
    testing::track(tuneInto(calls, &app.window(), values));
    settle();
    auto* scroll = find<QScrollArea>("landing_realtime_tuning_scroll");
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the sheet scrolls at this height";
    auto wheel = [](QWidget* widget, int steps) {
        const QPointF at = QRectF(widget->rect()).center();
        // An angle delta of 120 is one notch of a common mouse wheel, and a positive delta turns
        // towards the top of the sheet.
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Qt hands an ignored wheel event on to the parent widgets only if it is spontaneous.
        // Without the flag the turn would stop at the slider and the sheet would not scroll.
        QSpontaneKeyEvent::setSpontaneous(&event);  // as from the window system
        QApplication::sendEvent(widget, &event);
    };
    for (const char* key : {"realtime_pink_noise_volume_slider", "magnitude_coherence_threshold_slider"}) {
        SCOPED_TRACE(key);
        auto* slider = find<LabUnitSlider>(key);
        ASSERT_NE(slider, nullptr);
        // Bringing the slider into view moves the scroll bar itself, so it has to happen before
        // the position is read. It also takes the bar away from 0, where an upward turn could not
        // move it.
        scroll->ensureWidgetVisible(slider);
        settle();
        const int value = slider->value();
        const int position = bar->value();
        wheel(slider, 2);
        settle();
        EXPECT_EQ(slider->value(), value);
        EXPECT_FALSE(slider->hasFocus()) << "a wheel turn does not take the focus";
        EXPECT_NE(bar->value(), position) << "the sheet scrolled";
        slider->setFocus();
        wheel(slider, 1);
        EXPECT_NE(slider->value(), value) << "a focused slider takes the wheel";
    }
    // Each slider reports once, for the single notch it got while focused; the two notches before
    // that reached the sheet and no callback.
    EXPECT_EQ(calls->volumes.size(), 1u);
    EXPECT_EQ(calls->blanking.size(), 1u);
    click(find<QAbstractButton>("realtime_tuning_ok_button"));
}

TEST_F(LabDialogsTest, TheTuningDialogWithoutInputDevicesSaysSo) {
    RealtimeTuningValues values = tuningValues();
    values.inputDevices.clear();
    auto calls = std::make_shared<TuningCalls>();
    testing::track(tuneInto(calls, &app.window(), values));
    settle();
    auto* none = find<QLabel>("realtime_no_input_interface_label");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "No input interface detected.");
    EXPECT_EQ(find<QComboBox>("realtime_input_interface_dropdown"), nullptr);
    // With an empty list there is no first device to fall back to, so even a stored id gives
    // nothing.
    EXPECT_FALSE(RealtimeTuningDialog::shownInputDevice({}, QString("x")).has_value());
    saveScreenshot(app.window(), "lab_tuning_dialog_no_devices");
    click(find<QAbstractButton>("realtime_tuning_ok_button"));
    EXPECT_TRUE(calls->closed);
}

TEST(ColorTrackPainters, WidthRulesAndRepaintTests) {
    // The finite cases fit the window width less 120, held between 140 and 320: 300 gives 180,
    // 1000 is cut to 320 and 100 is raised to 140. An infinite width gives 280.
    EXPECT_EQ(HsvColorPickerDialog::contentWidthFor(1000), 320);
    EXPECT_EQ(HsvColorPickerDialog::contentWidthFor(300), 180);
    EXPECT_EQ(HsvColorPickerDialog::contentWidthFor(100), 140);
    EXPECT_EQ(HsvColorPickerDialog::contentWidthFor(INFINITY), 280);

    HueTrackPainter hue{30, Qt::white, {Qt::red, Qt::yellow}};
    // The colour lists differ here, yet no repaint is asked for: the comparison looks at the hue
    // and the second field, and the list of track colours does not count.
    EXPECT_FALSE((HueTrackPainter{30, Qt::white, {}}).shouldRepaint(hue));
    EXPECT_TRUE((HueTrackPainter{31, Qt::white, {}}).shouldRepaint(hue));
    EXPECT_TRUE((HueTrackPainter{30, Qt::black, {}}).shouldRepaint(hue));
    SaturationTrackPainter saturation{30, 0.5, Qt::white};
    EXPECT_FALSE((SaturationTrackPainter{30, 0.5, Qt::white}).shouldRepaint(saturation));
    EXPECT_TRUE((SaturationTrackPainter{30, 0.6, Qt::white}).shouldRepaint(saturation));

    // The thumb sits at the saturation: a grey's thumb at the left end, filled white.
    QImage image(200, 28, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        SaturationTrackPainter{0, 0, Qt::white}.paint(painter, image.size());
    }
    EXPECT_EQ(QColor(image.pixel(4, 14)), QColor(Qt::white));
    // Hue 0 is red, so green falls as the saturation rises. If the track filled all 200 pixels, x
    // = 190 would have a saturation of 0.95 and a green of about 13.
    EXPECT_LT(QColor(image.pixel(190, 14)).green(), 20) << "the track runs to the full hue";
    // Nothing is drawn without a width.
    QImage empty(1, 28, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    {
        QPainter painter(&empty);
        // The zero width is passed as the size, while the image is one pixel wide, because a
        // QImage without width is null and cannot be painted on. The pixel must stay transparent.
        HueTrackPainter{0, Qt::white, {Qt::red}}.paint(painter, QSizeF(0, 28));
    }
    EXPECT_EQ(empty.pixel(0, 14), 0u);
}

}  // namespace
}  // namespace quorvalen

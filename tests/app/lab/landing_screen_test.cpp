#include <gtest/gtest.h>

#include "landing_screen_fixture.h"
#include "services/main_measurement_activity.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/device_control/puck/processor_puck_prefs.h"
#include "screens/device_control/puck/puck_body.h"
#include "support/paint_counter.h"
#include "widgets/branded_background_shell.h"
#include "widgets/frame_animation.h"
#include <QPainter>
#include <QScreen>

namespace quorvalen {
namespace {

using testing_lab::FakeKeepAwake;
using testing_lab::LandingScreenTest;
using testing::saveScreenshot;


TEST_F(LandingScreenTest, TheRouteOpensTheIdleLab) {
    ASSERT_NE(analysisButton(), nullptr);
    ASSERT_NE(generatorButton(), nullptr);
    EXPECT_TRUE(analysisButton()->isEnabled());
    EXPECT_FALSE(analysisButton()->isActive());
    EXPECT_EQ(analysisButton()->toolTip(), "Start");
    EXPECT_EQ(generatorButton()->toolTip(), "Pink Noise On");
    EXPECT_TRUE(screen->chartRegion()->unifiedPanel()->isVisible());
    EXPECT_EQ(text("levels_vu_measurement_value"), "--");
    EXPECT_EQ(text("levels_instant_delay_value"), "--");
    // The device catalogue was bound at the end of the first frame.
    EXPECT_EQ(state().controller().deviceProvider(), app.scope().audioDevices());
    saveScreenshot(app.window(), "lab_idle");
}

// The sound server refuses to list the inputs when the lab opens.
class LandingDeviceListRefused : public LandingScreenTest {
protected:
    LandingDeviceListRefused() { recorder->listFailure = "the sound server refused the device list"; }
};

TEST_F(LandingDeviceListRefused, TheLabSaysTheDevicesFailedToLoad) {
    const QString told = QStringLiteral("Failed to load devices: the sound server refused the device list");
    const auto times = [&] {
        int count = 0;
        for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts())
            count += toast.message == told;
        return count;
    };
    // The lab readies the device catalogue (as its start buttons do).
    auto readying = LandingActions::ensureProviderReady(state());
    settle();
    EXPECT_EQ(times(), 1);
    EXPECT_TRUE(app.scope().audioDevices()->inputDevices().isEmpty());
    // Listed again once the server answers: nothing more is told.
    recorder->listFailure.reset();
    auto refreshing = LandingActions::ensureProviderReady(state());
    settle();
    EXPECT_EQ(times(), 1);
    EXPECT_EQ(app.scope().audioDevices()->inputDevices().size(), 1);
}

TEST_F(LandingScreenTest, FramesReachTheLevelsAndTheChartRegion) {
    state().isAnalyzing = true;
    const int chartTicks = state().chartRegionTick();
    TransferFunctionData frame;
    for (int i = 0; i < 200; ++i) {
        frame.frequenciesHz.push_back(20.0 * std::pow(1000.0, i / 199.0));
        frame.magnitudeDb.push_back(0.0);
        frame.phaseDeg.push_back(0.0);
        frame.coherence.push_back(0.2);
    }
    frame.screenedCoherence = std::vector<double>(200, 0.9);
    frame.streamingDelaySeconds = -0.0032;
    frame.settled = true;
    LandingActions::onTransferFunctionUpdate(state(), frame);
    LandingActions::onLevelUpdate(state(), InputLevelData{0.0, 0.5, true});
    advance(FrameAnimation::kFrame);  // the frames' rebuilds wait for the display frame
    EXPECT_EQ(state().chartRegionTick(), chartTicks + 1);
    EXPECT_EQ(state().instantDelaySeconds, std::optional<double>(0.0032));
    ASSERT_TRUE(state().coherenceMean.has_value());
    EXPECT_NEAR(*state().coherenceMean, 0.9, 1e-9) << "the screened coherence is taken";
    EXPECT_EQ(text("levels_instant_delay_value"), "3.20");
    EXPECT_EQ(text("levels_vu_measurement_value"), "-60.0") << "an RMS of 0 is gated to -60";
    EXPECT_EQ(text("levels_vu_reference_value"), "-6.0");
    EXPECT_EQ(screen->chartRegion()->builder()->state().frequenciesHz.size(), 200u);

    LandingActions::onLevelUpdate(state(), InputLevelData{0.1, 0.5, false});
    advance(FrameAnimation::kFrame);  // the frames' rebuilds wait for the display frame
    EXPECT_FALSE(state().coherenceMean) << "no reference: no coherence mean";
    EXPECT_EQ(text("levels_vu_reference_value"), "--");

    state().showInstantDelayOverlay = false;
    LandingActions::onTransferFunctionUpdate(state(), frame);
    advance(FrameAnimation::kFrame);  // the frames' rebuilds wait for the display frame
    EXPECT_FALSE(state().instantDelaySeconds);
    EXPECT_EQ(text("levels_instant_delay_value"), "--");
}

// Frames faster than the screen: those of one display frame rebuild the charts and levels once, with the last
// frame's values; a frame after it waits for the next display frame.
TEST_F(LandingScreenTest, FramesOfOneDisplayFrameRebuildOnceWithTheLastValues) {
    state().isAnalyzing = true;
    LandingActions::onLevelUpdate(state(), InputLevelData{0.1, 0.5, true});
    advance(FrameAnimation::kFrame);
    const int chartTicks = state().chartRegionTick();
    const auto frameAt = [](double db) {
        TransferFunctionData frame;
        frame.frequenciesHz = {100, 1000, 10000};
        frame.magnitudeDb = {db, db, db};
        frame.phaseDeg = {0, 0, 0};
        frame.coherence = {1, 1, 1};
        return frame;
    };
    for (int i = 1; i <= 3; ++i) {
        LandingActions::onTransferFunctionUpdate(state(), frameAt(-i));
        LandingActions::onLevelUpdate(state(), InputLevelData{0.1, 0.5 / i, true});
    }
    settle();
    EXPECT_EQ(state().chartRegionTick(), chartTicks + 1) << "one rebuild for the three frames";
    EXPECT_EQ(screen->chartRegion()->builder()->state().magnitudeDb, std::vector<double>({-3, -3, -3}));
    EXPECT_EQ(text("levels_vu_reference_value"), QString::number(20.0 * std::log10(0.5 / 3), 'f', 1));

    LandingActions::onTransferFunctionUpdate(state(), frameAt(-4));
    settle();
    EXPECT_EQ(state().chartRegionTick(), chartTicks + 1) << "the next waits for the display frame";
    advance(FrameAnimation::kFrame);
    EXPECT_EQ(state().chartRegionTick(), chartTicks + 2);
    EXPECT_EQ(screen->chartRegion()->builder()->state().magnitudeDb, std::vector<double>({-4, -4, -4}));
}

// While the reference is not ready no curve is drawn as if it were valid: the chart says so.
TEST_F(LandingScreenTest, AReferenceThatIsNotReadyDrawsNoCurveAndTheChartSaysSo) {
    state().isAnalyzing = true;
    ASSERT_NE(state().analysisMode, LandingAnalysisMode::rtaSimple);
    TransferFunctionData frame;
    for (int i = 0; i < 200; ++i) {
        frame.frequenciesHz.push_back(20.0 * std::pow(1000.0, i / 199.0));
        frame.magnitudeDb.push_back(-3.0);
        frame.phaseDeg.push_back(10.0);
        frame.coherence.push_back(0.95);
    }
    frame.streamingDelaySeconds = 0.004;
    LandingActions::onLevelUpdate(state(), InputLevelData{0.1, 0.5, true});
    LandingActions::onTransferFunctionUpdate(state(), frame);
    advance(FrameAnimation::kFrame);  // the frames' rebuilds wait for the display frame
    QLabel* notice = screen->chartRegion()->notice();
    EXPECT_EQ(screen->chartRegion()->builder()->state().frequenciesHz.size(), 200u);
    EXPECT_FALSE(notice->isVisible());

    LandingActions::onLevelUpdate(state(), InputLevelData{0.1, 0.0, false});
    advance(FrameAnimation::kFrame);  // the frames' rebuilds wait for the display frame
    EXPECT_TRUE(screen->chartRegion()->builder()->state().frequenciesHz.empty()) << "the old curve is gone";
    EXPECT_TRUE(state().magnitudeDb.empty());
    EXPECT_FALSE(state().instantDelaySeconds);
    EXPECT_EQ(text("levels_instant_delay_value"), "--");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "Waiting for the reference. No curve is drawn until it is ready.");
    saveScreenshot(app.window(), "lab_reference_not_ready");

    LandingActions::onLevelUpdate(state(), InputLevelData{0.1, 0.5, true});
    LandingActions::onTransferFunctionUpdate(state(), frame);
    advance(FrameAnimation::kFrame);  // the frames' rebuilds wait for the display frame
    EXPECT_EQ(screen->chartRegion()->builder()->state().frequenciesHz.size(), 200u);
    EXPECT_FALSE(notice->isVisible());
}

// The open lab that is not analysing, once its entrance has settled: on the scheduler's time and on the real
// clock (a widget animation or a timer of its own), nothing paints but the floating processor button's
// breathing glow, at ten frames a second, and that repaints only the button's own square of the window,
// the button alone over the pixels kept under it (nothing under it is painted again), and the window then
// shows what a whole repaint shows.
TEST_F(LandingScreenTest, TheIdleLabPaintsOnlyTheBreathingProcessorButton) {
    const auto rest = [&](int frames) {
        for (int i = 0; i < frames; ++i) advance(Millis(16));
        QTest::qWait(300);
        settle();
    };
    rest(200);
    auto* puck = app.window().findChild<ProcessorPuck*>("processor_puck");
    ASSERT_NE(puck, nullptr);
    ASSERT_TRUE(puck->buttonShown());
    QWidget* button = puck->findChild<QWidget*>("processor_puck_button");
    ASSERT_NE(button, nullptr);
    const QRect square(button->mapTo(&app.window(), QPoint(0, 0)), button->size());
    testing::PaintCounter counter(&app.window());
    rest(300);
    EXPECT_GT(counter.paints(), 0) << "the glow breathes";
    // 300 frames of 16 ms: the glow is paced to a frame every 100 ms, so about one in six of them paints it.
    EXPECT_GE(counter.paintsOf("quorvalen::PuckBody"), 300 * 16 / 100 - 2) << counter.painted().toStdString();
    EXPECT_LE(counter.paintsOf("quorvalen::PuckBody"), 300 * 16 / 100 + 2) << counter.painted().toStdString();
    EXPECT_TRUE(square.contains(counter.paintedArea().boundingRect()))
        << "painted " << counter.paintedArea().boundingRect().x() << "," << counter.paintedArea().boundingRect().y()
        << " " << counter.paintedArea().boundingRect().width() << "x" << counter.paintedArea().boundingRect().height()
        << ": " << counter.painted().toStdString();
    EXPECT_EQ(counter.paints(), counter.paintsOf("quorvalen::PuckBody")) << counter.painted().toStdString();
    auto* body = puck->findChild<PuckBody*>("puck_body");
    ASSERT_NE(body, nullptr);
    EXPECT_GE(body->framesAlone(), counter.paintsOf("quorvalen::PuckBody") - 1);
    const auto onScreen = [&] {
        return app.window().screen()->grabWindow(app.window().winId()).toImage().copy(square);
    };
    const QImage alone = onScreen();
    // The button is see-through: repainting it paints everything under it first.
    button->repaint();
    EXPECT_EQ(onScreen(), alone) << "a whole repaint shows the same square";

    // The flag is process-wide: the button comes back for the next test whatever happens here.
    const std::shared_ptr<void> restore(nullptr, [&](void*) { ProcessorPuckPrefs::enabled().setValue(true); });
    ProcessorPuckPrefs::setEnabled(app.scope().preferences(), false);
    rest(10);
    counter.reset();
    rest(300);
    EXPECT_EQ(counter.paints(), 0) << counter.painted().toStdString();
}

// The brand picture behind the lab is scaled once per size: what it shows, at first, again and after a
// resize, is what a direct scaled drawing at half opacity shows.
TEST_F(LandingScreenTest, TheBackgroundPictureShowsADirectScaledDrawing) {
    auto* picture = app.window().findChild<QWidget*>("branded_background_image");
    ASSERT_NE(picture, nullptr);
    const auto direct = [&] {
        QImage source;
        const auto bytes = app.scope().assets().load(BrandedBackgroundShell::backgroundKey(picture->size()));
        EXPECT_TRUE(bytes.has_value());
        if (bytes) source.loadFromData(*bytes);
        QImage image(picture->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setOpacity(0.5);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF cover = QSizeF(source.size()).scaled(QSizeF(picture->size()), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(QPointF((picture->width() - cover.width()) / 2, (picture->height() - cover.height()) / 2), cover),
                          source);
        return image;
    };
    const auto shown = [&] {
        QImage image(picture->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        picture->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const char* when : {"first", "again", "resized"}) {
        if (std::string(when) == "resized") {
            app.window().resize(1100, 760);
            settle();
        }
        const QImage expected = direct();
        const QImage actual = shown();
        ASSERT_EQ(actual.size(), expected.size()) << when;
        // Scaling first, then blending at half opacity, rounds once more: at most one level per channel.
        int largest = 0;
        for (int y = 0; y < actual.height(); ++y) {
            const auto* a = reinterpret_cast<const uchar*>(actual.constScanLine(y));
            const auto* e = reinterpret_cast<const uchar*>(expected.constScanLine(y));
            for (int k = 0; k < actual.width() * 4; ++k) largest = std::max(largest, std::abs(int(a[k]) - int(e[k])));
        }
        EXPECT_LE(largest, 1) << when;
    }
}

TEST_F(LandingScreenTest, TheLevelsSectionNeedsRoomForTheThreeButtons) {
    AnalysisAppBarControls* controls = screen->controls();
    controls->resize(161, 48);
    EXPECT_FALSE(controls->levels()->isVisibleTo(controls));
    controls->resize(162, 48);
    EXPECT_TRUE(controls->levels()->isVisibleTo(controls));
}

TEST_F(LandingScreenTest, PinkNoiseStartsAndStops) {
    click(generatorButton());
    EXPECT_TRUE(state().isGeneratorOn);
    EXPECT_FALSE(state().isGeneratorTransitioning);
    EXPECT_TRUE(generatorButton()->isActive());
    EXPECT_TRUE(generatorButton()->isPulsing());
    EXPECT_EQ(generatorButton()->toolTip(), "Pink Noise Off");
    EXPECT_TRUE(players->state->playing);
    EXPECT_TRUE(state().controller().referenceService().isRunning());
    saveScreenshot(app.window(), "lab_pink_noise_on");

    click(generatorButton());
    EXPECT_FALSE(state().isGeneratorOn);
    EXPECT_FALSE(generatorButton()->isActive());
    EXPECT_FALSE(players->state->playing);
    EXPECT_FALSE(state().controller().referenceService().isRunning());
}

TEST_F(LandingScreenTest, AHangingGeneratorStartIsReleasedAfterTwelveSeconds) {
    players->state->deferLoad = true;  // the player never answers the load
    click(generatorButton());
    EXPECT_TRUE(state().isGeneratorTransitioning);
    EXPECT_FALSE(generatorButton()->isEnabled());
    EXPECT_EQ(generatorButton()->toolTip(), "Pink starting...");
    click(generatorButton());  // ignored while starting
    advance(Millis(11900));
    EXPECT_TRUE(state().isGeneratorTransitioning);
    advance(Millis(200));
    EXPECT_TRUE(toasted("Pink Noise took too long to start. Control released."));
    EXPECT_FALSE(state().isGeneratorTransitioning);
    EXPECT_FALSE(state().isGeneratorOn);
    EXPECT_TRUE(generatorButton()->isEnabled());
    EXPECT_FALSE(generatorButton()->isActive());
    EXPECT_FALSE(state().controller().referenceService().isRunning());
    EXPECT_FALSE(state().controller().playbackService().isPlaying());
    EXPECT_FALSE(players->state->playing);

    // The load that answers after all turns nothing back on.
    ASSERT_TRUE(players->state->pendingLoad);
    auto lateLoad = std::move(players->state->pendingLoad);
    lateLoad({platform::AssetLoadOutcome::loaded, {}});
    advance(Millis(1000));
    EXPECT_FALSE(state().isGeneratorOn);
    EXPECT_FALSE(state().isGeneratorTransitioning);
}

TEST_F(LandingScreenTest, AnalysisStartsHoldsTheDisplayAndStops) {
    EXPECT_FALSE(MainMeasurementActivity::running().value());
    startAnalysis();
    ASSERT_TRUE(state().isAnalyzing);
    EXPECT_TRUE(MainMeasurementActivity::running().value()) << "the lab's analysis is the main measurement";
    EXPECT_TRUE(recorder->streaming());
    EXPECT_TRUE(awake->enabled);
    EXPECT_EQ(analysisButton()->toolTip(), "Stop");
    EXPECT_EQ(app.scope().audioDevices()->selectedInputDeviceId(), QString("usb-2i2")) << "fixed routing to the first input";

    recorder->push(testing::stereoSine(4800, 1000, 48000));
    settle();
    saveScreenshot(app.window(), "lab_analysing");

    click(analysisButton());
    EXPECT_FALSE(state().isAnalyzing);
    EXPECT_FALSE(MainMeasurementActivity::running().value());
    EXPECT_FALSE(recorder->streaming());
    EXPECT_FALSE(awake->enabled);
    EXPECT_EQ(state().measurementRms, 0.0);
    EXPECT_EQ(analysisButton()->toolTip(), "Start");
}

// The input stream breaks off or ends while the lab measures (its device went away): the lab stops, releases
// the display and says so; a start afterwards measures again.
TEST_F(LandingScreenTest, ACaptureThatBreaksOffStopsTheLabWithAMessage) {
    const QString told = QStringLiteral("The audio device went away: the measurement stopped. Start again once it is back.");
    for (const bool withError : {true, false}) {
        SCOPED_TRACE(withError ? "stream error" : "stream end");
        startAnalysis();
        ASSERT_TRUE(state().isAnalyzing);
        ASSERT_TRUE(recorder->streaming());
        platform::Pcm16StreamHandlers handlers = recorder->handlers;
        if (withError) handlers.onError(QStringLiteral("the device was removed"));
        else handlers.onDone();
        settle();
        EXPECT_FALSE(state().isAnalyzing);
        EXPECT_FALSE(MainMeasurementActivity::running().value());
        EXPECT_FALSE(awake->enabled);
        EXPECT_EQ(analysisButton()->toolTip(), "Start");
        EXPECT_TRUE(toasted(told));
        // The toast goes before the next round.
        advance(AppNotificationOverlay::kVisibleFor + AppNotificationOverlay::kFadeOut + Millis(100));
        EXPECT_FALSE(toasted(told));
    }
    startAnalysis();
    EXPECT_TRUE(state().isAnalyzing);
    EXPECT_TRUE(recorder->streaming());
}

TEST_F(LandingScreenTest, AFailedStepAfterTheStartStopsTheAnalysis) {
    awake->failEnable = true;
    startAnalysis();
    EXPECT_FALSE(state().isAnalyzing);
    EXPECT_FALSE(state().isAnalysisTransitioning);
    EXPECT_TRUE(analysisButton()->isEnabled());
    EXPECT_FALSE(recorder->streaming()) << "nothing runs behind a failed start";
    EXPECT_TRUE(toasted("Error starting analysis: display lock refused"));
}

TEST_F(LandingScreenTest, LeavingTheLabWhileAnalysingReleasesTheDisplay) {
    startAnalysis();
    ASSERT_TRUE(awake->enabled);
    QPointer<LandingScreen> leaving(screen);
    app.navigator().pop();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    ASSERT_TRUE(leaving.isNull()) << "the screen ends with its route";
    EXPECT_FALSE(MainMeasurementActivity::running().value());
    EXPECT_FALSE(awake->enabled);
    EXPECT_FALSE(recorder->streaming());
}

TEST_F(LandingScreenTest, HidingTheToolbarAndRestoringIt) {
    QTest::mouseClick(screen->findChild<QAbstractButton*>("landing_hide_toolbar"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(state().isToolbarVisible);
    QWidget* restore = screen->findChild<QWidget*>("branded_background_restore_bar");
    ASSERT_NE(restore, nullptr);
    ASSERT_TRUE(restore->isVisible());
    QTest::mouseClick(restore, Qt::LeftButton);
    settle();
    EXPECT_TRUE(state().isToolbarVisible);
}

TEST_F(LandingScreenTest, TheBackgroundStopsOnlyTheGeneratorAndTheReturnRestartsIt) {
    click(generatorButton());
    ASSERT_TRUE(state().isGeneratorOn);
    LifecycleActions::handleLifecycleChange(state(), AppLifecycleState::inactive);  // focus lost only
    settle();
    EXPECT_TRUE(state().isGeneratorOn);
    EXPECT_TRUE(players->state->playing);

    LifecycleActions::handleLifecycleChange(state(), AppLifecycleState::paused);
    settle();
    EXPECT_FALSE(state().isGeneratorOn);
    EXPECT_FALSE(players->state->playing);
    EXPECT_FALSE(state().isGeneratorTransitioning);
    EXPECT_TRUE(state().resumeGeneratorAfterLifecycle);
    EXPECT_FALSE(state().resumeAnalysisAfterLifecycle);

    LifecycleActions::handleLifecycleChange(state(), AppLifecycleState::resumed);
    settle();
    EXPECT_TRUE(state().isGeneratorOn);
    EXPECT_TRUE(players->state->playing);
    EXPECT_FALSE(state().isAnalyzing) << "the analysis stays off";
    EXPECT_FALSE(recorder->streaming());
    EXPECT_FALSE(state().resumeGeneratorAfterLifecycle);
    EXPECT_TRUE(generatorButton()->isEnabled());
}

TEST_F(LandingScreenTest, TheBackgroundDuringAStartChangesNothing) {
    players->state->deferLoad = true;
    click(generatorButton());
    ASSERT_TRUE(state().isGeneratorTransitioning);
    LifecycleActions::handleLifecycleChange(state(), AppLifecycleState::detached);
    settle();
    EXPECT_FALSE(state().isLifecycleSuspending);
    EXPECT_FALSE(state().resumeGeneratorAfterLifecycle);
    LifecycleActions::handleLifecycleChange(state(), AppLifecycleState::resumed);
    settle();
    EXPECT_TRUE(state().isGeneratorTransitioning) << "the resume found nothing to do";
    // The load answers at last: the start the background left alone completes, and nothing of it outlives the test.
    ASSERT_TRUE(players->state->pendingLoad);
    auto load = std::move(players->state->pendingLoad);
    load({platform::AssetLoadOutcome::loaded, {}});
    settle();
    EXPECT_TRUE(state().isGeneratorOn);
    EXPECT_FALSE(state().isGeneratorTransitioning);
}

TEST_F(LandingScreenTest, TheBackgroundStopsTheAnalysisAndReleasesTheDisplay) {
    startAnalysis();
    ASSERT_TRUE(state().isAnalyzing);
    LifecycleActions::handleLifecycleChange(state(), AppLifecycleState::paused);
    settle();
    EXPECT_FALSE(state().isAnalyzing);
    EXPECT_FALSE(recorder->streaming());
    EXPECT_FALSE(awake->enabled);
    LifecycleActions::handleLifecycleChange(state(), AppLifecycleState::resumed);
    settle();
    pressInSheet("analysis_mode_info_start");  // the restart asks again
    EXPECT_TRUE(state().isAnalyzing);
    EXPECT_TRUE(recorder->streaming());
    EXPECT_TRUE(awake->enabled);
    EXPECT_FALSE(state().isAnalysisTransitioning);
}

TEST_F(LandingScreenTest, ModeSheetSwitchToTfDualIsStoredAndRemembered) {
    screen->state().analysisMode = LandingAnalysisMode::rtaSimple;
    click(analysisButton());
    AnalysisModeInfoContent* sheet = modeSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(state().isAnalyzing) << "nothing starts before the answer";
    EXPECT_TRUE(sheet->showTfDualSuggestion());
    EXPECT_EQ(sheet->title(), "RTA Simple");
    saveScreenshot(app.window(), "lab_mode_sheet");
    // A tap outside does not close it.
    QTest::mouseClick(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    ASSERT_EQ(modeSheet(), sheet);
    click(sheet->findChild<QAbstractButton*>("analysis_mode_info_dont_show_again_text"));
    EXPECT_TRUE(sheet->dontShowAgain());
    pressInSheet("analysis_mode_info_use_tf_dual");
    EXPECT_TRUE(state().isAnalyzing);
    EXPECT_EQ(state().analysisMode, LandingAnalysisMode::tfDual);
    EXPECT_EQ(state().controller().analysisMode(), LandingAnalysisMode::tfDual);
    EXPECT_EQ(app.scope().preferences().getString("analysis_mode"), std::optional<std::string>("tfDual"));
    EXPECT_EQ(app.scope().preferences().getBool("mode_info_dismissed_rtaSimple_external"), std::optional<bool>(true));

    // The next start in rtaSimple with this interface asks nothing; tfDual still asks.
    click(analysisButton());
    SettingsActions::setAnalysisMode(state(), LandingAnalysisMode::rtaSimple, false);
    settle();
    click(analysisButton());
    EXPECT_TRUE(state().isAnalyzing);
    EXPECT_EQ(modeSheet(), nullptr);
    EXPECT_EQ(state().analysisMode, LandingAnalysisMode::rtaSimple);
}

TEST_F(LandingScreenTest, ClosingTheModeSheetWithBackStartsAndStoresNothing) {
    click(analysisButton());
    AnalysisModeInfoContent* sheet = modeSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->isWarningMode()) << "tfDual on an external interface";
    sheet->setDontShowAgain(true);
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_EQ(modeSheet(), nullptr);
    EXPECT_FALSE(state().isAnalyzing);
    EXPECT_FALSE(state().isAnalysisTransitioning);
    EXPECT_TRUE(analysisButton()->isEnabled());
    EXPECT_FALSE(recorder->streaming());
    EXPECT_FALSE(app.scope().preferences().contains("mode_info_dismissed_tfDual_external"));
}

// What the sheet shows for each mode and kind of input.
TEST_F(LandingScreenTest, ModeSheetCases) {
    struct Case {
        LandingAnalysisMode mode;
        bool external;
        bool suggestion;
        bool warning;
        const char* start;
        bool warningLook;
    };
    const Case cases[] = {
        {LandingAnalysisMode::tfDual, true, false, false, "Start", false},
        {LandingAnalysisMode::tfDual, false, false, true, "Start anyway", true},
        {LandingAnalysisMode::tfInternalRef, true, true, false, "Start", true},
        {LandingAnalysisMode::tfInternalRef, false, false, false, "Start", true},
        {LandingAnalysisMode::rtaSimple, true, true, false, "Start", true},
        {LandingAnalysisMode::rtaSimple, false, false, false, "Start", true},
    };
    for (const Case& c : cases) {
        AnalysisModeInfoContent content(c.mode, c.external, modeInfoDismissKey(c.mode, c.external), app.scope().preferences());
        const std::string label = toString(c.mode) + (c.external ? " external" : " internal");
        EXPECT_EQ(content.findChild<QWidget*>("analysis_mode_info_suggestion") != nullptr, c.suggestion) << label;
        EXPECT_EQ(content.findChild<QWidget*>("analysis_mode_info_warning") != nullptr, c.warning) << label;
        EXPECT_EQ(content.findChild<QAbstractButton*>("analysis_mode_info_start")->text(), c.start) << label;
        EXPECT_EQ(content.headerIcon(), c.warningLook ? LineIconKind::warning : LineIconKind::checkCircle) << label;
    }
    EXPECT_EQ(modeInfoDismissKey(LandingAnalysisMode::tfDual, false), "mode_info_dismissed_tfDual_internal");
    EXPECT_EQ(modeInfoDismissKey(LandingAnalysisMode::tfInternalRef, true), "mode_info_dismissed_tfInternalRef_external");
}

TEST_F(LandingScreenTest, TfDualOnABuiltInMicrophoneCanSwitchToRtaSimple) {
    recorder->inputs = {{"builtin-mic", "Built-in Microphone"}};
    app.scope().audioDevices()->refreshDevices();
    settle();
    click(analysisButton());
    AnalysisModeInfoContent* sheet = modeSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QAbstractButton*>("analysis_mode_info_start")->text(), "Start anyway");
    saveScreenshot(app.window(), "lab_mode_sheet_builtin_microphone");
    pressInSheet("analysis_mode_info_switch_rta_simple");
    EXPECT_TRUE(state().isAnalyzing);
    EXPECT_EQ(state().analysisMode, LandingAnalysisMode::rtaSimple);
}

TEST_F(LandingScreenTest, TheSettingsLoadNormalisesWhatIsStored) {
    PreferenceStore& prefs = app.scope().preferences();
    prefs.setInt("analysis_fft_size", 1024);
    prefs.setDouble("magnitude_axis_min", 10);
    prefs.setDouble("magnitude_axis_max", 11);
    prefs.setBool("show_instant_delay_overlay", false);
    prefs.setInt("tf_smoothing_divisions", 6);
    state().fftSize = 4096;
    testing::track(SettingsActions::loadLandingSettings(state()));
    settle();
    EXPECT_EQ(state().fftSize, 8192);
    EXPECT_EQ(state().magnitudeAxisMin, 9);
    EXPECT_EQ(state().magnitudeAxisMax, 12);
    EXPECT_FALSE(state().showInstantDelayOverlay);
    EXPECT_FALSE(state().controller().analysisService().streamingDelayEstimationEnabled());
    EXPECT_EQ(state().tfSmoothingDivisions, 6);
    EXPECT_EQ(state().chartHeightFraction, 1.0);
}

TEST_F(LandingScreenTest, TheFftSizeChangesOnlyWhileStopped) {
    testing::track(SettingsActions::setAnalysisFftSize(state(), 4096));
    settle();
    EXPECT_EQ(state().fftSize, 4096);
    startAnalysis();
    ASSERT_TRUE(state().isAnalyzing);
    testing::track(SettingsActions::setAnalysisFftSize(state(), 4096));
    settle();
    EXPECT_FALSE(toasted("Stop measurement before changing FFT.")) << "the same size is accepted silently";
    testing::track(SettingsActions::setAnalysisFftSize(state(), 2048));
    settle();
    EXPECT_TRUE(toasted("Stop measurement before changing FFT."));
    EXPECT_EQ(state().fftSize, 4096);
}

TEST_F(LandingScreenTest, AxisGesturesOnTheChartMoveTheRangeAndStoreAtTheEnd) {
    PreferenceStore& prefs = app.scope().preferences();
    LineChart* chart = screen->chartRegion()->unifiedPanel()->chart();
    ASSERT_NE(chart, nullptr);
    const int h = chart->height();
    ASSERT_GT(h, 100);
    auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &move);
    };
    // Down a quarter of the height, from the lower half, in small steps.
    const int x = chart->width() / 2, y0 = h * 3 / 5;
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(x, y0));
    for (int step = 1; step <= h / 4; ++step) moveTo(QPoint(x, y0 + step));
    settle();
    const int dragged = h / 4;
    EXPECT_NEAR(state().magnitudeAxisMin, -20 - 40.0 * dragged / h, 0.5);
    EXPECT_FALSE(prefs.contains("magnitude_axis_min")) << "nothing stored while dragging";
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(x, y0 + dragged));
    settle();
    EXPECT_EQ(prefs.getDouble("magnitude_axis_min"), std::optional<double>(state().magnitudeAxisMin));
    EXPECT_EQ(state().magnitudeAxisMax, 20);

    // The gesture itself: a quarter of the height moves the minimum of -20..20 to -30.
    SettingsActions::setMagnitudeAxisRange(state(), false, -20, 20);
    SettingsActions::onAxisMinDrag(state(), 100, 400);
    EXPECT_EQ(state().magnitudeAxisMin, -30);
    SettingsActions::onAxisPanEnd(state());
    SettingsActions::onAxisMaxDrag(state(), -50, 400);
    EXPECT_EQ(state().magnitudeAxisMax, 26.5) << "up an eighth of 50 dB";
    SettingsActions::onAxisMinDrag(state(), 10, 0);
    EXPECT_EQ(state().magnitudeAxisMin, -30) << "no height, no move";
    SettingsActions::onAxisPanEnd(state());

    QTest::mouseDClick(chart, Qt::LeftButton, {}, QPoint(x, h / 2));
    settle();
    EXPECT_EQ(state().magnitudeAxisMin, -20);
    EXPECT_EQ(state().magnitudeAxisMax, 20);
    EXPECT_EQ(prefs.getDouble("magnitude_axis_min"), std::optional<double>(-20));
    EXPECT_EQ(prefs.getDouble("magnitude_axis_max"), std::optional<double>(20));
}

TEST_F(LandingScreenTest, TheGearOpensTheTuningDialogWithTheLabsValues) {
    state().generatorVolume = 0.5;
    click(screen->findChild<QAbstractButton*>("landing_settings_button"));
    QWidget* dialog = app.window().findChild<QWidget*>("landing_realtime_tuning_dialog");
    ASSERT_NE(dialog, nullptr);
    auto* smoothing = dialog->findChild<QComboBox*>("realtime_smoothing_dropdown");
    ASSERT_NE(smoothing, nullptr);
    smoothing->activated(2);
    settle();
    EXPECT_EQ(state().tfSmoothingDivisions, 3);
    EXPECT_EQ(app.scope().preferences().getInt("tf_smoothing_divisions"), std::optional<long long>(3));
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("realtime_coherence_overlay_switch"), Qt::LeftButton);
    settle();
    const bool overlay = state().showCoherenceOverlay;
    EXPECT_EQ(app.scope().preferences().getBool("show_coherence_overlay"), std::optional<bool>(overlay));
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("hide_magnitude_low_coherence_switch"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(state().hideMagnitudeLowCoherence);
    EXPECT_EQ(state().blankingTracker().threshold(), std::optional<double>(0.2));
    EXPECT_EQ(app.scope().preferences().getBool("hide_magnitude_low_coherence"), std::optional<bool>(true));
    click(dialog->findChild<QAbstractButton*>("realtime_tuning_ok_button"));
}

TEST_F(LandingScreenTest, HelpOpensTheQuickGuideInTheApplicationsLanguage) {
    app.window().resize(1000, 500);
    settle();
    click(screen->controls()->helpButton());
    auto* help = app.window().findChild<HelpModal*>("help_modal");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(screen->controls()->helpButton()->toolTip(), "Help");
    EXPECT_EQ(help->findChild<QLabel*>("help_modal_title")->text(), "Quick Guide");
    EXPECT_LE(help->height(), 425);
    EXPECT_LE(help->width(), HelpModal::kMaxWidth);
    const QList<HelpItem*> items = help->findChildren<HelpItem*>();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items.front()->title(), "Adjust Axis") << "the application runs in English";
    EXPECT_EQ(items.back()->title(), "Top Bar");
    EXPECT_GT(help->list()->widget()->height(), help->list()->viewport()->height()) << "the list scrolls";
    saveScreenshot(app.window(), "lab_help");
    click(help->findChild<QAbstractButton*>("help_modal_close"));
    EXPECT_EQ(app.window().findChild<QWidget*>("app_dialog_layer")->isVisible(), false);
}

TEST_F(LandingScreenTest, KeyboardShortcutsOnlyWhereTheyBelong) {
    int snapshots = 0, delays = 0;
    auto isCurrent = [this] { return app.navigator().currentRoute()->content() == screen; };
    screen->shortcuts()->setActions({[&] { ++snapshots; }, [&] { ++delays; }, isCurrent});
    auto* field = new QLineEdit(screen->findChild<QWidget*>("landing_content"));
    field->show();
    field->setFocus();
    settle();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(snapshots, 0) << "a focused text field keeps its space";
    EXPECT_EQ(field->text(), " ");

    QWidget* wrapper = screen->shortcuts();
    wrapper->setFocus();
    QTest::keyClick(wrapper, Qt::Key_Space);
    EXPECT_EQ(snapshots, 1);

    QAbstractButton* hide = screen->findChild<QAbstractButton*>("landing_hide_toolbar");
    hide->setFocus();
    QTest::keyClick(hide, Qt::Key_Space);
    settle();
    EXPECT_EQ(snapshots, 1) << "a focused button keeps its space";
    EXPECT_FALSE(state().isToolbarVisible) << "the space pressed the focused button";
    state().safeSetState([&] { state().isToolbarVisible = true; });
    settle();
    hide->setFocus();
    QTest::keyClick(hide, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(delays, 0);
    QTest::keyClick(hide, Qt::Key_F);
    EXPECT_EQ(delays, 1) << "a key the button leaves reaches the lab";
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f", true);
    EXPECT_FALSE(screen->shortcuts()->handleKey(repeat));

    app.navigator().pushNamed("/settings");
    settle();
    QKeyEvent f(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f");
    EXPECT_FALSE(screen->shortcuts()->handleKey(f)) << "another route is above the lab";
    EXPECT_EQ(delays, 1);
}

TEST(AppLifecycleStateTest, QtStatesMapOnce) {
    EXPECT_EQ(appLifecycleStateFor(Qt::ApplicationActive), AppLifecycleState::resumed);
    EXPECT_EQ(appLifecycleStateFor(Qt::ApplicationInactive), AppLifecycleState::inactive);
    EXPECT_EQ(appLifecycleStateFor(Qt::ApplicationHidden), AppLifecycleState::paused);
    EXPECT_EQ(appLifecycleStateFor(Qt::ApplicationSuspended), AppLifecycleState::detached);
}

TEST(VuLevels, NoiseGateAndZones) {
    struct Case {
        double in;
        double gated;
    };
    for (const Case& c : {Case{NAN, -60}, Case{-INFINITY, -60}, Case{-120, -60}, Case{-57, -60}, Case{-55, -55},
                          Case{-12.5, -12.5}, Case{3, 0}})
        EXPECT_EQ(applyVuNoiseGateDbfs(c.in), c.gated) << c.in;
    struct Zone {
        double dbfs;
        VuZone zone;
    };
    for (const Zone& z : {Zone{NAN, VuZone::green}, Zone{-24, VuZone::green}, Zone{-23.9, VuZone::yellow},
                          Zone{-6.0, VuZone::yellow}, Zone{-5.9, VuZone::red}, Zone{INFINITY, VuZone::red}})
        EXPECT_EQ(zoneForDbfs(z.dbfs), z.zone) << z.dbfs;
    EXPECT_EQ(dbfsFromRms(0.0), -120.0);
    EXPECT_NEAR(dbfsFromRms(0.5), -6.0206, 1e-4);
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

TEST(NeonLogoScale, LitShareAndFlicker) {
    struct Case {
        double dbfs, share;
    };
    for (const Case& c : {Case{-80, 0}, Case{-60, 0}, Case{-12, 0.8}, Case{0, 1}, Case{6, 1}, Case{std::nan(""), 0}})
        EXPECT_DOUBLE_EQ(fractionOf(c.dbfs), c.share) << c.dbfs;
    struct Flicker {
        double t, factor;
    };
    for (const Flicker& c : {Flicker{0.0, 1}, Flicker{0.08, 0.35}, Flicker{0.11, 1}, Flicker{0.43, 0.35},
                             Flicker{0.45, 1}, Flicker{0.5, 0.35}, Flicker{0.84, 0.35}, Flicker{0.85, 1}})
        EXPECT_DOUBLE_EQ(flickerAt(c.t), c.factor) << c.t;
}

TEST_F(LandingScreenTest, TheMetersLightTheirLogosOnceThereIsRoom) {
    LevelsSection* levels = screen->controls()->levels();
    auto* measurement = levels->findChild<NeonLogo*>("levels_vu_measurement_logo");
    auto* reference = levels->findChild<NeonLogo*>("levels_vu_reference_logo");
    ASSERT_NE(measurement, nullptr);
    ASSERT_NE(reference, nullptr);
    const LevelsSection::TextWidths widths = levels->textWidths();

    // The top bar lays the section out again on the next pass: each width is read at once.
    levels->resize(900, 48);
    EXPECT_DOUBLE_EQ(levels->logoWidth(), LevelsSection::kMaxLogoWidth) << "capped at 2160/17";
    EXPECT_TRUE(measurement->isVisibleTo(levels));
    EXPECT_TRUE(measurement->hasArt());
    EXPECT_EQ(measurement->artKey(), "assets/images/tolvar_neon.webp") << "the dark theme's art";
    EXPECT_EQ(measurement->width(), int(LevelsSection::kMaxLogoWidth));
    EXPECT_EQ(measurement->height(), int(LevelsSection::kMaxLogoWidth / NeonLogo::kAspect));
    EXPECT_DOUBLE_EQ(measurement->level(), 0.0) << "idle meters light nothing";

    // The narrowest width that still leaves 72 pixels per logo, and one pixel less.
    const int narrow = int(std::ceil(2 * (72 + 8) + (widths.value + 24 + 8) * 2 + widths.dbfs +
                                     (widths.delay + 40 + 4 + widths.ms)));
    levels->resize(narrow, 48);
    EXPECT_GE(levels->logoWidth(), LevelsSection::kMinLogoWidth);
    levels->resize(narrow - 2, 48);
    EXPECT_EQ(levels->logoWidth(), 0.0);
    EXPECT_FALSE(measurement->isVisibleTo(levels));
    EXPECT_DOUBLE_EQ(levels->scale(), 1.0) << "the bare row still fits";
    levels->resize(150, 48);
    EXPECT_LT(levels->scale(), 1.0) << "scaled down to fit";
    EXPECT_LE(levels->sizeHint().width(), 160);

    levels->resize(900, 48);
    state().isAnalyzing = true;
    state().referenceReady = true;
    state().measurementRms = std::pow(10.0, -12.0 / 20.0);
    state().referenceRms = std::pow(10.0, -3.0 / 20.0);
    state().notifyLevelsRegionRebuild();
    settle();
    EXPECT_NEAR(measurement->level(), 0.8, 1e-9);
    EXPECT_FALSE(measurement->isHot());
    EXPECT_NEAR(reference->level(), 0.95, 1e-9);
    EXPECT_TRUE(reference->isHot()) << "the red zone makes the logo hot";
    EXPECT_FALSE(reference->isFlickering()) << "the lab never flickers";
    EXPECT_LT(measurement->shownLevel(), 0.8) << "the level moves over 100 ms";
    advance(NeonLogo::kLevelMotion + Millis(20));
    EXPECT_DOUBLE_EQ(measurement->shownLevel(), 0.8);
    saveScreenshot(app.window(), "lab_levels_with_logos");
}

TEST_F(LandingScreenTest, TransportLooksEaseIntoTheirNewState) {
    TransportButton* button = generatorButton();
    const QColor pink = themeDataOf(button).colors.pinkNoiseChip;
    EXPECT_EQ(button->currentLook().fill.alpha(), 0) << "off: no fill";
    button->setState(true, false, true, LineIconKind::speakerOff, pink);
    EXPECT_EQ(button->currentLook().fill.alpha(), 0) << "the change starts from the old look";
    advance(Millis(80));
    const QColor midway = button->currentLook().fill;
    EXPECT_GT(midway.alpha(), 0);
    EXPECT_LT(midway.alpha(), 255);
    advance(TransportButton::kLookChange);
    EXPECT_EQ(button->currentLook().fill, pink);
    EXPECT_EQ(button->currentLook().border, pink);
}

TEST_F(LandingScreenTest, TheChartsFillWideScreensAndCentreOnNarrowOnes) {
    LandingContent* content = screen->landingContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->objectName(), "analysis_dashboard_layout");
    content->resize(1200, 600);
    EXPECT_TRUE(content->isWide());
    EXPECT_NE(content->findChild<QWidget*>("analysis_charts_pane"), nullptr);
    content->resize(1199, 600);
    EXPECT_FALSE(content->isWide());
    ASSERT_NE(content->findChild<QWidget*>("analysis_stack_layout"), nullptr);
    settle();
    QWidget* charts = content->chartsSection();
    EXPECT_EQ(charts->geometry().top(), content->height() - charts->geometry().bottom() - 1)
        << "centred vertically";
}

}  // namespace
}  // namespace quorvalen

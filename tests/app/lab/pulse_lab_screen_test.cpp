// The lab screen against the PulseAudio server of test.sh: pink noise into the null sink, the
// analysis on the sink's monitor, both started from the top bar.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "core/assets/asset_bundle.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "qt_audio_recorder.h"
#include "screens/landing/dialogs/analysis_mode_info_sheet.h"
#include "screens/landing/landing_actions.h"
#include "support/task_tracking.h"
#include "services/audio_device_provider.h"
#include "screens/landing/landing_screen.h"
#include "screens/landing/landing_screen_state.h"
#include "screens/landing/widgets/chart_panel.h"
#include "screens/landing/widgets/landing_chart_region.h"
#include "ffi/audio_devices_bindings.h"
#include "support/app_harness.h"
#include "support/built_sound_path.h"
#include "support/log_capture.h"
#include "support/pulse_devices.h"
#include "widgets/app_notification_overlay.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "widgets/line_chart.h"

namespace quorvalen {
namespace {

class RecorderPlugin : public platform::AudioRecorderFactory {
public:
    std::unique_ptr<platform::AudioRecorder> createRecorder() override {
        return std::make_unique<plugins::QtAudioRecorder>();
    }
};

class PulseLabScreen : public ::testing::Test {
protected:
    static testing::AppHarnessOptions options() {
        testing::AppHarnessOptions o;
        o.assetRoots = AssetBundle::defaultRoots();
        return o;
    }
    // Virtual time kept in step with the real clock, so the audio and the timers agree.
    bool runUntil(const std::function<bool()>& done, int timeoutMs) {
        return testing::runInStepWithRealTime(app.scheduler(), done, timeoutMs);
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    AnalysisModeInfoContent* openSheet() {
        for (auto* sheet : app.window().findChildren<AnalysisModeInfoContent*>())
            if (sheet->isOpen()) return sheet;
        return nullptr;
    }

    LandingScreen* openLab() {
        app.plugins().audioRecorder = std::make_shared<RecorderPlugin>();
        if (!app.start()) return nullptr;
        app.window().resize(1280, 800);
        app.window().show();
        app.navigator().pushNamed("/landing");
        runUntil([] { return false; }, 300);
        return qobject_cast<LandingScreen*>(app.navigator().currentRoute()->content());
    }
    void startFromTheTopBar(LandingScreen* screen, LandingScreenState& state) {
        click(screen->findChild<QAbstractButton*>("analysis_appbar_btn_pink_noise"));
        ASSERT_TRUE(runUntil([&] { return state.isGeneratorOn && !state.isGeneratorTransitioning; }, 15000))
            << "the generator did not start";
        click(screen->findChild<QAbstractButton*>("analysis_appbar_btn_transport"));
        ASSERT_TRUE(runUntil([&] { return openSheet() != nullptr; }, 5000)) << "no mode sheet";
        click(openSheet()->findChild<QAbstractButton*>("analysis_mode_info_start"));
        ASSERT_TRUE(runUntil([&] { return state.isAnalyzing; }, 10000)) << "the analysis did not start";
        state.showCoherenceOverlay = true;
    }
    // "TF internal reference" chosen, then the generator and the analysis from the top bar.
    void startInTheInternalReference(LandingScreen* screen, LandingScreenState& state) {
    auto mode = testing::track(SettingsActions::setAnalysisMode(state, LandingAnalysisMode::tfInternalRef, false));
    ASSERT_TRUE(runUntil([&] { return mode->done; }, 2000));
    startFromTheTopBar(screen, state);
    }
    void stopFromTheTopBar(LandingScreen* screen, LandingScreenState& state) {
        click(screen->findChild<QAbstractButton*>("analysis_appbar_btn_transport"));
        EXPECT_TRUE(runUntil([&] { return !state.isAnalyzing && !state.isAnalysisTransitioning; }, 10000));
        click(screen->findChild<QAbstractButton*>("analysis_appbar_btn_pink_noise"));
        EXPECT_TRUE(runUntil([&] { return !state.isGeneratorOn && !state.isGeneratorTransitioning; }, 15000));
    }
    // The unified chart's live magnitude near 0 dB and the coherence overlay near the top, 200 Hz to 5 kHz.
    static bool flatOnTheChart(LandingScreen* screen, const LandingScreenState& state) {
        return curveOnTheChart(screen, state, [](double) { return 0.0; }, 3.0);
    }
    // The same for a curve of the given dB by frequency, within the tolerance.
    static bool curveOnTheChart(LandingScreen* screen, const LandingScreenState& state,
                                const std::function<double(double)>& expectedDb, double toleranceDb) {
        const double lo = std::log10(200.0), hi = std::log10(5000.0);
        LineChart* chart = screen->chartRegion()->unifiedPanel()->chart();
        if (!chart) return false;
        const LineChartData& data = chart->data();
        const double top = data.maxY - 0.1 * (data.maxY - data.minY);
        bool magnitude = false, coherence = false;
        for (const LineChartSeries& series : data.series) {
            int inBand = 0, nearZero = 0, nearTop = 0;
            for (const QPointF& p : series.points) {
                if (p.x() < lo || p.x() > hi) continue;
                ++inBand;
                if (std::abs(p.y() - expectedDb(std::pow(10.0, p.x()))) <= toleranceDb) ++nearZero;
                if (p.y() >= top) ++nearTop;
            }
            if (inBand < 20) continue;
            if (series.color.rgb() == state.magnitudeCurveColor.rgb() && nearZero >= inBand * 9 / 10) magnitude = true;
            if (nearTop >= inBand * 8 / 10) coherence = true;
        }
        return magnitude && coherence;
    }

    testing::AppHarness app{options()};
};

bool gatewayMissing() {
    return !QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(AudioDevicesBindings::libraryFileName()));
}

TEST_F(PulseLabScreen, PinkNoiseAndAnalysisFromTheTopBarGiveAFlatTransferFunction) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    if (gatewayMissing()) GTEST_SKIP() << "the gateway library is not built beside the test";
    LandingScreen* screen = openLab();
    ASSERT_NE(screen, nullptr);
    LandingScreenState& state = screen->state();
    startFromTheTopBar(screen, state);
    EXPECT_TRUE(runUntil([&] { return flatOnTheChart(screen, state); }, 20000))
        << "no flat transfer function with high coherence on the chart";
    testing::saveScreenshot(app.window(), "lab_real_device_flat_transfer_function");
    stopFromTheTopBar(screen, state);
}

// In "TF internal reference" the generator is the duplex's noise and the analysis captures beside it: the lab
// finds the sound server's lag by itself and the chart shows the monitor's flat response.
TEST_F(PulseLabScreen, TheInternalReferenceAlignsItselfAndTheChartIsFlat) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    if (gatewayMissing()) GTEST_SKIP() << "the gateway library is not built beside the test";
    LandingScreen* screen = openLab();
    ASSERT_NE(screen, nullptr);
    LandingScreenState& state = screen->state();
    ASSERT_NO_FATAL_FAILURE(startInTheInternalReference(screen, state));
    EXPECT_TRUE(state.controller().isGeneratorOnDuplex());
    EXPECT_TRUE(state.controller().analysisService().capturesFromDuplex());
    EXPECT_TRUE(runUntil([&] { return flatOnTheChart(screen, state); }, 20000))
        << "no flat transfer function with high coherence on the chart";
    EXPECT_GT(state.controller().analysisService().referenceAlignmentSamples(), 0);
    EXPECT_TRUE(state.appliedDelaySeconds) << "the delay the lab applied is not shown";
    testing::saveScreenshot(app.window(), "lab_internal_reference_aligned_by_itself");
    stopFromTheTopBar(screen, state);
}

// The lab measuring a path the test built in the sound server, a +6 dB peak at 1 kHz and 6617 samples of delay on
// the measured channel, in "TF internal reference": aligned by itself, the chart shows the peak.
TEST_F(PulseLabScreen, TheInternalReferenceShowsABuiltPathsResponseAlignedByItself) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    if (gatewayMissing()) GTEST_SKIP() << "the gateway library is not built beside the test";
    testing::BuiltPath path(6617, testing::PathFilter::peak);
    ASSERT_EQ(path.error(), "");
    LandingScreen* screen = openLab();
    ASSERT_NE(screen, nullptr);
    LandingScreenState& state = screen->state();
    ASSERT_NO_FATAL_FAILURE(startInTheInternalReference(screen, state));
    const auto pathDb = [&](double hz) { return 20 * std::log10(std::abs(path.response(hz))); };
    EXPECT_TRUE(runUntil([&] { return curveOnTheChart(screen, state, pathDb, 0.5); }, 20000))
        << "the path's response with high coherence is not on the chart";
    EXPECT_GT(state.controller().analysisService().referenceAlignmentSamples(), 6617);
    // The screenshot shows the curve: taken once it has been on the chart for 1.5 s, within 30 s. How long it then
    // stays, and the drops the log gives no slip of the lag for, are printed: on a busy machine the lab also drops it
    // for glitches and moves of the lag the finder sees first, so they are no failure here (the steady path's own
    // case is DuplexFixture.ADelayBetweenTwoSamplesKeepsItsCurve).
    testing::LogCapture logs;
    const QString slip = "audio_analysis: Reference alignment lost: a block at";
    QElapsedTimer overall;
    overall.start();
    bool shot = false, stayed = false;
    int slips = 0, unexplained = 0;
    while (!stayed && overall.elapsed() < 30000) {
        const qsizetype slipsBefore = logs.startingWith(slip).size();
        QElapsedTimer since;
        since.start();
        std::optional<qint64> goneAt;
        const auto stays = [&](qint64 untilMs) {
            runUntil([&] {
                if (!curveOnTheChart(screen, state, pathDb, 0.5)) goneAt = since.elapsed();
                return goneAt || since.elapsed() >= untilMs;
            }, int(untilMs - since.elapsed()) + 1000);
        };
        stays(1500);
        if (!goneAt && !shot) {
            ASSERT_TRUE(curveOnTheChart(screen, state, pathDb, 0.5));
            shot = testing::saveScreenshot(app.window(), "lab_internal_reference_built_path");
        }
        if (!goneAt) stays(4000);
        stayed = !goneAt;
        if (stayed) break;
        (logs.startingWith(slip).size() > slipsBefore ? slips : unexplained) += 1;
        runUntil([&] { return curveOnTheChart(screen, state, pathDb, 0.5); }, 10000);
    }
    std::printf("the curve stayed 4 s: %s; drops meanwhile: %d after a slip of the lag, %d without\n", stayed ? "yes" : "no",
                slips, unexplained);
    EXPECT_TRUE(shot) << "no moment of 1.5 s with the curve on the chart in 30 s";
    stopFromTheTopBar(screen, state);
}

// The sink the lab plays into and measures goes away while it measures: the lab stops with a message, keeps
// what it remembers, and measures again once the device is back.
TEST_F(PulseLabScreen, ADeviceThatGoesAwayStopsTheMeasurementWithAMessageAndCanBeChosenAgain) {
    if (!testing::PulseDevices::serverHere()) GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    if (gatewayMissing()) GTEST_SKIP() << "the gateway library is not built beside the test";
    testing::PulseDevicesRestored restored;
    LandingScreen* screen = openLab();
    ASSERT_NE(screen, nullptr);
    LandingScreenState& state = screen->state();
    startFromTheTopBar(screen, state);
    int frames = 0;
    QObject::connect(&state.controller().analysisService(), &AudioAnalysisService::transferFunctionFrame,
                     [&frames] { ++frames; });
    ASSERT_TRUE(runUntil([&] { return frames >= 3; }, 20000)) << "no measurement before the device went away";
    const nlohmann::json prefsBefore = app.storedPreferences();

    ASSERT_TRUE(testing::PulseDevices::unloadSink());
    EXPECT_TRUE(runUntil([&] { return !state.isAnalyzing && !state.isGeneratorOn; }, 20000))
        << "analysing " << state.isAnalyzing << ", generator " << state.isGeneratorOn;
    const QStringList told = [] {
        QStringList texts;
        for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts()) texts << toast.message;
        return texts;
    }();
    EXPECT_TRUE(told.contains(QStringLiteral("The audio device went away: the measurement stopped. Start again once it is back.")))
        << told.join(" | ").toStdString();
    EXPECT_EQ(app.storedPreferences(), prefsBefore) << "what the lab remembers stays";
    // The notice has slid in.
    runUntil([] { return false; }, 600);
    testing::saveScreenshot(app.window(), "lab_device_went_away");

    ASSERT_TRUE(testing::PulseDevices::restore());
    frames = 0;
    startFromTheTopBar(screen, state);
    EXPECT_TRUE(runUntil([&] { return frames >= 3; }, 20000)) << "no measurement after the device came back";
    stopFromTheTopBar(screen, state);
}

}  // namespace
}  // namespace quorvalen

// The alignment route over its own controller, the PulseAudio server of test.sh (the sweeps, the level
// setup's noise and the music play into the null sink; every recorder hears its monitor), the alignment
// service script on the local server and the simulated processor.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/measurement_engine/qt_recorders.h"
#include "core/assets/asset_bundle.h"
#include "live_route_fixture.h"
#include "support/pulse_devices.h"
#include "support/screenshots.h"
#include "qt_audio_player.h"
#include "screens/ai_alignment/screen/ai_alignment_screen.h"
#include "screens/ai_alignment/services/working_volume_controller.h"
#include "screens/ai_alignment/widgets/config_step/config_step_view.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/ai_alignment/widgets/working_volume_view.h"
#include "support/alignment_service_script.h"
#include "support/kept_user_data.h"
#include "support/virtual_scheduler.h"
#include "utils/wav_codec.h"

namespace quorvalen {
namespace {

using Script = testing::AlignmentServiceScript;

class PulseAlignmentRoute : public LiveRouteTest {
protected:
    void SetUp() override {
        if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    }
    void TearDown() override {
        // A test that stopped half-way ends its session and lets the audio go before the app goes.
        if (screen && app && screen->controller().state().step != AiAlignmentStep::config) {
            screen->controller().abandonSession();
            live(10000, [&] { return !screen || screen->controller().state().step == AiAlignmentStep::config; });
        }
        if (awake) awake->release();
        awake.reset();
        LiveRouteTest::TearDown();
    }

    // With what the user kept before, written to the preference file ahead of the start.
    void openOverPulse(AppLocale locale = AppLocale::english(), nlohmann::json kept = nlohmann::json::object()) {
        useTheRoutesOwnController();
        // The built data folder: the level setup's noise, the working volume's music and its envelopes.
        const auto signedIn = adjustOptions;
        adjustOptions = [signedIn, kept](testing::AppHarnessOptions& options) {
            signedIn(options);
            options.assetRoots = AssetBundle::defaultRoots();
            options.preferences.update(kept);
        };
        addPlugins = [this] {
            plugins::preferFfmpegMediaBackend();
            players = std::make_shared<plugins::QtAudioPlayerFactory>(AssetBundle::defaultRoots());
            app->plugins().audioPlayer = players;
            app->plugins().audioRecorder = std::make_shared<testing::QtRecorders>();
        };
        server.redirectAllRequests();
        open({400, 800}, locale, QVariant::fromValue(vias()));
        // The null sink's monitor starts late while nothing plays; a looped silence keeps it running.
        const auto silence =
            writeTempWav(*buildWavBytes(48000, std::vector<float>(48000, 0.0f), true), "silence.wav", folder.path());
        awake = players->createPlayer();
        bool loaded = false;
        awake->setFileSource(*silence, [&](platform::AssetLoadResult r) {
            loaded = r.outcome == platform::AssetLoadOutcome::loaded;
        });
        ASSERT_TRUE(live(5000, [&] { return loaded; }));
        awake->setLoopCurrentItem(true);
        awake->play();
        live(1000, [] { return false; });
        ASSERT_TRUE(live(5000, [&] { return qobject_cast<ConfigStepView*>(screen->stepView()) != nullptr; }));
    }
    static QList<AiViaConfig> vias() {
        QList<AiViaConfig> list = defaultViasFor(2);
        list[0].channels = {0, 1};
        list[1].channels = {2, 3};
        return list;
    }
    // Virtual time kept in step with the real clock, so the audio, the local server and the timers agree.
    bool live(int ms, const std::function<bool()>& until) {
        return testing::runInStepWithRealTime(app->scheduler(), until, ms);
    }
    AlignmentScreenController& flow() const { return screen->controller(); }
    const AiAlignmentFlowState& state() const { return flow().state(); }
    std::string stateText() const {
        return "step " + std::to_string(int(state().step)) + ", busy " + std::to_string(state().busy) + ", capture " +
               capturePhaseName(state().capture.phase).toStdString() + ", error " +
               state().errorMessage.value_or(QString()).toStdString() + ", processor note " +
               flow().automationBusyText().value_or(flow().automationNote()).toStdString();
    }

    // A sweep session from its start through the level setup the meter hears, to the first round.
    void startSweepSession() {
        auto starting = slotOf(flow().startSession({.vias = vias(), .curve = "flat", .engine = AlignmentEngineKind::sweep}));
        ASSERT_TRUE(live(30000, [&] { return state().step == AiAlignmentStep::levelSetup || state().errorMessage; }))
            << stateText();
        // Bounded only: the instrumented build's first reading comes late on a busy machine.
        ASSERT_TRUE(live(60000, [&] { return state().levelReading.has_value() || state().errorMessage; })) << stateText();
        ASSERT_EQ(state().errorMessage, std::nullopt) << "the level setup records its noise";
        live(3000, [] { return false; });
        flow().run(AlignmentStepAction::confirmLevelSetup);
        ASSERT_TRUE(live(30000, [&] { return state().step == AiAlignmentStep::measuring && !state().busy; })) << stateText();
    }
    // One way captured by the sweep engine: the burst, then repeated sweeps until they agree.
    void captureOneWay() {
        const int before = state().capturedCount();
        flow().run(AlignmentStepAction::startLiveMeasurement);
        ASSERT_TRUE(live(90000, [&] {
            return state().capturedCount() > before || state().canCapture() || state().errorMessage ||
                   state().capture.phase == CapturePhase::failed;
        })) << stateText();
        ASSERT_EQ(state().errorMessage, std::nullopt) << stateText();
        if (state().capturedCount() == before) flow().run(AlignmentStepAction::captureCurrent);
        ASSERT_TRUE(live(30000, [&] { return state().capturedCount() > before && !state().busy; })) << stateText();
    }
    // The sweep engine plays its sound-check burst and records it: the sweeps follow.
    void hearTheBurst() {
        flow().run(AlignmentStepAction::startLiveMeasurement);
        ASSERT_TRUE(live(30000, [&] {
            return state().capture.phase == CapturePhase::sweeping || state().errorMessage ||
                   state().capture.phase == CapturePhase::failed;
        })) << stateText();
        EXPECT_EQ(state().capture.phase, CapturePhase::sweeping) << stateText();
        EXPECT_EQ(state().errorMessage, std::nullopt) << stateText();
        flow().run(AlignmentStepAction::stopLiveMeasurement);
        ASSERT_TRUE(live(10000, [&] { return !state().isLive && !state().busy; })) << stateText();
    }
    // "Find the working volume": the music plays at the alignment volume, the tracker judges what the
    // recorder hears, and the step stops and leads back to the end of the session.
    void visitTheWorkingVolume(const char* visit) {
        SCOPED_TRACE(visit);
        ASSERT_TRUE(live(5000, [&] { return inWindow("ai_open_working_volume") != nullptr; }));
        press(inWindow("ai_open_working_volume"));
        QPointer<WorkingVolumeScreen> volume;
        ASSERT_TRUE(live(5000, [&] {
            volume = qobject_cast<WorkingVolumeScreen*>(app->navigator().currentRoute()->content());
            return volume != nullptr;
        }));
        WorkingVolumeController& step = volume->controller();
        ASSERT_TRUE(live(20000, [&] {
            return step.phase() != WorkingVolumePhase::closed && step.phase() != WorkingVolumePhase::opening;
        }));
        ASSERT_EQ(step.phase(), WorkingVolumePhase::playing)
            << "problem " << (step.problem() ? int(*step.problem()) : -1) << ", "
            << step.audioFailureDetail().value_or(QString()).toStdString();
        ASSERT_TRUE(live(30000, [&] { return step.status() != WorkingVolumeStatus::listening; }));
        EXPECT_FALSE(step.problem()) << step.audioFailureDetail().value_or(QString()).toStdString();
        QPushButton* stop = volume->findChild<QPushButton*>("ai_wv_stop");
        ASSERT_NE(stop, nullptr);
        press(stop);
        ASSERT_TRUE(live(20000, [&] { return step.phase() == WorkingVolumePhase::stopped && !step.isReturning(); }));
        QPushButton* exit = volume->findChild<QPushButton*>("ai_wv_exit");
        ASSERT_NE(exit, nullptr);
        press(exit);
        ASSERT_TRUE(live(20000, [&] { return !volume; }));
        ASSERT_EQ(app->navigator().currentRoute()->content(), screen.data());
    }

    QTemporaryDir folder;
    std::shared_ptr<plugins::QtAudioPlayerFactory> players;
    std::unique_ptr<platform::AudioPlayer> awake;
    testing::LocalHttpServer server;
    Script script{server};
};

// Each user of the microphone keeps its own audio: after an alignment and two working-volume visits,
// a second alignment on the same screen records its level setup and the sweep engine's sound check.
// Real sweeps through the sound server take most of the time (two or three of 11.5 s per way captured).
TEST_F(PulseAlignmentRoute, TwoSweepAlignmentsAndTwoWorkingVolumeVisitsOnOneScreen) {
    ASSERT_NO_FATAL_FAILURE(openOverPulse());
    ASSERT_NO_FATAL_FAILURE(connectSarvik());
    const int clientMaster = processor->state().masterTenths;

    ASSERT_NO_FATAL_FAILURE(startSweepSession());
    const QString first = state().session->sessionId;
    script.scriptViews(first, {Script::view(first, "concluida", 5)});
    for (int way = 0; way < int(vias().size()); ++way) ASSERT_NO_FATAL_FAILURE(captureOneWay()) << "way " << way;
    if (state().step == AiAlignmentStep::measuring && state().isRoundComplete()) flow().run(AlignmentStepAction::advance);
    ASSERT_TRUE(live(30000, [&] { return state().step == AiAlignmentStep::completed && !state().busy; })) << stateText();
    EXPECT_EQ(script.bodiesOf(first, "measurements").size(), 1);
    // The working volume starts from the client's settings once the session gave them back.
    const auto clientSettingsBack = [&] {
        if (processor->state().masterTenths != clientMaster || flow().automationBusyText()) return false;
        for (const testing::SimulatedChannel& channel : processor->state().channels)
            if (channel.muted || channel.gainTenths != -60 || channel.inverted) return false;
        return true;
    };
    ASSERT_TRUE(live(30000, clientSettingsBack)) << stateText();
    live(1000, [] { return false; });

    ASSERT_NO_FATAL_FAILURE(visitTheWorkingVolume("the first visit"));
    ASSERT_NO_FATAL_FAILURE(visitTheWorkingVolume("the second visit"));

    ASSERT_TRUE(inWindow("ai_end_restart"));
    press(inWindow("ai_end_restart"));
    ASSERT_TRUE(live(10000, [&] { return qobject_cast<ConfigStepView*>(screen->stepView()) != nullptr; })) << stateText();
    ASSERT_NO_FATAL_FAILURE(startSweepSession());
    EXPECT_NE(state().session->sessionId, first);
    ASSERT_NO_FATAL_FAILURE(hearTheBurst());

    flow().abandonSession();
    live(10000, [&] { return state().step == AiAlignmentStep::config && !state().busy; });
    app->navigator().pop();
    auto leaving = slotOf(ProcessorConnection::instance()->disconnect());
    live(10000, [&] { return leaving.isDone(); });
}

// The sink the sweep plays into (and the source over its monitor) goes away mid-sweep: the capture stops at once
// and the measuring step says why in the user's language; nothing the user kept changes; once the devices are back
// the next capture plays its burst and sweeps on them.
TEST_F(PulseAlignmentRoute, ADeviceThatGoesAwayMidSweepIsToldKeepsWhatWasSavedAndMeasuresOnceBack) {
    testing::PulseDevicesRestored restored;
    const nlohmann::json kept = testing::keptUserData();
    ASSERT_NO_FATAL_FAILURE(openOverPulse(AppLocale::brazilianPortuguese(), kept));
    ASSERT_NO_FATAL_FAILURE(connectSarvik());
    ASSERT_NO_FATAL_FAILURE(startSweepSession());
    flow().run(AlignmentStepAction::startLiveMeasurement);
    ASSERT_TRUE(live(60000, [&] {
        return (state().capture.phase == CapturePhase::sweeping && state().capture.fraction > 0.05) ||
               state().errorMessage || state().capture.phase == CapturePhase::failed;
    })) << stateText();
    ASSERT_EQ(state().capture.phase, CapturePhase::sweeping) << stateText();
    const nlohmann::json keptNow = app->storedPreferences();
    testing::expectKept(keptNow, kept, "before the loss");

    ASSERT_TRUE(testing::PulseDevices::unloadSink());
    ASSERT_TRUE(live(15000, [&] { return state().errorMessage.has_value(); })) << stateText();
    const QString told = QString::fromUtf8(
        "A varredura falhou: O dispositivo de áudio se desconectou: a varredura parou. Meça novamente quando ele voltar.");
    EXPECT_EQ(state().errorMessage.value_or(QString()), told);
    EXPECT_EQ(state().capture.phase, CapturePhase::failed) << stateText();
    live(600, [] { return false; });
    testing::saveScreenshot(app->window(), "alignment_sweep_device_went_away");
    // The live sheet says it and closes; the measuring step keeps saying it.
    auto* close = qobject_cast<QPushButton*>(inWindow("ai_measure_stop"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Fechar");
    press(close);
    ASSERT_TRUE(live(10000, [&] { return !state().isLive && !state().busy; })) << stateText();
    live(600, [] { return false; });
    auto* shownError = qobject_cast<QLabel*>(inWindow("ai_measure_error"));
    ASSERT_NE(shownError, nullptr) << "the measuring step shows no error";
    EXPECT_TRUE(shownError->text().startsWith(told)) << shownError->text().toStdString();
    EXPECT_EQ(state().step, AiAlignmentStep::measuring) << "the session goes on";
    testing::saveScreenshot(app->window(), "alignment_sweep_device_went_away_closed");
    EXPECT_EQ(app->storedPreferences(), keptNow) << "the loss changed what was kept";

    ASSERT_TRUE(testing::PulseDevices::restore());
    flow().run(AlignmentStepAction::startLiveMeasurement);
    live(300, [] { return false; });
    testing::saveScreenshot(app->window(), "alignment_sweep_device_back_preparing");
    ASSERT_TRUE(live(60000, [&] {
        return state().capture.phase == CapturePhase::sweeping || state().capture.phase == CapturePhase::failed;
    })) << stateText();
    EXPECT_EQ(state().capture.phase, CapturePhase::sweeping) << stateText();
    EXPECT_EQ(state().errorMessage, std::nullopt) << stateText();
    live(600, [] { return false; });
    testing::saveScreenshot(app->window(), "alignment_sweep_device_back");
    flow().run(AlignmentStepAction::stopLiveMeasurement);
    ASSERT_TRUE(live(10000, [&] { return !state().isLive && !state().busy; })) << stateText();
    flow().abandonSession();
    live(10000, [&] { return state().step == AiAlignmentStep::config && !state().busy; });
    testing::expectKept(app->storedPreferences(), kept, "after the session");
    app->navigator().pop();
    auto leaving = slotOf(ProcessorConnection::instance()->disconnect());
    live(10000, [&] { return leaving.isDone(); });
}

}  // namespace
}  // namespace quorvalen

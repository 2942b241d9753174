#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <numbers>

#include "app/alignment_automation/automation_fixture.h"
#include "core/storage/preference_store.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"
#include "screens/ai_alignment/services/demo_audio_engine.h"
#include "support/fake_audio_loop.h"
#include "support/alignment_service_script.h"
#include "support/local_http_server.h"

namespace quorvalen::testing {

// An interface-kind engine the test plays frames and levels through; it counts its starts and stops.
class PlayedInterfaceEngine final : public DelayReadingEngine {
public:
    int starts = 0;
    int stops = 0;
    int heldBackSamples = -1;
    bool looksInternal = false;
    std::optional<QString> startFailure;

    void play(const AlignmentTfFrame& frame) { emitFrame(frame); }
    void playLevel(const AlignmentLevelFrame& level) { emitLevel(level); }

    QCoro::Task<void> initialize(AudioDeviceProvider*) override { co_return; }
    QCoro::Task<void> startMeasurement(const CaptureSignal&) override {
        starts += 1;
        if (startFailure) throw std::runtime_error(startFailure->toStdString());
        co_return;
    }
    // While set, a stop ends only once the test completes it.
    std::optional<AsyncSlot<Nothing>> heldStop;
    QCoro::Task<void> stopMeasurement() override {
        stops += 1;
        if (heldStop) {
            const AsyncSlot<Nothing> gate = *heldStop;
            co_await gate.settled();
        }
    }
    int sampleRate() const override { return 48000; }
    QString referenceSource() const override { return "loopback"; }
    bool inputLooksInternal() const override { return looksInternal; }
    QCoro::Task<void> dispose() override {
        closeStreams();
        co_return;
    }
    // Each restart of the delay estimation is answered with seven estimates of this delay.
    std::optional<double> playedDelaySeconds;
    int delayEstimateEpoch() const override { return sequence_; }
    bool isDelayEstimationEnabled() const override { return estimating_; }
    void setDelayEstimationEnabled(bool enabled) override { estimating_ = enabled; }
    void restartDelayEstimation() override {
        if (!playedDelaySeconds) return;
        QTimer::singleShot(0, this, [this] {
            for (int i = 0; i < 7; ++i) emitDelayEstimate({playedDelaySeconds, ++sequence_});
        });
    }
    std::optional<double> referenceDelaySeconds() const override { return std::nullopt; }
    void holdReferenceBack(int samples) override { heldBackSamples = samples; }

private:
    int sequence_ = 0;
    bool estimating_ = false;
};

// A sweep-kind engine that publishes the stages the test plays.
class PlayedStagedEngine final : public StagedEngine {
public:
    int starts = 0;

    void play(const AlignmentTfFrame& frame) { emitFrame(frame); }
    void playLevel(const AlignmentLevelFrame& level) { emitLevel(level); }
    void playStage(const CaptureProgress& stage) { emitStage(stage); }

    QCoro::Task<void> initialize(AudioDeviceProvider*) override { co_return; }
    QCoro::Task<void> startMeasurement(const CaptureSignal&) override {
        starts += 1;
        co_return;
    }
    QCoro::Task<void> stopMeasurement() override { co_return; }
    int sampleRate() const override { return 48000; }
    QString referenceSource() const override { return {}; }
    bool inputLooksInternal() const override { return false; }
    QCoro::Task<void> dispose() override {
        closeStreams();
        co_return;
    }
};

// A level meter whose readings the test plays.
class PlayedLevelMeter final : public AlignmentLevelMeter {
public:
    int starts = 0;
    int stops = 0;
    bool running = false;

    void play(double levelDbfs, bool clipped = false) { emitReading({levelDbfs, std::nullopt, clipped}); }

    QCoro::Task<void> start() override {
        starts += 1;
        running = true;
        co_return;
    }
    QCoro::Task<void> stop() override {
        stops += 1;
        running = false;
        co_return;
    }
    MicSelection mic() const override { return {}; }
    std::optional<double> noiseFloorDbfs() const override { return -80.0; }
    QCoro::Task<void> dispose() override {
        closeReadings();
        co_return;
    }
};

// The controller over played engines and meters, the automation of a processor connected to the
// simulated one, and the alignment-service script.
class MeasurementFixture : public AutomationFixture {
protected:
    void SetUp() override {
        AutomationFixture::SetUp();
        server.redirectAllRequests();
        connectTo(playing(ProcessorProfile::lumetra()));
        build();
    }
    void TearDown() override {
        alignment.reset();
        AutomationFixture::TearDown();
    }

    void build() {
        alignment.reset();
        auto interface = std::make_unique<PlayedInterfaceEngine>();
        auto sweep = std::make_unique<PlayedStagedEngine>();
        std::unique_ptr<AlignmentAudioEngine> demo;
        if (realDemoEngine) {
            auto real = std::make_unique<DemoAudioEngine>(clock, audioLoop.players(), folder.path());
            demoEngine = nullptr;
            shownDemoEngine = real.get();
            demo = std::move(real);
        } else {
            auto played = std::make_unique<PlayedStagedEngine>();
            demoEngine = played.get();
            shownDemoEngine = nullptr;
            demo = std::move(played);
        }
        auto sweepLevels = std::make_unique<PlayedLevelMeter>();
        auto interfaceLevels = std::make_unique<PlayedLevelMeter>();
        interfaceEngine = interface.get();
        sweepEngine = sweep.get();
        sweepMeter = sweepLevels.get();
        interfaceMeter = interfaceLevels.get();
        AiAlignmentController::Components components{
            .demoEngine = std::move(demo),
            .sweepEngine = std::move(sweep),
            .interfaceEngine = std::move(interface),
            .levelSetupEngine = std::move(sweepLevels),
            .interfaceLevelMeter = std::move(interfaceLevels),
            .idTokenSource = [](bool) -> QCoro::Task<std::optional<QString>> { co_return QString("tok"); },
        };
        alignment = std::make_unique<AiAlignmentController>(
            std::move(components),
            AiAlignmentController::Services{.scheduler = clock,
                                            .preferences = store,
                                            .defaultBaseUrl = "https://alignment.test",
                                            .loadContext = []() -> QCoro::Task<SessionContext> { co_return {}; }});
        alignment->setAutomation(automation);
    }

    // Pumps the local server and moves the virtual clock on in steps of 1 ms, so that the server's answers
    // come long before a request's time-out even on a loaded machine, until the slot is filled.
    bool drive(AsyncSlot<Nothing> slot) {
        return driveUntil([&] { return slot.isDone(); });
    }
    bool driveUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 100000 && !condition(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            clock.advance(Millis(1));
        }
        return condition();
    }
    // Lets pending work run without moving the clock far.
    void settle() {
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            clock.advance(Millis(1));
        }
    }

    // Opens a session at the service with the ways; its first round opens. A sent round is answered
    // with a question, so the round's captures stay to be read.
    void open(AlignmentEngineKind engine, QList<AiViaConfig> vias, bool demo = false) {
        ASSERT_TRUE(drive(slotOf(alignment->startSession({.engine = engine, .vias = std::move(vias), .demo = demo}))));
        ASSERT_TRUE(alignment->state().session) << alignment->state().errorMessage.value_or("").toStdString();
        const QString id = alignment->state().session->sessionId;
        script.scriptViews(id, {AlignmentServiceScript::view(
                                   id, "aguardando_aprovacao", 1,
                                   AlignmentServiceScript::interrupt("i-round", "approval", 1))});
    }
    // The label-mismatch flag of every round the service received.
    std::vector<bool> submissions() const {
        std::vector<bool> flags;
        if (!alignment->state().session) return flags;
        for (const nlohmann::json& body : script.bodiesOf(alignment->state().session->sessionId, "measurements"))
            flags.push_back(body.value("allowLabelMismatch", false));
        return flags;
    }
    // The level setup of the session's first round started its meter.
    void openAtLevelSetup(AlignmentEngineKind engine, QList<AiViaConfig> vias) {
        open(engine, std::move(vias));
        PlayedLevelMeter* meter = engine == AlignmentEngineKind::sweep ? sweepMeter : interfaceMeter;
        ASSERT_TRUE(driveUntil([&] { return meter->running; }));
        ASSERT_EQ(alignment->state().step, AiAlignmentStep::levelSetup);
    }
    double masterDb() const { return processor.state().masterTenths / 10.0; }
    // A round of the purpose past the level setup, in step measuring.
    void openMeasuring(AlignmentEngineKind engine, QList<AiViaConfig> vias, const QString& purpose = "set_a") {
        openAtLevelSetup(engine, std::move(vias));
        ASSERT_TRUE(drive(slotOf(alignment->skipLevelSetup())));
        if (purpose != alignment->state().measurementPurpose) alignment->beginMeasurement(purpose);
        ASSERT_EQ(alignment->state().step, AiAlignmentStep::measuring);
    }
    void goLive() {
        ASSERT_TRUE(drive(alignment->startLiveMeasurement()));
        ASSERT_TRUE(alignment->state().isLive) << alignment->state().errorMessage.value_or("").toStdString();
    }
    // A sweep start whose repeatable curve is captured automatically, then held.
    void captureRepeatableSweep() {
        goLive();
        sweepEngine->play(frameWith(0.9));
        sweepEngine->playLevel(loudLevel());
        sweepEngine->playStage(curveReady(1.0));
        settle();
    }
    static CaptureProgress curveReady(double ruler) {
        CaptureProgress stage = CaptureProgress::plain(CapturePhase::curveReady);
        stage.repeatRulerDb = ruler;
        return stage;
    }

    static QList<AiViaConfig> ways(int count) {
        static const char* ids[] = {"grave", "medio", "agudo", "super"};
        static const char* classes[] = {"cone-15-seca", "cone-10-seca", "driver-2-titanio", "tweeter-super_tweeter"};
        QList<AiViaConfig> list;
        for (int i = 0; i < count; ++i) list.append({ids[i], ids[i], ViaTransducer{classes[i], 1}, {i}});
        return list;
    }

    // A capturable frame on three bands with the given coherence, without spectra.
    static AlignmentTfFrame frameWith(double coherence, double magnitudeDb = -10.0) {
        AlignmentTfFrame frame;
        frame.frequenciesHz = {100.0, 1000.0, 10000.0};
        frame.magnitudeDb = {magnitudeDb, magnitudeDb, magnitudeDb};
        frame.phaseDeg = {0.0, 0.0, 0.0};
        frame.coherence = {coherence, coherence, coherence};
        frame.meanCoherence = coherence;
        frame.capturable = true;
        return frame;
    }
    // A level frame loud enough to capture, with the reference ready.
    static AlignmentLevelFrame loudLevel() {
        AlignmentLevelFrame level;
        level.measurementDbfs = -30.0;
        level.referenceDbfs = -20.0;
        level.referenceReady = true;
        return level;
    }

    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(folder.filePath("alignment.json"));
    LocalHttpServer server{&clock};
    AlignmentServiceScript script{server};
    std::unique_ptr<AiAlignmentController> alignment;
    PlayedInterfaceEngine* interfaceEngine = nullptr;
    PlayedStagedEngine* sweepEngine = nullptr;
    PlayedStagedEngine* demoEngine = nullptr;
    // With realDemoEngine set before build(), the demo engine is the app's own, playing into the fake audio loop.
    bool realDemoEngine = false;
    FakeAudioLoop audioLoop{clock};
    DemoAudioEngine* shownDemoEngine = nullptr;
    PlayedLevelMeter* sweepMeter = nullptr;
    PlayedLevelMeter* interfaceMeter = nullptr;
};

}  // namespace quorvalen::testing

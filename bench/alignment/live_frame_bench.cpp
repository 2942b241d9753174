// One live transfer-function frame of the interface engine through the alignment controller: the live
// sum, its reading at the frame's 1200 bands, the judges and the published state. Goal: 1 ms a frame.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>

#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"

using namespace quorvalen;

namespace {

constexpr int kBands = 1200;
constexpr int kBins = 4096;  // an FFT of 8192

// An engine without audio hardware: its coroutines finish as soon as they run, and a frame leaves
// it only when the benchmark calls play.
class BenchEngine final : public DelayReadingEngine {
public:
    void play(const AlignmentTfFrame& frame) { emitFrame(frame); }
    QCoro::Task<void> initialize(AudioDeviceProvider*) override { co_return; }
    QCoro::Task<void> startMeasurement(const CaptureSignal&) override { co_return; }
    QCoro::Task<void> stopMeasurement() override { co_return; }
    int sampleRate() const override { return 48000; }
    QString referenceSource() const override { return "loopback"; }
    bool inputLooksInternal() const override { return false; }
    QCoro::Task<void> dispose() override { co_return; }
    // The epoch stays 0, estimation stays off and no reference delay is reported, so the delay
    // state is the same for every frame.
    int delayEstimateEpoch() const override { return 0; }
    bool isDelayEstimationEnabled() const override { return false; }
    void setDelayEstimationEnabled(bool) override {}
    void restartDelayEstimation() override {}
    std::optional<double> referenceDelaySeconds() const override { return std::nullopt; }
    void holdReferenceBack(int) override {}
};

// A meter that measures nothing: it reports a default microphone selection and no noise floor.
class BenchMeter final : public AlignmentLevelMeter {
public:
    QCoro::Task<void> start() override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    MicSelection mic() const override { return {}; }
    std::optional<double> noiseFloorDbfs() const override { return std::nullopt; }
    QCoro::Task<void> dispose() override { co_return; }
};

AlignmentTfFrame liveFrame() {
    AlignmentTfFrame frame;
    for (int i = 0; i < kBands; ++i) {
        // Evenly spaced in log frequency: band 0 is 20 Hz and band 1199 is 20 * 1000 = 20000 Hz.
        frame.frequenciesHz.append(20.0 * std::pow(1000.0, double(i) / (kBands - 1)));
        frame.magnitudeDb.append(-3.0 * std::sin(0.01 * i));
        // Wraps the phase into -180 up to but not including 180. Band 1000 has 370 degrees, which
        // fmod brings to 10 and the shift to -170.
        frame.phaseDeg.append(std::fmod(0.37 * i, 360.0) - 180.0);
        frame.coherence.append(0.9);
    }
    frame.meanCoherence = 0.9;
    frame.capturable = true;
    FrameSpectra spectra;
    for (int k = 0; k < kBins; ++k) {
        // The phase of a delay of 300 samples in a transform of 2 * kBins = 8192: bin k turns by
        // -2 pi * k * 300 / 8192, about -0.23 radians per bin. At 48000 Hz that is 6.25 ms.
        const double angle = -2.0 * M_PI * k * 300 / (2.0 * kBins);
        // The reference is real and ripples between 0.9 and 1.1, so it never reaches zero and can
        // be divided by.
        spectra.referenceSpectrum.append(Complex(1.0 + 0.1 * std::cos(0.3 * k), 0.0));
        spectra.measurementSpectrum.append(Complex(0.5 * std::cos(angle), 0.5 * std::sin(angle)));
    }
    frame.spectra = spectra;
    return frame;
}

void BM_LiveFrameThroughSumReadAndJudges(benchmark::State& state) {
    int argc = 0;
    // Qt allows one application object per process, and the benchmark library may enter this
    // function several times while it settles the iteration count. The static keeps the object
    // across those calls.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, nullptr);
    (void)app;
    // Holds the preferences file and removes it when the function ends.
    QTemporaryDir folder;
    QtScheduler scheduler;
    auto engine = std::make_unique<BenchEngine>();
    // Taken before the engine is moved into the components, since the unique_ptr is empty
    // afterwards. It does not own the engine.
    BenchEngine* interface = engine.get();
    AiAlignmentController::Components components{
        .demoEngine = std::make_unique<BenchEngine>(),
        .sweepEngine = std::make_unique<BenchEngine>(),
        .interfaceEngine = std::move(engine),
        .levelSetupEngine = std::make_unique<BenchMeter>(),
        .interfaceLevelMeter = std::make_unique<BenchMeter>(),
        .idTokenSource = [](bool) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
    };
    auto preferences = std::make_shared<PreferenceStore>(folder.filePath("bench.json"));
    AiAlignmentController controller(
        std::move(components),
        {.scheduler = scheduler,
         .preferences = preferences,
         .defaultBaseUrl = "http://127.0.0.1:9",
         .loadContext = []() -> QCoro::Task<SessionContext> { co_return {}; }});
    // Puts the controller straight into the measuring step with one via and a purpose, instead of
    // walking through the earlier steps.
    controller.emitChanges({.step = AiAlignmentStep::measuring,
                            .vias = QList<AiViaConfig>{{"grave", "grave", std::nullopt, {0}}},
                            .measurementPurpose = QString("set_a")});
    // The start is a coroutine, so the event loop is turned by hand until it is done.
    const AsyncSlot<Nothing> starting = controller.startLiveMeasurement();
    while (!starting.isDone()) QCoreApplication::processEvents();
    // Without a live measurement the loop would time frames that the controller is not measuring,
    // so the run is reported as an error instead.
    if (!controller.state().isLive) {
        state.SkipWithError("the live measurement did not start");
        return;
    }
    // Built once, so filling the 1200 bands and 4096 bins is not part of the frame time.
    const AlignmentTfFrame frame = liveFrame();
    for (auto _ : state) {
        interface->play(frame);
        benchmark::DoNotOptimize(controller.state().latestFrame);
    }
    controller.dispose();
}

}  // namespace

BENCHMARK(BM_LiveFrameThroughSumReadAndJudges)->Unit(benchmark::kMicrosecond);

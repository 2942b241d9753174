// The measurement document of a round of five captures, built and written as text.

#include <benchmark/benchmark.h>

#include <cmath>

#include "screens/ai_alignment/models/measurement_payload.h"

using namespace quorvalen;

namespace {

constexpr int kBands = 1200;

ViaCapture bandCapture(const QString& id) {
    ViaCapture capture;
    capture.id = id;
    capture.role = id;
    AccumulatedEstimate estimate;
    for (int i = 0; i < kBands; ++i) {
        // Log-spaced from 20 Hz at i = 0 to 20000 Hz at i = 1199.
        const double hz = 20.0 * std::pow(1000.0, double(i) / (kBands - 1));
        capture.frequenciesHz.append(hz);
        capture.magnitudeDb.append(-3.0 * std::sin(0.01 * i));
        capture.phaseDeg.append(std::fmod(0.37 * i, 360.0) - 180.0);
        capture.coherence.append(0.9 + 0.05 * std::cos(0.02 * i));
        // One value per band, so the accumulated coherence is as long as the capture's own lists.
        estimate.coherence.append(0.95);
    }
    estimate.frameCount = 40;
    capture.accumulated = estimate;
    capture.appliedDelaySeconds = 0.001;
    capture.levelSetup = {-30.0, 2.0, -28.0, std::nullopt};
    return capture;
}

void BM_FiveSnapshotPayload(benchmark::State& state) {
    MeasurementSubmission submission;
    submission.purpose = "set_b";
    // Three way captures here and two in the probe below make the five, each with 1200 bands.
    submission.wayCaptures = {bandCapture("sub"), bandCapture("mid"), bandCapture("hf")};
    submission.probe = PolarityProbeCaptures{bandCapture("reference"), bandCapture("flipped"), {"mid"}};
    submission.sampleRate = 48000;
    submission.referenceSource = "inputRight";
    // Set once before the loop, so every iteration writes the same document.
    submission.createdAt = std::chrono::system_clock::now();
    // Both steps are timed together: building the document and turning it into text with dump.
    for (auto _ : state) benchmark::DoNotOptimize(buildSubmissionPayload(submission).dump());
}
BENCHMARK(BM_FiveSnapshotPayload)->Unit(benchmark::kMillisecond);

}  // namespace

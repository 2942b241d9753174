/*
 * Estimates the delay between a measurement and a reference recording by interchangeable methods
 * chosen by id. One passes decimated signals to estimateRelativeDelay; the other two build an
 * impulse response from overlapping frames and give it, or its envelope, to readPeak. They all
 * work on the newest samples and report too little audio or a weak peak inside the reading.
 * calculateDelayReadings runs the requested methods in turn, and the async form does the same on a
 * pool thread.
 */
#include "utils/delay_calculation.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "utils/fft.h"
#include "utils/phase_math.h"
#include "utils/transfer_accumulator.h"

namespace quorvalen {

namespace {
const char* idName(DelayCalculationId id) {
    switch (id) {
        case DelayCalculationId::m1: return "m1";
        case DelayCalculationId::m5: return "m5";
        case DelayCalculationId::m6: return "m6";
    }
    return "m1";
}

struct Window {
    std::vector<double> measurement;
    std::vector<double> reference;
};

// Takes the last n samples of each signal, so the two stay aligned only if both recordings end at
// the same moment. Gives nothing when either is shorter than n.
std::optional<Window> window(const std::vector<double>& m, const std::vector<double>& r, std::size_t n) {
    if (m.size() < n || r.size() < n) return std::nullopt;
    return Window{{m.end() - n, m.end()}, {r.end() - n, r.end()}};
}

// The impulse's frames: each reference frame of kFrameLength is set against a measurement frame from the same
// start that reaches the search range further, so that the whole response to the reference frame lies inside the
// measurement frame at any delay the search reads (frames of one length, 32768, shared only a quarter of it at
// 500 ms, and missed one estimate in about thirty there on the sound server).
constexpr int kFrameLength = 4096;
// Half a frame, so neighbouring reference frames overlap by 2048 samples.
constexpr int kFrameStep = 2048;

struct ImpulseFrames {
    int measurementLength;
    int transformLength;  // a power of two holding both frames without wrapping
    std::size_t window;   // samples the frames take, newest last
    int count;
};

// Sizes the frames for a sample rate. If the search covers 24000 samples at 48000 Hz, a
// measurement frame is 28096 long, both frames together (32192) fit the 65536 transform, and the
// window of 48000 holds 19904 / 2048 + 1 = 10 frames.
ImpulseFrames impulseFrames(int sampleRate) {
    const int rate = std::max(sampleRate, 0);
    const int search = static_cast<int>(std::lround(kDelaySearchSeconds * rate));
    ImpulseFrames f{kFrameLength + search, 65536, static_cast<std::size_t>(std::max(rate, 40960)), 0};
    while (f.transformLength < kFrameLength + f.measurementLength) f.transformLength *= 2;
    // The subtraction is unsigned, so the window must not be shorter than a measurement frame.
    // Keep that true when changing the search range or the frame length.
    f.count = static_cast<int>((f.window - std::size_t(f.measurementLength)) / kFrameStep) + 1;
    return f;
}
}  // namespace

std::string toString(DelayCalculationId id) { return std::string("DelayCalculationId.") + idName(id); }
std::string storedName(DelayCalculationId id) { return idName(id); }

DelayCalculationId DelayCalculationIds::fromStored(const std::optional<std::string>& text) {
    // Only m6 is taken as stored; other text, m1 included, and no text at all give m5.
    return text && *text == "m6" ? DelayCalculationId::m6 : DelayCalculationId::m5;
}

const DelayCalculation& DelayCalculation::forId(DelayCalculationId id) {
    // The calculations are built once and shared by all callers, pool threads included, so
    // calculate must not keep state between calls.
    static const CorrelationDelayCalculation today(4, CorrelationPeakReading::envelope);
    static const ImpulsePeakDelayCalculation impulsePeak;
    static const ImpulseEnvelopeDelayCalculation impulseEnvelope;
    switch (id) {
        case DelayCalculationId::m5: return impulsePeak;
        case DelayCalculationId::m6: return impulseEnvelope;
        case DelayCalculationId::m1: break;
    }
    return today;
}

// Finds the largest magnitude within the search range and accepts it only if it stands out from
// the average. The curve is circular, with negative lags at its end: of 8 entries, lag -3 is entry
// 5. An empty curve makes maxLag -1, so the loop is skipped and no peak is reported.
DelayCalculationReading readPeak(const std::vector<double>& curve, int rate, double minPeakRatio) {
    const long long n = static_cast<long long>(curve.size());
    // Staying below half the curve keeps a positive and a negative lag from reading the same
    // entry.
    const long long maxLag = std::min<long long>(std::llround(kDelaySearchSeconds * rate), n / 2 - 1);
    double best = 0.0, sum = 0.0;
    long long bestLag = 0;
    bool any = false;
    for (long long lag = -maxLag; lag <= maxLag; ++lag) {
        const double v = std::abs(curve[static_cast<std::size_t>(((lag % n) + n) % n)]);
        sum += v;
        // The strict comparison keeps the first of equal peaks, which is the most negative lag.
        if (!any || v > best) {
            best = v;
            bestLag = lag;
            any = true;
        }
    }
    // Peak over mean magnitude, the peak itself included in the mean: a flat curve gives 1, and a
    // lone spike gives the number of lags read.
    const double ratio = sum == 0.0 ? 0.0 : best / (sum / static_cast<double>(2 * maxLag + 1));
    // The absolute floor rejects near-silent curves, whose ratio could still look convincing.
    const bool valid = best > 1e-12 && ratio >= minPeakRatio;
    if (!valid) return {std::nullopt, ratio, std::string("no_valid_peak")};
    return {static_cast<double>(bestLag) / rate, ratio, std::nullopt};
}

DelayCalculationReading CorrelationDelayCalculation::calculate(const std::vector<double>& measurement,
                                                               const std::vector<double>& reference, int sampleRate,
                                                               double minPeakRatio) const {
    const auto w = window(measurement, reference, static_cast<std::size_t>(std::max(sampleRate, 0)));
    if (!w) return DelayCalculationReading::insufficientAudio();
    // The estimator sees decimated samples and needs their rate to return seconds: 48000 Hz
    // decimated by 4 is 12000 Hz.
    const int rate = std::max(sampleRate / decimation_, 1);
    const RelativeDelayEstimatorConfig config{kDelaySearchSeconds, minPeakRatio, 65536, peakReading_};
    const auto estimate = estimateRelativeDelay(config, downsampleSignal(w->measurement, decimation_),
                                                downsampleSignal(w->reference, decimation_), rate);
    if (!estimate) return {std::nullopt, 0.0, std::string("no_valid_peak")};
    return {estimate->delaySeconds, estimate->peakRatio, std::nullopt};
}

// Sets each reference frame against the longer measurement frame from the same start, adds their
// spectra to one accumulator and reads the impulse response from it. An empty result means too
// little audio, which both callers test for.
std::vector<double> ImpulsePeakDelayCalculation::impulse(const std::vector<double>& measurement,
                                                         const std::vector<double>& reference, int sampleRate) {
    const ImpulseFrames f = impulseFrames(sampleRate);
    const auto w = window(measurement, reference, f.window);
    if (!w) return {};
    TransferAccumulator accumulator;
    const int n = f.transformLength;
    std::vector<double> padded(std::size_t(n), 0.0);
    std::vector<Complex> bins(std::size_t(n) / 2 + 1), scratch(std::size_t(n) / 2);
    std::vector<Complex> m(std::size_t(n) / 2), r(std::size_t(n) / 2);
    const RealFftPlan& plan = RealFftPlan::forSize(n);
    const auto keep = [&](const double* from, int length, std::vector<Complex>& to) {
        // The buffer serves both signals, so the rest is cleared each time; otherwise the short
        // reference frame would be followed by the tail of the measurement frame before it.
        std::fill(std::copy_n(from, length, padded.begin()), padded.end(), 0.0);
        plan.forward(padded.data(), bins.data(), scratch.data());
        // The transform yields n / 2 + 1 bins; the last one, at half the sample rate, is left out.
        std::copy_n(bins.begin(), n / 2, to.begin());
    };
    // The newest frames, the last measurement frame ending with the window.
    const std::size_t first = f.window - std::size_t(f.measurementLength) - std::size_t(f.count - 1) * kFrameStep;
    for (int k = 0; k < f.count; ++k) {
        const std::size_t start = first + std::size_t(k) * kFrameStep;
        keep(w->measurement.data() + start, f.measurementLength, m);
        keep(w->reference.data() + start, kFrameLength, r);
        accumulator.addFrame(m, r);
    }
    return accumulator.readImpulseResponse(n / 2 - 1, 1);
}

DelayCalculationReading ImpulsePeakDelayCalculation::calculate(const std::vector<double>& measurement,
                                                               const std::vector<double>& reference, int sampleRate,
                                                               double minPeakRatio) const {
    const auto h = impulse(measurement, reference, sampleRate);
    if (h.empty()) return DelayCalculationReading::insufficientAudio();
    return readPeak(h, sampleRate, minPeakRatio);
}

DelayCalculationReading ImpulseEnvelopeDelayCalculation::calculate(const std::vector<double>& measurement,
                                                                   const std::vector<double>& reference, int sampleRate,
                                                                   double minPeakRatio) const {
    const auto h = impulse(measurement, reference, sampleRate);
    if (h.empty()) return DelayCalculationReading::insufficientAudio();
    // The envelope follows the strength of an arrival even where its phase spreads the impulse
    // over positive and negative lobes.
    return readPeak(analyticEnvelope(h), sampleRate, minPeakRatio);
}

DelayReadings calculateDelayReadings(const std::vector<double>& measurement, const std::vector<DelayCalculationId>& ids,
                                     const std::vector<double>& reference, int sampleRate, double minPeakRatio) {
    // In the async form this is thrown inside the task, so it does not reach the caller at the
    // call itself.
    if (sampleRate <= 0) throw std::invalid_argument("Invalid argument (sampleRate): " + std::to_string(sampleRate));
    DelayReadings readings;
    for (DelayCalculationId id : ids)
        readings[id] = DelayCalculation::forId(id).calculate(measurement, reference, sampleRate, minPeakRatio);
    return readings;
}

QFuture<DelayReadings> calculateDelayReadingsAsync(std::vector<double> measurement, std::vector<DelayCalculationId> ids,
                                                   std::vector<double> reference, int sampleRate, double minPeakRatio) {
    // The vectors are moved into the task, which owns them until it ends; the caller need not keep
    // them alive.
    return QtConcurrent::run([m = std::move(measurement), ids = std::move(ids), r = std::move(reference), sampleRate,
                              minPeakRatio] { return calculateDelayReadings(m, ids, r, sampleRate, minPeakRatio); });
}

}  // namespace quorvalen

/*
 * Collects measurement and reference samples in bounded buffers, hands copies of them to a delay
 * job, and folds each result into a comparison history and a running median. The owner sets the
 * sizes, appends samples and calls run() again and again; run() decides whether a job may start,
 * and finish() takes its result. jobInFlight_ keeps jobs from overlapping, and generation_ lets
 * finish() recognise a result that was started before a restart.
 */
#include "services/streaming_delay_estimation.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {
constexpr double kMinPeakRatio = 2.5;
constexpr Millis kJobInterval{500};
}  // namespace

StreamingDelayEstimation::StreamingDelayEstimation(const Scheduler& scheduler,
                                                   std::function<double()> alignmentMilliseconds, QObject* parent)
    : QObject(parent), scheduler_(scheduler), alignmentMilliseconds_(std::move(alignmentMilliseconds)) {
    runner_ = [](std::vector<double> m, std::vector<double> r, int rate, std::vector<DelayCalculationId> ids) {
        return calculateDelayReadingsAsync(std::move(m), std::move(ids), std::move(r), rate, kMinPeakRatio);
    };
}

void StreamingDelayEstimation::setSizes(int fftSize, int sampleRate) {
    fftSize_ = fftSize;
    sampleRate_ = sampleRate;
}

std::size_t StreamingDelayEstimation::windowSamples(int fftSize, int sampleRate) {
    // The window is at least one second of samples: 48000 at 48 kHz with an FFT size of 8192, but
    // 65536 when the FFT itself is that long.
    return static_cast<std::size_t>(std::max<long long>(std::llround(sampleRate), fftSize));
}

std::size_t StreamingDelayEstimation::retentionSamples(int fftSize, int sampleRate) {
    // Keeping twice the window means trimming never takes a buffer below what a job needs. At 48
    // kHz and 8192 the candidates are 96000, 32768 and 65536, so 96000 samples stay.
    return std::max({2 * windowSamples(fftSize, sampleRate), 4 * static_cast<std::size_t>(fftSize),
                     static_cast<std::size_t>(65536)});
}

void StreamingDelayEstimation::append(SampleBuffer& buffer, const double* samples, std::size_t count) {
    if (count == 0) return;
    buffer.append(samples, count);
    buffer.keepLast(retentionSamples(fftSize_, sampleRate_));
}

void StreamingDelayEstimation::appendMeasurement(const double* s, std::size_t n) { append(measurement_, s, n); }
void StreamingDelayEstimation::appendReference(const double* s, std::size_t n) { append(reference_, s, n); }
void StreamingDelayEstimation::appendInternalReference(const double* s, std::size_t n) {
    append(internalReference_, s, n);
}

void StreamingDelayEstimation::run(const StreamingDelayConditions& c) {
    if (!c.running || !c.dualChannel || !c.referenceEnabled || !active()) {
        // While estimation is off no old estimate may be shown, but the histories stay until
        // restart().
        latest_.reset();
        return;
    }
    const Millis now = scheduler_.now();
    // The interval runs from start to start, so a call 300 ms after the last start returns and one
    // at 500 ms goes on. The current estimate is left standing.
    if (lastJobStart_ && now - *lastJobStart_ < kJobInterval) return;
    const SampleBuffer& reference = c.internalReference ? internalReference_ : reference_;
    const std::size_t w = windowSamples(fftSize_, sampleRate_);
    if (measurement_.size() < w || reference.size() < w) {
        latest_.reset();
        return;
    }
    if (jobInFlight_) return;
    jobInFlight_ = true;
    // The time is noted only when a job really starts, so calls refused above do not delay the
    // next one.
    lastJobStart_ = now;
    const int generation = generation_;
    std::vector<DelayCalculationId> ids{calculation_};
    // With m1 selected and the estimate required, the job gets m1 and m5; any other selection is
    // its own alignment calculation and is not listed twice.
    if (required_ && alignmentCalculation() != calculation_) ids.push_back(alignmentCalculation());
    // The job works on copies, so new samples can be appended while it runs.
    QFuture<DelayReadings> job = runner_(measurement_.copy(), reference.copy(), sampleRate_, std::move(ids));
    // Passing this as context runs the continuation in this object's thread and drops it if the
    // object is gone. The generation is captured by value to be compared with the one current at
    // the end.
    job.then(this, [this, generation](const DelayReadings& readings) { finish(generation, readings); })
        .onFailed(this, [this] {
            // The flag has to be cleared on failure too, or run() would never start another job.
            jobInFlight_ = false;
            qWarning().noquote() << "streaming_delay: job failed";
        });
}

void StreamingDelayEstimation::finish(int generation, const DelayReadings& readings) {
    if (generation != generation_ || !active()) {
        // restart() does not touch the flag, so even a stale result must free the slot before it
        // is discarded.
        jobInFlight_ = false;
        return;
    }
    const double alignmentSeconds = alignmentMilliseconds_ ? alignmentMilliseconds_() / 1000.0 : 0.0;
    DelayComparisonHistory::Readings delays;
    for (const auto& [id, reading] : readings)
        delays[id] = reading.delaySeconds ? std::optional<double>(*reading.delaySeconds - alignmentSeconds) : std::nullopt;
    history_.add(delays);
    const auto it = history_.latest().find(calculation_);
    // A missing value clears the estimate but not medianHistory_, so the next valid result is
    // again weighed against the earlier ones.
    if (it == history_.latest().end() || !it->second) latest_.reset();
    else latest_ = median(medianHistory_, *it->second);
    ++epoch_;
    jobInFlight_ = false;
    // The signal comes last, so a directly connected slot sees the new epoch and no job in flight.
    emit estimateUpdated();
}

double StreamingDelayEstimation::median(std::vector<double>& history, double value) {
    history.push_back(value);
    if (history.size() > 5) history.erase(history.begin());
    // Sorting a copy keeps the history in arrival order, which dropping the oldest value relies
    // on. The values 3, 1, 2, 9 sort to 1, 2, 3, 9 and index 2 gives 3.
    std::vector<double> sorted = history;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

void StreamingDelayEstimation::restart() {
    history_.clear();
    medianHistory_.clear();
    lastJobStart_.reset();
    latest_.reset();
    // A job still running carries the old number, so finish() will drop its result.
    ++generation_;
    ++epoch_;
}

void StreamingDelayEstimation::reset() {
    measurement_.clear();
    reference_.clear();
    internalReference_.clear();
    restart();
}

bool StreamingDelayEstimation::setEnabled(bool enabled) {
    if (enabled == enabled_) return false;
    enabled_ = enabled;
    return true;
}

DelayCalculationId StreamingDelayEstimation::alignmentCalculation() const {
    return calculation_ == DelayCalculationId::m1 ? DelayCalculationId::m5 : calculation_;
}

// If the caller did not restart after a change, medianHistory_ would mix results of two
// calculations.
bool StreamingDelayEstimation::setCalculation(DelayCalculationId id) {
    if (id == calculation_) return false;
    calculation_ = id;
    return true;
}

}  // namespace quorvalen

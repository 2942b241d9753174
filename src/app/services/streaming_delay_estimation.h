#pragma once

#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "services/sample_buffer.h"
#include "utils/delay_calculation.h"
#include "utils/delay_comparison_history.h"

namespace quorvalen {

// What the scheduler needs to know about the analyser at each run.
struct StreamingDelayConditions {
    bool running = false;
    bool dualChannel = false;  // tfDual
    bool referenceEnabled = false;
    bool internalReference = false;  // reference source is the internal stream
};

// Estimates the delay of the measurement behind the reference about twice a second on a background
// worker, one job at a time, and publishes the median of the last five results.
class StreamingDelayEstimation : public QObject {
    Q_OBJECT
public:
    using JobRunner = std::function<QFuture<DelayReadings>(std::vector<double> measurement,
                                                           std::vector<double> reference, int sampleRate,
                                                           std::vector<DelayCalculationId> ids)>;

    // alignmentMilliseconds: the reference alignment already applied, read when a job finishes.
    StreamingDelayEstimation(const Scheduler& scheduler, std::function<double()> alignmentMilliseconds,
                             QObject* parent = nullptr);

    void setJobRunner(JobRunner runner) { runner_ = std::move(runner); }
    void setSizes(int fftSize, int sampleRate);
    // Least samples a job needs, and the most a buffer keeps.
    static std::size_t windowSamples(int fftSize, int sampleRate);
    static std::size_t retentionSamples(int fftSize, int sampleRate);

    void appendMeasurement(const double* samples, std::size_t count);
    void appendReference(const double* samples, std::size_t count);
    void appendInternalReference(const double* samples, std::size_t count);
    // The samples of storage its buffers hold on to.
    std::size_t keptSamples() const {
        return measurement_.capacity() + reference_.capacity() + internalReference_.capacity();
    }
    void run(const StreamingDelayConditions& conditions);

    // Reset empties the buffers; restart keeps them. Both make a running job's result stale.
    void reset();
    void restart();

    bool enabled() const { return enabled_; }
    // Estimation runs while enabled or while the analyser needs it to align by itself.
    void setRequired(bool required) { required_ = required; }
    bool active() const { return enabled_ || required_; }
    // Returns whether the value changed (the caller then restarts).
    bool setEnabled(bool enabled);
    DelayCalculationId calculation() const { return calculation_; }
    bool setCalculation(DelayCalculationId id);
    // The strategy the analyser aligns itself by: the selected one, unless it works at a quarter of the rate
    // (m1 resolves steps of 4 samples), then m5, which the jobs then run beside it while it is required.
    DelayCalculationId alignmentCalculation() const;

    std::optional<double> latestSeconds() const { return latest_; }
    int epoch() const { return epoch_; }
    bool jobInFlight() const { return jobInFlight_; }
    // When the last job started (its data ends there), and how far back a job's data reaches.
    std::optional<Millis> lastJobStart() const { return lastJobStart_; }
    static Millis retentionSpan(int fftSize, int sampleRate) {
        return Millis(static_cast<long long>(1000 * retentionSamples(fftSize, sampleRate) / std::max(sampleRate, 1)));
    }
    const DelayComparisonHistory& comparisonHistory() const { return history_; }
    std::size_t measurementBuffered() const { return measurement_.size(); }

    // Median of the last five values, the upper middle for an even count.
    static double median(std::vector<double>& history, double value);

signals:
    // A job finished and its result was taken (the epoch advanced).
    void estimateUpdated();

private:
    void append(SampleBuffer& buffer, const double* samples, std::size_t count);
    void finish(int generation, const DelayReadings& readings);

    const Scheduler& scheduler_;
    std::function<double()> alignmentMilliseconds_;
    JobRunner runner_;
    int fftSize_ = 8192;
    int sampleRate_ = 48000;
    bool enabled_ = true;
    bool required_ = false;
    DelayCalculationId calculation_ = DelayCalculationId::m1;
    SampleBuffer measurement_, reference_, internalReference_;
    std::optional<Millis> lastJobStart_;
    std::optional<double> latest_;
    std::vector<double> medianHistory_;
    bool jobInFlight_ = false;
    DelayComparisonHistory history_;
    int generation_ = 0;
    int epoch_ = 0;
};

}  // namespace quorvalen

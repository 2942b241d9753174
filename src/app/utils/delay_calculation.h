#pragma once

#include <QFuture>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "utils/relative_delay_estimator.h"

namespace quorvalen {

enum class DelayCalculationId { m1, m5, m6 };
std::string toString(DelayCalculationId id);
std::string storedName(DelayCalculationId id);

struct DelayCalculationIds {
    // m5 or m6 by stored name; m5 for anything else.
    static DelayCalculationId fromStored(const std::optional<std::string>& text);
};

struct DelayCalculationReading {
    std::optional<double> delaySeconds;
    double quality = 0.0;
    std::optional<std::string> reason;

    static DelayCalculationReading insufficientAudio() { return {std::nullopt, 0.0, std::string("insufficient_audio")}; }
};

class DelayCalculation {
public:
    virtual ~DelayCalculation() = default;
    // Positive delay: the measurement carries the signal later than the reference.
    virtual DelayCalculationReading calculate(const std::vector<double>& measurement, const std::vector<double>& reference,
                                              int sampleRate, double minPeakRatio) const = 0;
    static const DelayCalculation& forId(DelayCalculationId id);
};

class CorrelationDelayCalculation : public DelayCalculation {
public:
    constexpr CorrelationDelayCalculation(int decimation, CorrelationPeakReading peakReading)
        : decimation_(decimation), peakReading_(peakReading) {}
    DelayCalculationReading calculate(const std::vector<double>& measurement, const std::vector<double>& reference,
                                      int sampleRate, double minPeakRatio) const override;

private:
    int decimation_;
    CorrelationPeakReading peakReading_;
};

class ImpulsePeakDelayCalculation : public DelayCalculation {
public:
    DelayCalculationReading calculate(const std::vector<double>& measurement, const std::vector<double>& reference,
                                      int sampleRate, double minPeakRatio) const override;
    // Averaged impulse response of the newest max(rate, 40960) samples: reference frames of 4096, 2048 apart, each
    // against the measurement from its start to half a second past its end, as many as the window holds. Empty
    // when there is too little audio.
    static std::vector<double> impulse(const std::vector<double>& measurement, const std::vector<double>& reference,
                                       int sampleRate);
};

class ImpulseEnvelopeDelayCalculation : public ImpulsePeakDelayCalculation {
public:
    DelayCalculationReading calculate(const std::vector<double>& measurement, const std::vector<double>& reference,
                                      int sampleRate, double minPeakRatio) const override;
};

// How far either way every strategy searches for the delay.
constexpr double kDelaySearchSeconds = 0.5;

// Peak of a circular lag curve within half a second each way.
DelayCalculationReading readPeak(const std::vector<double>& curve, int sampleRate, double minPeakRatio);

using DelayReadings = std::map<DelayCalculationId, DelayCalculationReading>;

// Runs each strategy of ids; a sample rate of 0 or less is an argument error.
DelayReadings calculateDelayReadings(const std::vector<double>& measurement, const std::vector<DelayCalculationId>& ids,
                                     const std::vector<double>& reference, int sampleRate, double minPeakRatio);
// The same on a background worker over copies of the inputs.
QFuture<DelayReadings> calculateDelayReadingsAsync(std::vector<double> measurement, std::vector<DelayCalculationId> ids,
                                                   std::vector<double> reference, int sampleRate, double minPeakRatio);

}  // namespace quorvalen

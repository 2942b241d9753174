#pragma once

#include <vector>

namespace quorvalen {

// What a sweep is built from; every field has its default.
struct SweepParameters {
    double amplitude = 0.7;
    double durationSeconds = 10.0;
    double startHz = 20.0;
    double endHz = 20000.0;
    double fadeInSeconds = 0.1;
    double fadeOutSeconds = 0.02;
    int sampleRate = 48000;
    double tailSeconds = 1.5;
};

// An exponential sine sweep followed by silence.
struct SweepSignal {
    std::vector<double> samples;
    int sampleRate = 48000;
    double durationSeconds = 0.0;
    double tailSeconds = 0.0;  // as produced: tail samples / rate
    double startHz = 0.0;
    double endHz = 0.0;
    double amplitude = 0.0;
    double fadeInSeconds = 0.0;
    double fadeOutSeconds = 0.0;

    int sweepSampleCount() const;
    std::vector<double> sweepOnly() const;
    // The parameters that rebuild this signal.
    SweepParameters parameters() const;
};

// The one builder of every sweep: the same parameters give the same samples, bit for bit.
SweepSignal generateSweep(const SweepParameters& parameters = {});

// Rounding to the nearest integer, halves away from zero.
long long roundHalfAway(double value);

}  // namespace quorvalen

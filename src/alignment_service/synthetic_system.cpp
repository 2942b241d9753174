/*
 * Simulates a loudspeaker system with known levels, delays, filters and polarities, and produces
 * the responses that a measurement of it would give. transferOf computes one way's complex
 * transfer at one frequency, and wayResponse and summedResponse sample it on the same frequency
 * grid. Ways are summed as complex values before responseOf converts to dB and degrees, so they
 * reinforce or cancel according to phase.
 */
#include "synthetic_system.h"

#include <cmath>
#include <numbers>

namespace quorvalen::alignment_service {

namespace {

using Cx = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Second-order Butterworth sections at s = j f / fc.
Cx lowPass2(double hz, double cornerHz) {
    const Cx s(0.0, hz / cornerHz);
    return 1.0 / (s * s + std::sqrt(2.0) * s + 1.0);
}
Cx highPass2(double hz, double cornerHz) {
    const Cx s(0.0, hz / cornerHz);
    return (s * s) / (s * s + std::sqrt(2.0) * s + 1.0);
}
// A delay changes phase alone: 0.25 ms at 1000 Hz gives -90 degrees at unit magnitude.
Cx delayOf(double hz, double ms) { return std::polar(1.0, -2.0 * kPi * hz * ms / 1000.0); }
double gainOf(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace

std::vector<double> measurementFrequencies() {
    std::vector<double> hz;
    // Twenty-four points per octave, each computed from the index so that rounding errors do not
    // build up.
    for (int i = 0;; ++i) {
        const double f = 20.0 * std::pow(2.0, i / 24.0);
        if (f > 20000.0) break;
        hz.push_back(f);
    }
    return hz;
}

Cx transferOf(const SyntheticWay& way, const ProcessorWay& processor, const SyntheticRoom& room, double hz) {
    Cx h = gainOf(way.levelDb + processor.gainDb) * delayOf(hz, way.delayMs + processor.delayMs);
    if (way.highPassHz > 0.0) h *= highPass2(hz, way.highPassHz);
    if (way.lowPassHz > 0.0) h *= lowPass2(hz, way.lowPassHz);
    // Squaring the second-order section gives a fourth-order cut, 6 dB down at its corner.
    if (processor.highPassHz) h *= std::pow(highPass2(hz, *processor.highPassHz), 2);
    if (processor.lowPassHz) h *= std::pow(lowPass2(hz, *processor.lowPassHz), 2);
    // Two inversions cancel, so the sign turns when just one side inverts.
    if (way.inverted != processor.inverted) h = -h;
    return h * (1.0 + room.reflectionGain * delayOf(hz, room.reflectionDelayMs));
}

Response responseOf(const std::vector<Cx>& transfer, const std::vector<double>& hz) {
    Response r;
    r.frequenciesHz = hz;
    for (const Cx& h : transfer) {
        // The floor turns a complete cancellation into -180 dB instead of minus infinity.
        r.magnitudeDb.push_back(20.0 * std::log10(std::max(std::abs(h), 1e-9)));
        r.phaseDeg.push_back(std::arg(h) * 180.0 / kPi);
    }
    return r;
}

Response wayResponse(const SyntheticWay& way, const ProcessorWay& processor, const SyntheticRoom& room) {
    const std::vector<double> hz = measurementFrequencies();
    std::vector<Cx> transfer;
    for (double f : hz) transfer.push_back(transferOf(way, processor, room, f));
    return responseOf(transfer, hz);
}

Response summedResponse(const std::vector<SyntheticWay>& ways, const std::vector<ProcessorWay>& processor,
                        const SyntheticRoom& room) {
    const std::vector<double> hz = measurementFrequencies();
    std::vector<Cx> transfer(hz.size());
    // Ways and processor settings are matched by index, so processor needs at least as many
    // entries as ways.
    for (std::size_t w = 0; w < ways.size(); ++w)
        for (std::size_t i = 0; i < hz.size(); ++i) transfer[i] += transferOf(ways[w], processor[w], room, hz[i]);
    return responseOf(transfer, hz);
}

std::vector<SyntheticWay> demoSystem() {
    return {{"grave", "grave", 38.0, 1400.0, -4.0, 1.2, false},
            {"medio", "medio", 220.0, 7000.0, 3.0, 0.4, true},
            {"agudo", "tweeter", 1900.0, 0.0, 6.0, 0.0, false}};
}

}  // namespace quorvalen::alignment_service

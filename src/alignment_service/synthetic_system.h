#pragma once

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "response_analysis.h"

namespace quorvalen::alignment_service {

// A way of a loudspeaker system made of formulas: the driver's own band (second-order roll-offs at
// each end), its level, how late it arrives and whether it is wired inverted.
struct SyntheticWay {
    std::string id;
    std::string role;
    double highPassHz = 0.0;  // 0: no low roll-off
    double lowPassHz = 0.0;   // 0: no high roll-off
    double levelDb = 0.0;
    double delayMs = 0.0;
    bool inverted = false;
};

// What the processor does to a way: gain, Linkwitz-Riley 24 dB/oct cuts, an added delay, inversion.
struct ProcessorWay {
    double gainDb = 0.0;
    std::optional<double> highPassHz;
    std::optional<double> lowPassHz;
    double delayMs = 0.0;
    bool inverted = false;
};

// The room: one reflection of the direct sound.
struct SyntheticRoom {
    double reflectionGain = 0.15;
    double reflectionDelayMs = 2.3;
};

// 24 points per octave from 20 Hz to 20 kHz.
std::vector<double> measurementFrequencies();

std::complex<double> transferOf(const SyntheticWay& way, const ProcessorWay& processor, const SyntheticRoom& room,
                                double hz);
Response responseOf(const std::vector<std::complex<double>>& transfer, const std::vector<double>& hz);
Response wayResponse(const SyntheticWay& way, const ProcessorWay& processor, const SyntheticRoom& room);
// All ways playing at once.
Response summedResponse(const std::vector<SyntheticWay>& ways, const std::vector<ProcessorWay>& processor,
                        const SyntheticRoom& room);

// The demo's three ways: each off in level, time and (the mid) polarity.
std::vector<SyntheticWay> demoSystem();

}  // namespace quorvalen::alignment_service

#pragma once

#include <string>
#include <vector>

#include "response_analysis.h"
#include "stage_proposals.h"

namespace quorvalen::alignment_service {

// The whole system measured twice in the round of the time alignment: as wired, and with some ways
// inverted on the processor.
struct PolarityProbe {
    Response reference;
    Response flipped;
    std::vector<std::string> flippedViaIds;
};

// Below this level difference at a crossover the two takes do not tell the polarities apart.
static constexpr double kProbeClearDb = 1.0;

// For each pair of neighbouring ways, from the lowest band up, where the probe inverted exactly one
// of the two: whether the two takes differ around the pair's crossover the way the ways measured
// alone predict (agrees), the other way (overturns: their relative sign is wrong), or too little to
// tell (inconclusive). Pairs the probe did not split are notProbed.
std::vector<ProbeFinding> probeFindings(const std::vector<MeasuredWay>& ways, const PolarityProbe& probe);

}  // namespace quorvalen::alignment_service

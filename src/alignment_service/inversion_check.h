#pragma once

#include <optional>
#include <string>

#include "stage_proposals.h"

namespace quorvalen::alignment_service {

// How much shallower the deepest dip must get for an inversion to count, unless the sum then passes.
static constexpr double kInversionGainDb = 3.0;

// The deepest dip below the target over the verification's regions, as a positive number.
double deepestDipDb(const Verification& verification);

// The way whose inversion would mend a failed verification, predicted from the whole system measured
// with every stage applied and the ways measured alone in the same round (the sum with a way inverted
// is the sum less twice that way); none when the sum passed or no inversion would help enough.
std::optional<std::string> inversionToApply(const std::vector<MeasuredWay>& ways, const Response& sum,
                                            const TonalTarget& target, const std::vector<CrossoverPoint>& crossovers);

// Whether the sum measured with the inversion in place proves it: it passes, or its deepest dip is
// kInversionGainDb shallower than the one before.
bool inversionProven(double deepestDipBeforeDb, const Verification& after);

}  // namespace quorvalen::alignment_service

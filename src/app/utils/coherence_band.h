#pragma once

#include <string>

namespace quorvalen {

// Classes of per-band coherence, best to worst; later is worse.
enum class CoherenceBand { full, medium, low, blanked };
std::string toString(CoherenceBand band);

}  // namespace quorvalen

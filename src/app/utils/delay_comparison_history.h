#pragma once

#include <map>
#include <optional>

#include "utils/delay_calculation.h"

namespace quorvalen {

// The latest delay (seconds, or none) of every strategy that reported one.
class DelayComparisonHistory {
public:
    using Readings = std::map<DelayCalculationId, std::optional<double>>;

    void add(const Readings& readings);
    void clear() { latest_.clear(); }
    const Readings& latest() const { return latest_; }

private:
    Readings latest_;
};

}  // namespace quorvalen

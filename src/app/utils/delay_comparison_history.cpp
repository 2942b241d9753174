/*
 * Newer readings, even empty ones, replace older ones id by id.
 */
#include "utils/delay_comparison_history.h"

namespace quorvalen {

void DelayComparisonHistory::add(const Readings& readings) {
    for (const auto& [id, delay] : readings) latest_[id] = delay;
}

}  // namespace quorvalen

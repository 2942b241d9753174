#pragma once

#include "screens/device_control/models/alignment_plan.h"

namespace quorvalen {

class PreferenceStore;

// The last alignment plan, as JSON under the preference "dc_plan".
class PrefsPlanStore {
public:
    static constexpr const char* kKey = "dc_plan";

    explicit PrefsPlanStore(PreferenceStore& preferences) : preferences_(preferences) {}

    // Replaces the stored plan; false when the store could not write.
    bool savePlan(const AlignmentPlan& plan);

private:
    PreferenceStore& preferences_;
};

}  // namespace quorvalen

/*
 * Stores the plan as a JSON value, not as dumped text, under kKey.
 */
#include "screens/device_control/services/prefs_plan_store.h"

#include "core/storage/preference_store.h"

namespace quorvalen {

bool PrefsPlanStore::savePlan(const AlignmentPlan& plan) { return preferences_.setJson(kKey, plan.toJson()); }

}  // namespace quorvalen

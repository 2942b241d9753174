#include "services/main_measurement_activity.h"

namespace quorvalen {

ListenableValue<bool>& MainMeasurementActivity::running() {
    static ListenableValue<bool> value(false);
    return value;
}

}  // namespace quorvalen

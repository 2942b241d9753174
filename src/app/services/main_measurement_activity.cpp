/*
 * Counts open measurements in one process-wide integer, raised by began() and lowered by ended(),
 * and publishes whether it is above zero through a shared listenable value.
 */
#include "services/main_measurement_activity.h"

namespace quorvalen {

namespace {
int& openMeasurements() {
    static int count = 0;
    return count;
}
}  // namespace

ListenableValue<bool>& MainMeasurementActivity::running() {
    static ListenableValue<bool> value(false);
    return value;
}

void MainMeasurementActivity::began() {
    running().setValue(++openMeasurements() > 0);
}

void MainMeasurementActivity::ended() {
    if (openMeasurements() > 0) --openMeasurements();
    running().setValue(openMeasurements() > 0);
}

}  // namespace quorvalen

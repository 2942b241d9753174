/*
 * Counts opened and closed steps on one shared object created at first use; a close at zero
 * changes nothing and emits nothing.
 */
#include "screens/device_control/state/master_panel_lock.h"

namespace quorvalen {

MasterPanelLock& MasterPanelLock::instance() {
    static MasterPanelLock lock;
    return lock;
}

int MasterPanelLock::stepOpened() {
    const int before = openSteps_++;
    emit changed();
    return before;
}

void MasterPanelLock::stepClosed() {
    if (openSteps_ <= 0) return;
    --openSteps_;
    emit changed();
}

}  // namespace quorvalen

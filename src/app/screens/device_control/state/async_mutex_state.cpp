/*
 * Turns lock targets into text and shuts a notifier down: once disposed_ is set, publish() returns
 * early and observers are disconnected.
 */
#include "screens/device_control/state/async_mutex_state.h"

namespace quorvalen {

QString asyncMutexTargetText(double target) { return QString::number(target); }
QString asyncMutexTargetText(const QString& target) { return target; }
QString asyncMutexTargetText(InputSource target) { return inputSourceText(target); }

void AsyncMutexStateNotifier::dispose() {
    disposed_ = true;
    disconnect(this, nullptr, nullptr, nullptr);
}

}  // namespace quorvalen

/*
 * Keeps the lock and reminder flags and signals only when one changes.
 */
#include "screens/kivo_dj/state/kivo_touch_lock.h"

namespace quorvalen {

void KivoTouchLock::lock() {
    if (locked_) return;
    locked_ = true;
    // Runs with the flag already set, so the action sees a locked desk.
    if (lockAction_) lockAction_();
    emit changed();
}

void KivoTouchLock::unlock() {
    if (!locked_) return;
    locked_ = false;
    reminding_ = false;
    emit changed();
}

void KivoTouchLock::remind() {
    if (!locked_ || reminding_) return;
    reminding_ = true;
    emit changed();
}

}  // namespace quorvalen

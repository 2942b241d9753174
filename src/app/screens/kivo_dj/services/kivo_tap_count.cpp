/*
 * Raises the count by one and emits the new value; after dispose the count still rises, but
 * silently.
 */
#include "screens/kivo_dj/services/kivo_tap_count.h"

namespace quorvalen {

void KivoTapCount::increment() {
    ++value_;
    if (!disposed_) emit changed(value_);
}

}  // namespace quorvalen

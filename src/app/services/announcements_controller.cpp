/*
 * Counts the checks until disposal; later ones leave the count alone.
 */
#include "services/announcements_controller.h"

namespace quorvalen {

QCoro::Task<void> NoAnnouncements::handleAppBecameActive() {
    if (!disposed_) ++checks_;
    co_return;
}

}  // namespace quorvalen

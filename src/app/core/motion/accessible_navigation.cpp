/*
 * Holds one process-wide flag, off at start; setting it notifies nobody, so readers must ask
 * again.
 */
#include "core/motion/accessible_navigation.h"

namespace quorvalen {

namespace {
bool& flag() {
    static bool active = false;
    return active;
}
}  // namespace

bool AccessibleNavigation::isActive() { return flag(); }

void AccessibleNavigation::setActive(bool active) { flag() = active; }

}  // namespace quorvalen

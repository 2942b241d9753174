/*
 * Records system UI requests in one process-wide object, created at first use, which the getters
 * read back. The newest orientation list replaces the one before.
 */
#include "navigation/system_chrome.h"

namespace quorvalen {

namespace {
struct ChromeRequests {
    QList<DeviceOrientation> orientations;
    int orientationRequests = 0;
    int immersiveRequests = 0;
};
ChromeRequests& requests() {
    static ChromeRequests r;
    return r;
}
}  // namespace

void SystemChrome::setPreferredOrientations(const QList<DeviceOrientation>& orientations) {
    requests().orientations = orientations;
    // Repeats count too: setting the same list twice gives 2.
    ++requests().orientationRequests;
}

QList<DeviceOrientation> SystemChrome::preferredOrientations() { return requests().orientations; }

int SystemChrome::preferredOrientationRequests() { return requests().orientationRequests; }

void SystemChrome::requestImmersiveSticky() { ++requests().immersiveRequests; }

int SystemChrome::immersiveStickyRequests() { return requests().immersiveRequests; }

// Assigning a fresh record clears the list and both counters together.
void SystemChrome::resetForTesting() { requests() = ChromeRequests{}; }

}  // namespace quorvalen

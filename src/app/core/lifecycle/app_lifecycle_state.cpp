/*
 * Maps Qt's application states onto the lifecycle that screens react to.
 */
#include "core/lifecycle/app_lifecycle_state.h"

namespace quorvalen {

AppLifecycleState appLifecycleStateFor(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive: return AppLifecycleState::resumed;
        case Qt::ApplicationHidden: return AppLifecycleState::paused;
        case Qt::ApplicationSuspended: return AppLifecycleState::detached;
        // Leaves the switch for the final return, which also catches a value outside these four.
        case Qt::ApplicationInactive: break;
    }
    return AppLifecycleState::inactive;
}

}  // namespace quorvalen

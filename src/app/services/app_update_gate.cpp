#include "services/app_update_gate.h"

namespace quorvalen {

QCoro::Task<void> OpenUpdateGate::refresh() { co_return; }

std::shared_ptr<AppUpdateGate>& appUpdateGate() {
    static std::shared_ptr<AppUpdateGate> gate;
    return gate;
}

}  // namespace quorvalen

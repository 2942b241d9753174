#pragma once

#include <functional>
#include <memory>

#include "services/auth_provider.h"
#include "support/scripted_cloud_auth.h"

namespace quorvalen {
class AppScope;
class Scheduler;
}  // namespace quorvalen

namespace quorvalen::testing {

// The account object over a scripted cloud, ready whatever the start-up says. With a scheduler it
// gets an erasure client without a backend address.
std::unique_ptr<AuthProvider> makeScriptedAuthProvider(std::shared_ptr<ScriptedCloudAuth> cloud,
                                                       Scheduler* scheduler = nullptr);

// The services' account factory over the cloud: the erasure client runs on the scope's scheduler.
std::function<std::unique_ptr<AuthProvider>(bool, AppScope&)> scriptedAuthProviderFactory(
    std::shared_ptr<ScriptedCloudAuth> cloud);

}  // namespace quorvalen::testing

/*
 * Builds account providers over a scripted cloud, directly or through a factory for an application
 * scope. The factory ignores its flag and passes the scope's scheduler, so its providers get an
 * erasure client; a direct call without a scheduler leaves that client null.
 */
#include "support/scripted_auth_provider.h"

#include <QString>

#include "core/time/scheduler.h"
#include "providers/app_scope.h"
#include "services/account_erasure_client.h"

namespace quorvalen::testing {

std::unique_ptr<AuthProvider> makeScriptedAuthProvider(std::shared_ptr<ScriptedCloudAuth> cloud, Scheduler* scheduler) {
    std::shared_ptr<AccountErasureClient> erasure;
    if (scheduler) erasure = std::make_shared<AccountErasureClient>(*scheduler, [] { return QString(); });
    return std::make_unique<AuthProvider>(true, std::move(cloud), std::move(erasure));
}

std::function<std::unique_ptr<AuthProvider>(bool, AppScope&)> scriptedAuthProviderFactory(
    std::shared_ptr<ScriptedCloudAuth> cloud) {
    return [cloud = std::move(cloud)](bool, AppScope& scope) {
        return makeScriptedAuthProvider(cloud, &scope.scheduler());
    };
}

}  // namespace quorvalen::testing

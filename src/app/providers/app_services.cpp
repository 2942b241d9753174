#include "providers/app_services.h"

#include <stdexcept>

#include "services/app_update_gate.h"
#include "services/auth_provider.h"
#include "services/cloud_options.h"

namespace quorvalen {

namespace {

QCoro::Task<bool> initializeWithoutCloudPlugin(const DefaultFirebaseOptions&, platform::PluginRegistry*) {
    // The cloud core plug-in is not part of this build yet.
    throw std::runtime_error("no cloud core plug-in");
    co_return false;
}

QCoro::Task<std::shared_ptr<AppUpdateGate>> openOpenGate(PreferenceStore&) {
    co_return std::make_shared<OpenUpdateGate>();
}

}  // namespace

AppServices AppServices::standard() {
    AppServices services;
    services.initializeCloud = initializeWithoutCloudPlugin;
    services.makeAnnouncements = [](CurrentUserIdFn, bool) { return std::make_shared<NoAnnouncements>(); };
    services.openUpdateGate = openOpenGate;
    services.makeAuthProvider = [](bool cloudReady) { return std::make_unique<SignedOutAuthProvider>(cloudReady); };
    return services;
}

}  // namespace quorvalen

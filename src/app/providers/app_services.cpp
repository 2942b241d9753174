/*
 * Fills the table of factories from which the application gets its services and some of its
 * widgets. Setting up the table builds none of them; each is made when its entry is called.
 * Entries that depend on a plug-in look it up in the registry at that moment. Without a registry,
 * cloud start-up throws, while the account, audio and update entries pass null on.
 */
#include "providers/app_services.h"

#include <stdexcept>

#include "announcements/popup_announcements_controller.h"
#include "platform/cloud_core.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/ai_alignment/screen/alignment_screen_controller.h"
#include "services/app_update_gate.h"
#include "services/app_updater.h"
#include "widgets/app_update_barrier.h"
#include "services/audio_device_provider.h"
#include "services/keep_screen_awake.h"
#include "widgets/processor_activity_modal.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/kivo_dj_app/kivo_app_host.h"
#include "services/account_erasure_client.h"
#include "services/ai_backend_settings_service.h"
#include "services/auth_provider.h"
#include "services/cloud_options.h"

namespace quorvalen {

namespace {

// Starts the registry's cloud core with the options; its refusals propagate to the start-up log.
QCoro::Task<bool> initializeCloudCore(const DefaultFirebaseOptions& options, platform::PluginRegistry* plugins) {
    // A missing registry and an empty slot lead to the same exception, which reaches whoever
    // awaits the task.
    auto core = plugins ? plugins->cloudCore : nullptr;
    if (!core) throw std::runtime_error("no cloud core plug-in");
    co_await core->initializeApp(platform::CloudOptions(options));
    // The result is never false; a failure arrives as an exception.
    co_return true;
}

}  // namespace

// Each call returns a separate table with its own keep-awake slot.
AppServices AppServices::standard() {
    AppServices services;
    services.initializeCloud = initializeCloudCore;
    services.makeAnnouncements = [](CurrentUserIdFn currentUserId, bool cloudReady) {
        return std::make_shared<PopupAnnouncementsController>(
            std::move(currentUserId), cloudReady,
            [cloudReady] { return PopupAnnouncementsController::partsOfRunningApp(cloudReady); });
    };
    services.openUpdateGate = AppUpdateGate::open;
    services.makeAuthProvider = [](bool cloudReady, AppScope& scope) {
        auto cloudAuth = scope.plugins() ? scope.plugins()->cloudAuth : nullptr;
        // The callback holds the scope by reference, so it must not run after the scope is gone.
        // It builds a new settings service on each call, so the base URL is loaded then and not
        // when the provider is created.
        auto erasure = std::make_shared<AccountErasureClient>(scope.scheduler(), [&scope] {
            return AiBackendSettingsService(scope.preferences(), scope.backendBaseUrl()).loadBaseUrl();
        });
        return std::make_unique<AuthProvider>(cloudReady, std::move(cloudAuth), std::move(erasure));
    };
    services.makeAudioDeviceProvider = [](AppScope& scope) {
        auto recorders = scope.plugins() ? scope.plugins()->audioRecorder : nullptr;
        // The preferences go in as a plain pointer, so the store must outlive the service's use of
        // it.
        return std::make_shared<AudioDeviceProvider>(
            std::make_unique<AudioDeviceService>(std::move(recorders), &scope.preferences()));
    };
    services.makeKivoEngineHost = [](AppScope& scope) { return makeAppKivoEngineHost(scope); };
    // One request for the whole app: a screen that ends does not release it by itself.
    services.makeKeepScreenAwake = [keeper = std::make_shared<std::shared_ptr<KeepScreenAwake>>()] {
        // The outer shared pointer is a slot common to all copies of this factory. The first call
        // fills it, and later calls, even through a copied table, return the same object.
        if (!*keeper) *keeper = KeepScreenAwake::desktop();
        return *keeper;
    };
    services.makeAlignmentController = makeLiveAlignmentController;
    // Returned as a raw pointer from new, so the caller has to take ownership or give the widget a
    // parent.
    services.makeProcessorButton = [](AppScope& scope) -> QWidget* { return new ProcessorPuck(scope); };
    services.makeProcessorActivityLayer = [](AppScope& scope) -> QWidget* {
        return new ProcessorActivityLayer(scope.scheduler());
    };
    services.makeUpdateBarrier = [](AppScope& scope, AppUpdateGate& gate) -> QWidget* {
        auto launcher = scope.plugins() ? scope.plugins()->urlLauncher : nullptr;
        // Each barrier receives an updater of its own, while the gate is the caller's.
        return new AppUpdateBarrier(gate, std::make_unique<AppUpdater>(std::move(launcher)));
    };
    return services;
}

}  // namespace quorvalen

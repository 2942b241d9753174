#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "services/announcements_controller.h"

class QWidget;

namespace quorvalen {

class AppScope;
class AlignmentScreenController;
class AppUpdateGate;
class AudioDeviceProvider;
class AuthProvider;
class HomeShortcuts;
class KivoEngineHost;
class KeepScreenAwake;
class PreferenceStore;
class Scheduler;
struct DefaultFirebaseOptions;

namespace platform {
struct PluginRegistry;
}

// How start-up and the root build the services that the shell does not own. Each factory
// stands where a later service plugs in; standard() gives the behaviour the application has
// while that service is absent. Tests replace single factories.
struct AppServices {
    // Initialises the cloud core with the configured options; true on success. May throw: start-up
    // logs the error and goes on without the cloud.
    std::function<QCoro::Task<bool>(const DefaultFirebaseOptions&, platform::PluginRegistry*)> initializeCloud;
    std::function<std::shared_ptr<AnnouncementsController>(CurrentUserIdFn, bool cloudReady)> makeAnnouncements;
    // Opens the update gate over the preferences, with the backend's default base URL.
    std::function<QCoro::Task<std::shared_ptr<AppUpdateGate>>(std::shared_ptr<PreferenceStore>, Scheduler&, QString)>
        openUpdateGate;
    // The account object over the cloud-auth plug-in of the registry.
    std::function<std::unique_ptr<AuthProvider>(bool cloudReady, AppScope&)> makeAuthProvider;
    std::function<std::shared_ptr<AudioDeviceProvider>(AppScope&)> makeAudioDeviceProvider;
    // The desk's one engine host; empty or returning null leaves the scope without one.
    std::function<std::shared_ptr<KivoEngineHost>(AppScope&)> makeKivoEngineHost;
    // The lab's keep-the-display-on request; a screen takes one when it opens.
    std::function<std::shared_ptr<KeepScreenAwake>()> makeKeepScreenAwake;
    // The session controller of one visit of the alignment screen.
    std::function<std::unique_ptr<AlignmentScreenController>(AppScope&)> makeAlignmentController;
    // Widgets of the global layers; empty or returning null leaves the layer empty.
    std::function<QWidget*(AppScope&)> makeProcessorButton;
    std::function<QWidget*(AppScope&)> makeProcessorActivityLayer;
    std::function<QWidget*(AppScope&)> makeToastLayer;
    std::function<QWidget*(AppScope&, AppUpdateGate&)> makeUpdateBarrier;
    // The channel to the shortcuts on the application's icon; empty gives the desktop's, which has none.
    std::function<std::shared_ptr<HomeShortcuts>()> makeHomeShortcuts;

    static AppServices standard();
};

}  // namespace quorvalen

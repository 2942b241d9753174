#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/storage/app_directories.h"
#include "core/time/scheduler.h"
#include "models/app_locale.h"
#include "providers/app_scope.h"
#include "providers/app_services.h"
#include "services/cloud_options.h"

namespace quorvalen {

class PlatformBrightness;
class RTAApp;
class Scheduler;

// Everything start-up is given: by the module's entry point in production, by the test harness
// in tests.
struct AppLaunch {
    QPointer<QWidget> content;  // the root is mounted inside it
    Scheduler* scheduler = nullptr;
    AppDirectories directories;
    platform::PluginRegistry* plugins = nullptr;
    QStringList assetRoots;
    AppLocale systemLocale;
    DefaultFirebaseOptions cloudOptions;
    // The backend's default base URL from the deployment's configuration; empty without one.
    QString backendBaseUrl;
    // The maker's privacy-policy page from the same configuration; empty without one.
    QString privacyPolicyUrl;
    std::shared_ptr<PlatformBrightness> brightness;
    AppServices services = AppServices::standard();
    std::function<void()> releaseFirstFrame;
    // Told when the root is mounted.
    std::function<void(RTAApp*)> onMounted;
};

// The preference file inside the application-support folder.
QString preferenceFilePath(const AppDirectories& directories);

// The minimum time the first frame is held back after the root was mounted.
inline constexpr Millis kMinimumSplashDuration{3000};

// Completes 3 s after it was called: the first frame is held back that long after mounting.
QCoro::Task<void> holdSplashForMinimumDuration(Scheduler& scheduler);

// Starts the start-up sequence and returns at once; the sequence runs on the event loop.
void launchApp(AppLaunch launch);

// The whole start-up, one step after another: preparation, app-wide controllers, root, first frame.
QCoro::Task<void> runApp(AppLaunch launch);

}  // namespace quorvalen

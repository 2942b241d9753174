/*
 * Exports the function through which the host starts the application. It checks the entry, builds
 * an AppLaunch from it and from the files in the first asset root, and hands that to launchApp,
 * which does not wait for the start-up to end. What is needed later is therefore static or copied
 * out of the entry, so no callback keeps a pointer to the entry itself.
 */
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QWidget>
#include <string>
#include <vector>

#include "app_startup.h"
#include "core/assets/asset_bundle.h"
#include "core/time/qt_scheduler.h"
#include "platform/app_entry.h"
#include "platform/home_shortcut_hand_over.h"
#include "screens/initial/home_shortcut_hand_over.h"
#include "services/cloud_options.h"
#include "theme/platform_brightness.h"

#if defined(_WIN32)
#define QUORVALEN_APP_EXPORT __declspec(dllexport)
#else
#define QUORVALEN_APP_EXPORT __attribute__((visibility("default")))
#endif

// C linkage keeps the name unmangled, so the host can look it up as text. Returns 1 for a refused
// entry and 0 once the launch is under way.
extern "C" QUORVALEN_APP_EXPORT int quorvalen_app_main(const QuorvalenAppEntry* entry) {
    using namespace quorvalen;
    // The version is tested before the content is read, since another version may lay the
    // structure out differently.
    if (!entry || entry->abiVersion != QUORVALEN_APP_ABI_VERSION || !entry->content) {
        qWarning() << "app_entry: refused an entry of another version or without a content area";
        return 1;
    }
    // The production scheduler lives as long as the process.
    static QtScheduler* scheduler = new QtScheduler;

    AppLaunch launch;
    launch.content = entry->content;
    launch.scheduler = scheduler;
    launch.directories = AppDirectories::standard();
    launch.plugins = entry->plugins;
    launch.assetRoots = AssetBundle::defaultRoots();
    launch.systemLocale = AppLocale::fromTag(QLocale::system().name());
    // Without an asset root the cloud options and both addresses keep their default values.
    if (!launch.assetRoots.isEmpty()) {
        const QString options = QDir(launch.assetRoots.first()).filePath("cloud_options.json");
        launch.cloudOptions = DefaultFirebaseOptions::forModule(options);
        launch.backendBaseUrl = backendBaseUrlFromFile(options);
        // Without a deployment backend, the local alignment service run.sh started, if any.
        if (launch.backendBaseUrl.isEmpty())
            launch.backendBaseUrl = localAlignmentServiceUrl(qEnvironmentVariable("QUORVALEN_ALIGNMENT_SERVICE_HOST"));
        launch.privacyPolicyUrl = privacyPolicyUrlFromFile(options);
    }
    launch.brightness = std::make_shared<DesktopBrightness>();
    // The desktop entry's shortcuts: this start's own, then those later starts hand over.
    std::vector<std::string> arguments;
    // A null argument becomes an empty text, because building a std::string from null is
    // undefined.
    for (int i = 0; i < entry->argc; ++i) arguments.emplace_back(entry->argv[i] ? entry->argv[i] : "");
    static HomeShortcutHandOver* handOver =
        new HomeShortcutHandOver(platform::homeShortcutServerName(), platform::homeShortcutArgument(arguments));
    handOver->start();
    // The content is the context object, so the connection ends with it.
    QObject::connect(handOver, &HomeShortcutHandOver::picked, entry->content, [content = entry->content] {
        QWidget* window = content->window();
        window->raise();
        window->activateWindow();
    });
    // handOver is static, so the lambda needs no capture and can run after this function has
    // returned.
    launch.services.makeHomeShortcuts = [] { return std::make_shared<DesktopHomeShortcuts>(*handOver); };
    // Copies the function and the host pointer, as runApp calls this only after the splash.
    launch.releaseFirstFrame = [release = entry->releaseFirstFrame, host = entry->host] {
        if (release) release(host);
    };
    launchApp(std::move(launch));
    return 0;
}

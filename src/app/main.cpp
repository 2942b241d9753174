/*
 * Runs the start-up sequence, from registering the compiled-in resources to releasing the splash.
 * launchApp detaches the runApp coroutine, which awaits prepareStartup for preferences, assets,
 * licenses, locale and theme, then installs the process-wide objects and gathers everything into
 * an AppScope for the root widget. The order matters: preferences are loaded before anything reads
 * them, and the update gate is in place before the root is built. The content area can disappear
 * while a coroutine waits, so it is tested again before it is used.
 */
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "app_startup.h"
#include "core/async/detach.h"
#include "core/storage/preference_store.h"
#include "core/storage/set_aside.h"
#include "core/time/scheduler.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/navigator_key.h"
#include "navigation/system_chrome.h"
#include "providers/app_theme_provider.h"
#include "rta_app.h"
#include "screens/app_routes.h"
#include "screens/licenses/kivo_dj_engine_licenses.h"
#include "screens/licenses/shipped_component_licenses.h"
#include "services/ai_backend_settings_service.h"
#include "services/app_locale_service.h"
#include "platform/plugin_registry.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/device_control/services/processor_password_store.h"
#include "services/app_update_gate.h"
#include "services/auth_provider.h"
#include "theme/platform_brightness.h"
#include "widgets/app_notification_overlay.h"

// The compiled-in assets live in a static library, so they are registered explicitly.
static void initAppResources() { Q_INIT_RESOURCE(app_assets); }

namespace quorvalen {

namespace {

// Preferred orientations and system UI mode; the desktop only records them.
void configureOrientation() {
    SystemChrome::setPreferredOrientations(
        {DeviceOrientation::portraitUp, DeviceOrientation::landscapeLeft, DeviceOrientation::landscapeRight});
    SystemChrome::requestImmersiveSticky();
}

// An unconfigured cloud, a missing initialiser and a thrown error all end in false, so the start
// goes on without sign-in. The launch is held by reference across the wait; it stays valid because
// it lives in runApp's coroutine frame.
QCoro::Task<bool> initializeFirebase(const AppLaunch& launch) {
    if (!launch.cloudOptions.isConfigured()) {
        qInfo().noquote() << "app_startup: Firebase não configurado; execute a etapa de configuração da nuvem "
                             "para habilitar o login.";
        co_return false;
    }
    try {
        // Thrown inside the try so that a missing initialiser is logged and answered like a
        // failing one.
        if (!launch.services.initializeCloud) throw std::runtime_error("no cloud initialiser");
        co_return co_await launch.services.initializeCloud(launch.cloudOptions, launch.plugins);
    } catch (const std::exception& error) {
        qWarning().noquote() << "app_startup: Falha ao inicializar Firebase:" << error.what();
    } catch (...) {
        qWarning().noquote() << "app_startup: Falha ao inicializar Firebase: unknown error";
    }
    co_return false;
}

// What prepareStartup hands to runApp. The pointers are shared because license registration, the
// password store, the update gate and the AppScope take the same objects.
struct PreparedStartup {
    StartupResult result;
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<AssetBundle> assets;
    std::shared_ptr<LicenseRegistry> licenses;
};

QCoro::Task<PreparedStartup> prepareStartup(const AppLaunch& launch) {
    PreparedStartup prepared;
    // Only logged: the start continues even when the folders could not be created.
    if (!launch.directories.ensureExist()) qWarning() << "app_startup: cannot create the application folders";
    prepared.preferences = std::make_shared<PreferenceStore>(preferenceFilePath(launch.directories));
    // Must come before the locale, the theme mode and the AI settings below, which work on this
    // store.
    prepared.preferences->load();
    prepared.assets = std::make_shared<AssetBundle>(launch.assetRoots);
    prepared.licenses = std::make_shared<LicenseRegistry>();

    registerKivoDjEngineLicenses(*prepared.licenses, prepared.assets);
    registerShippedComponentLicenses(*prepared.licenses, prepared.assets);
    configureOrientation();
    // The locale is settled and made active here, before runApp builds any widget.
    prepared.result.initialLocale = AppLocaleService(*prepared.preferences).loadInitialLocale(launch.systemLocale);
    syncActiveLocale(prepared.result.initialLocale);
    prepared.result.initialThemeMode = AppThemeProvider::loadSavedThemeMode(*prepared.preferences);
    // The one point where this function can suspend; the steps above run straight through.
    prepared.result.firebaseReady = co_await initializeFirebase(launch);
    AiBackendSettingsService(*prepared.preferences, launch.backendBaseUrl).forgetStoredApiKey();
    co_return prepared;
}

// The signed-in user's id, read through the navigator's root without listening.
std::optional<QString> currentUserId() {
    // An exception counts as nobody signed in, just like a missing navigator, root or user, so
    // callers have a single empty case to handle.
    try {
        Navigator* navigator = appNavigatorKey().currentState();
        RTAApp* root = navigator ? RTAApp::of(navigator) : nullptr;
        if (!root) return std::nullopt;
        const auto user = root->scope().account().currentUser();
        if (!user) return std::nullopt;
        return user->uid;
    } catch (...) {
        return std::nullopt;
    }
}

// Tells the user of each damaged file or value set aside so far, and of each one set aside later.
void tellSetAsideData(RTAApp* root) {
    const auto tell = [root] {
        for (const QString& name : SetAsideNotices::instance().take())
            showNotification(pickFor(root, "Saved data could not be read: “%1”. The damaged copy is kept aside.",
                                     "No se pudieron leer datos guardados: «%1». La copia dañada se conserva aparte.",
                                     "Não foi possível ler dados salvos: “%1”. A cópia danificada foi guardada à parte.")
                                 .arg(name),
                             root);
    };
    // Connected before the direct call below, so nothing set aside in between is missed. With root
    // as context the connection ends when root is destroyed, and the queued type shows the message
    // from the event loop instead of inside the code that raised the signal.
    QObject::connect(&SetAsideNotices::instance(), &SetAsideNotices::added, root, tell, Qt::QueuedConnection);
    tell();
}

void mount(QWidget* content, RTAApp* root) {
    QLayout* layout = content->layout();
    // A widget can have only one layout, so an existing one is reused and a margin-free one is
    // made only when there is none.
    if (!layout) {
        layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(root);
    root->show();
}

// The one app-wide processor connection, over the Bluetooth LE plug-in (absent: every link
// operation fails as unavailable).
void installProcessorConnection(const AppLaunch& launch, std::shared_ptr<PreferenceStore> preferences) {
    // The central and the scheduler are copied into locals so that the link factory captures them
    // and not the launch, which ends with runApp. The scheduler is dereferenced here, so it must
    // be set.
    auto central = launch.plugins ? launch.plugins->bleCentral : nullptr;
    Scheduler* scheduler = launch.scheduler;
    ProcessorConnection::install(ProcessorConnection::create(
        [central, scheduler] { return BleProcessorLink::create(central, *scheduler); }, *scheduler,
        std::make_shared<PrefsPasswordStore>(std::move(preferences))));
}

}  // namespace

QString preferenceFilePath(const AppDirectories& directories) {
    return QDir(directories.support).filePath("shared_preferences.json");
}

QCoro::Task<void> holdSplashForMinimumDuration(Scheduler& scheduler) {
    co_await scheduler.sleep(kMinimumSplashDuration);
}

// Takes the launch by value: the coroutine frame then owns it through every wait, including the
// one inside prepareStartup, which only refers to it.
QCoro::Task<void> runApp(AppLaunch launch) {
    PreparedStartup prepared = co_await prepareStartup(launch);

    // currentUserId is passed as a function, not as a value, because the root it looks through is
    // not mounted yet.
    auto announcements = launch.services.makeAnnouncements
                             ? launch.services.makeAnnouncements(currentUserId, prepared.result.firebaseReady)
                             : nullptr;
    // Covers both a missing factory and one that returned null.
    if (!announcements) announcements = std::make_shared<NoAnnouncements>();
    inputEqualizerRouteName = "/device-control/input-equalizer";
    installProcessorConnection(launch, prepared.preferences);

    std::shared_ptr<AppUpdateGate> gate;
    if (launch.services.openUpdateGate) {
        auto opening = launch.services.openUpdateGate(prepared.preferences, *launch.scheduler, launch.backendBaseUrl);
        gate = co_await std::move(opening);
    }
    // From here on there is a gate, which gate->start() below relies on without a test.
    if (!gate) gate = std::make_shared<AppUpdateGate>();
    appUpdateGate() = gate;

    // The waits above return to the event loop, where the window can be closed. Without this test
    // mount would work on a null content.
    if (!launch.content) {
        qWarning() << "app_startup: the window's content area went away before the root was mounted";
        co_return;
    }
    AppScope::Parts parts;
    parts.scheduler = launch.scheduler;
    parts.directories = launch.directories;
    parts.plugins = launch.plugins;
    parts.assets = prepared.assets;
    parts.preferences = prepared.preferences;
    parts.licenses = prepared.licenses;
    parts.brightness = launch.brightness ? launch.brightness : std::make_shared<DesktopBrightness>();
    // Copied, not moved, since the launch is still used after this block.
    parts.services = launch.services;
    parts.startup = prepared.result;
    parts.backendBaseUrl = launch.backendBaseUrl;
    parts.privacyPolicyUrl = launch.privacyPolicyUrl;
    // Not deleted here: mount adds the root to the content's layout, which makes the content its
    // parent and owner.
    auto* root = new RTAApp(std::make_unique<AppScope>(std::move(parts)), announcements, gate, launch.content);
    mount(launch.content, root);
    if (launch.onMounted) launch.onMounted(root);

    gate->start();

    // Turns null if the root is deleted during the wait below.
    QPointer<RTAApp> rootAlive(root);
    // The minimum counts from the mounted root, not from the process start, so slow preparation
    // adds to the time the splash is shown.
    co_await holdSplashForMinimumDuration(*launch.scheduler);
    if (!launch.content) co_return;
    if (launch.releaseFirstFrame) launch.releaseFirstFrame();
    // After the splash: a toast shown under it would run out unseen.
    if (rootAlive) tellSetAsideData(rootAlive);
}

// Resources are registered first because the coroutine starts running as soon as it is called.
void launchApp(AppLaunch launch) {
    initAppResources();
    detach(runApp(std::move(launch)), "app_startup");
}

}  // namespace quorvalen

#pragma once

#include <memory>

#include "core/assets/asset_bundle.h"
#include "core/storage/app_directories.h"
#include "core/storage/preference_store.h"
#include "models/app_locale.h"
#include "providers/app_locale_provider.h"
#include "providers/app_services.h"
#include "providers/app_theme_provider.h"
#include "providers/license_registry.h"
#include "services/app_locale_service.h"

namespace quorvalen {

class PlatformBrightness;
class Scheduler;

namespace platform {
struct PluginRegistry;
}

// What start-up found before the root was mounted.
struct StartupResult {
    bool firebaseReady = false;
    AppLocale initialLocale;
    ThemeMode initialThemeMode = ThemeMode::dark;
};

// The process's app-wide objects, owned by the root and handed to screens explicitly. The
// locale, theme-mode, audio device and account objects are created at their first read; the DJ
// engine host when the scope is built.
class AppScope {
public:
    struct Parts {
        Scheduler* scheduler = nullptr;
        AppDirectories directories;
        platform::PluginRegistry* plugins = nullptr;
        std::shared_ptr<AssetBundle> assets;
        std::shared_ptr<PreferenceStore> preferences;
        std::shared_ptr<LicenseRegistry> licenses;
        std::shared_ptr<PlatformBrightness> brightness;
        AppServices services;
        StartupResult startup;
        QString backendBaseUrl;
        QString privacyPolicyUrl;
    };

    explicit AppScope(Parts parts);
    ~AppScope();
    AppScope(const AppScope&) = delete;
    AppScope& operator=(const AppScope&) = delete;

    Scheduler& scheduler() const { return *parts_.scheduler; }
    const AppDirectories& directories() const { return parts_.directories; }
    platform::PluginRegistry* plugins() const { return parts_.plugins; }
    const AssetBundle& assets() const { return *parts_.assets; }
    PreferenceStore& preferences() const { return *parts_.preferences; }
    const std::shared_ptr<PreferenceStore>& sharedPreferences() const { return parts_.preferences; }
    const LicenseRegistry& licenses() const { return *parts_.licenses; }
    PlatformBrightness& brightness() const { return *parts_.brightness; }
    const AppServices& services() const { return parts_.services; }
    const StartupResult& startup() const { return parts_.startup; }
    bool cloudReady() const { return parts_.startup.firebaseReady; }
    // The backend's default base URL (deployment configuration; empty without one).
    const QString& backendBaseUrl() const { return parts_.backendBaseUrl; }
    // The maker's privacy-policy page (deployment configuration; empty without one).
    const QString& privacyPolicyUrl() const { return parts_.privacyPolicyUrl; }

    AppLocaleProvider& locale();
    AppThemeProvider& themeMode();
    AuthProvider& account();
    // Null while no audio device service is part of the build.
    AudioDeviceProvider* audioDevices();
    // Null while no DJ engine host is part of the build.
    KivoEngineHost* kivoEngineHost() const { return kivoEngineHost_.get(); }

    bool audioDevicesCreated() const { return audioDevicesCreated_; }
    bool accountCreated() const { return account_ != nullptr; }

private:
    Parts parts_;
    std::unique_ptr<AppLocaleProvider> locale_;
    std::unique_ptr<AppThemeProvider> themeMode_;
    std::unique_ptr<AuthProvider> account_;
    std::shared_ptr<AudioDeviceProvider> audioDevices_;
    bool audioDevicesCreated_ = false;
    std::shared_ptr<KivoEngineHost> kivoEngineHost_;
};

}  // namespace quorvalen

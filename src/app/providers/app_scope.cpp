/*
 * Builds the app-wide objects from the start-up parts and takes them down in a fixed order. Each
 * lazy getter creates its object once and then returns the same one.
 */
#include "providers/app_scope.h"

#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "services/auth_provider.h"
#include "theme/platform_brightness.h"

namespace quorvalen {

AppScope::AppScope(Parts parts) : parts_(std::move(parts)) {
    // The factory gets this scope while kivoEngineHost() is still null, but the parts are already
    // in place.
    if (parts_.services.makeKivoEngineHost) kivoEngineHost_ = parts_.services.makeKivoEngineHost(*this);
}

AppScope::~AppScope() {
    // The DJ engine host goes first: its parts may still use the other objects.
    if (kivoEngineHost_) kivoEngineHost_->dispose();
    // Drops only this scope's share, which is why dispose() is called explicitly first.
    kivoEngineHost_.reset();
    account_.reset();
    audioDevices_.reset();
    themeMode_.reset();
    locale_.reset();
}

AppLocaleProvider& AppScope::locale() {
    if (!locale_)
        locale_ = std::make_unique<AppLocaleProvider>(AppLocaleService(preferences()), parts_.startup.initialLocale);
    return *locale_;
}

AppThemeProvider& AppScope::themeMode() {
    if (!themeMode_) themeMode_ = std::make_unique<AppThemeProvider>(preferences(), parts_.startup.initialThemeMode);
    return *themeMode_;
}

AuthProvider& AppScope::account() {
    if (!account_) {
        if (parts_.services.makeAuthProvider) account_ = parts_.services.makeAuthProvider(cloudReady(), *this);
        // Reached both without a factory and when the factory returned null, so the reference
        // returned below is valid.
        if (!account_) account_ = std::make_unique<AuthProvider>(cloudReady(), nullptr);
    }
    return *account_;
}

AudioDeviceProvider* AppScope::audioDevices() {
    // A flag rather than the pointer marks the attempt, so a factory that returned null is not
    // called again.
    if (!audioDevicesCreated_) {
        audioDevicesCreated_ = true;
        if (parts_.services.makeAudioDeviceProvider) audioDevices_ = parts_.services.makeAudioDeviceProvider(*this);
    }
    return audioDevices_.get();
}

}  // namespace quorvalen

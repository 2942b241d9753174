/*
 * Keeps the theme mode in memory and in the preference store; a new mode is announced before it is
 * written, and a stored value without a meaning here reads as dark.
 */
#include "providers/app_theme_provider.h"

#include "core/storage/preference_store.h"

namespace quorvalen {

void AppThemeProvider::setThemeMode(ThemeMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit changed();
    store_.setInt(kPreferenceKey, static_cast<int>(mode));
}

ThemeMode AppThemeProvider::loadSavedThemeMode(const PreferenceStore& store) {
    if (!store.readable()) return ThemeMode::dark;
    const auto stored = store.getInt(kPreferenceKey);
    if (stored == 1) return ThemeMode::light;
    if (stored == 2) return ThemeMode::system;
    return ThemeMode::dark;
}

}  // namespace quorvalen

#pragma once

#include <QObject>

namespace quorvalen {

class PreferenceStore;

// Stored as 0, 1, 2 under "app_theme_mode".
enum class ThemeMode { dark = 0, light = 1, system = 2 };

// The app-wide theme mode.
class AppThemeProvider : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "app_theme_mode";

    AppThemeProvider(PreferenceStore& store, ThemeMode initial) : store_(store), mode_(initial) {}

    ThemeMode themeMode() const { return mode_; }
    // A different mode notifies, then is stored; a refused write keeps the new mode.
    void setThemeMode(ThemeMode mode);

    // 1 light, 2 system, anything else (or a storage error) dark.
    static ThemeMode loadSavedThemeMode(const PreferenceStore& store);

signals:
    void changed();

private:
    PreferenceStore& store_;
    ThemeMode mode_;
};

}  // namespace quorvalen

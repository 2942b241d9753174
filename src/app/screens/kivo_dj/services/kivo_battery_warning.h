#pragma once

#include <QCoro/QCoroTask>
#include <memory>

#include "core/async/listenable_value.h"
#include "core/channels/method_channel.h"

namespace quorvalen {

class PreferenceStore;

// The note that battery optimisation can close the app with the screen off, with the way to the
// platform's battery settings. Never visible off Android.
class KivoBatteryWarning {
public:
    static constexpr const char* kPreference = "kivo_dj_battery_warning_dont_show";
    static constexpr const char* kChannel = "kivo_dj/battery";

    KivoBatteryWarning(PreferenceStore& store, std::shared_ptr<platform::MethodChannels> channels, bool visible);

    // Off Android a warning that is not visible, without reading the preference. On Android it shows
    // unless the user asked not to see it again.
    static QCoro::Task<std::shared_ptr<KivoBatteryWarning>> open(PreferenceStore& store,
                                                                 std::shared_ptr<platform::MethodChannels> channels);

    ListenableValue<bool>& visible() { return visible_; }
    // Stores the choice, then hides. A refused write reloads the store and throws KivoStateError
    // "Could not save the battery warning preference"; the warning stays.
    QCoro::Task<void> dontShowAgain();
    // Asks the platform to open its battery settings, then hides.
    QCoro::Task<void> openSettings();
    void dispose() { visible_.dispose(); }

private:
    PreferenceStore& store_;
    MethodChannel channel_;
    ListenableValue<bool> visible_;
};

}  // namespace quorvalen

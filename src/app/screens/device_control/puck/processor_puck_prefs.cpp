/*
 * Keeps the floating button's visibility and place, and the device-control flag, in the preference
 * store, where a missing flag reads as true. The visibility is also mirrored in one process-wide
 * listenable that both its reader and its writer update, so listeners follow either path. The
 * device-control flag has no mirror and is read from the store on each call.
 */
#include "screens/device_control/puck/processor_puck_prefs.h"

#include "core/storage/preference_store.h"

namespace quorvalen {

namespace {
const std::string kEnabledKey = "processor_puck_enabled";
const std::string kDxKey = "processor_puck_dx";
const std::string kDyKey = "processor_puck_dy";
const std::string kDeviceControlKey = "device_control_enabled";
}  // namespace

ListenableValue<bool>& ProcessorPuckPrefs::enabled() {
    // Built on the first call and shared by later ones.
    static ListenableValue<bool> value(true);
    return value;
}

bool ProcessorPuckPrefs::isEnabled(const PreferenceStore& preferences) {
    const bool value = preferences.getBool(kEnabledKey).value_or(true);
    enabled().setValue(value);
    return value;
}

bool ProcessorPuckPrefs::setEnabled(PreferenceStore& preferences, bool value) {
    // Listeners hear the new value before the write and keep it even when the write returns false.
    enabled().setValue(value);
    return preferences.setBool(kEnabledKey, value);
}

std::optional<QPointF> ProcessorPuckPrefs::loadPosition(const PreferenceStore& preferences) {
    const auto dx = preferences.getDouble(kDxKey);
    const auto dy = preferences.getDouble(kDyKey);
    if (!dx || !dy) return std::nullopt;
    return QPointF(*dx, *dy);
}

bool ProcessorPuckPrefs::savePosition(PreferenceStore& preferences, QPointF position) {
    // Both in one write, so a failure never leaves half a position.
    return preferences.writeMany({{kDxKey, position.x()}, {kDyKey, position.y()}});
}

bool DeviceControlVisibility::isEnabled(const PreferenceStore& preferences) {
    return preferences.getBool(kDeviceControlKey).value_or(true);
}

bool DeviceControlVisibility::setEnabled(PreferenceStore& preferences, bool value) {
    return preferences.setBool(kDeviceControlKey, value);
}

}  // namespace quorvalen

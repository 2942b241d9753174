#pragma once

#include <QPointF>
#include <optional>

#include "core/async/listenable_value.h"

namespace quorvalen {

class PreferenceStore;

// Whether the floating processor button is shown, and where the user left it.
class ProcessorPuckPrefs {
public:
    // Process-wide; true until the start-up read or setEnabled says otherwise.
    static ListenableValue<bool>& enabled();

    // Reads "processor_puck_enabled" (absent: true) into enabled() and returns it.
    static bool isEnabled(const PreferenceStore& preferences);
    // Sets enabled() at once, then stores the value; false when the store failed.
    static bool setEnabled(PreferenceStore& preferences, bool value);
    // The stored centre as fractions of the area; none unless both coordinates are stored.
    static std::optional<QPointF> loadPosition(const PreferenceStore& preferences);
    static bool savePosition(PreferenceStore& preferences, QPointF position);
};

// The stored flag behind the settings screen's processor-control switch.
class DeviceControlVisibility {
public:
    static bool isEnabled(const PreferenceStore& preferences);
    static bool setEnabled(PreferenceStore& preferences, bool value);
};

}  // namespace quorvalen

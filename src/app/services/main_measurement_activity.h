#pragma once

#include "core/async/listenable_value.h"

namespace quorvalen {

// Process-wide: whether the main measurement is running (false at start). The analysers of the lab
// and of the alignment tell when theirs begins and ends; it runs while any of them does.
class MainMeasurementActivity {
public:
    static ListenableValue<bool>& running();
    static void began();
    // Ignored when none is running.
    static void ended();
};

}  // namespace quorvalen

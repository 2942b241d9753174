#pragma once

#include "core/async/listenable_value.h"

namespace quorvalen {

// Process-wide: whether the main measurement is running (false at start).
class MainMeasurementActivity {
public:
    static ListenableValue<bool>& running();
};

}  // namespace quorvalen

#pragma once

#include <QString>

#include "screens/device_control/models/input_source.h"

namespace quorvalen {

// The short label of an input source, the same in every language: "Custom", "RCA", "Bluetooth", "OPT".
QString inputSourceLabel(InputSource source);

}  // namespace quorvalen

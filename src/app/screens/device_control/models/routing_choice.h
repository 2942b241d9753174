#pragma once

#include <QString>

#include "screens/device_control/models/input_source.h"

namespace quorvalen {

// One selectable output routing: which input it takes and the value the routing command sends.
struct RoutingChoice {
    InputSource source = InputSource::rca;
    QString label;
    int wire = 0;

    bool operator==(const RoutingChoice& other) const = default;
    // "RoutingChoice(rca A+B = 8)".
    QString toString() const;
};

}  // namespace quorvalen

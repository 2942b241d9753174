#pragma once

#include "screens/system_view/model/system_view_model.h"

namespace quorvalen::testing {

// A declared way of count drivers of one family and size, on one output per way.
inline SystemVia wayOf(const QString& id, const QString& role, TransducerFamily family, std::optional<double> sizeIn,
                       int count, int output = 0) {
    SystemVia via;
    via.id = id;
    via.role = role;
    via.label = id;
    TransducerClass transducer;
    transducer.id = id + "_class";
    transducer.family = family;
    transducer.sizeIn = sizeIn;
    transducer.hpfMinHz = 20;
    transducer.lpfMaxHz = 20000;
    via.transducerClass = transducer;
    via.transducerCount = count;
    via.gainDb = 0.0;
    via.polarityInverted = false;
    via.outputs = {output};
    return via;
}

inline SystemVia cones(const QString& id, double inches, int count, int output = 0) {
    return wayOf(id, "grave", TransducerFamily::cone, inches, count, output);
}

// Two 18-inch cones, two 12-inch, four 8-inch, two horns and two tweeters.
inline SystemViewModel fiveWays() {
    SystemViewModel model;
    model.vias = {wayOf("sub", "sub", TransducerFamily::cone, 18, 2, 0),
                  wayOf("grave", "grave", TransducerFamily::cone, 12, 2, 1),
                  wayOf("medio", "medio", TransducerFamily::cone, 8, 4, 2),
                  wayOf("driver", "driver", TransducerFamily::compressionDriver, 2, 2, 3),
                  wayOf("tweeter", "tweeter", TransducerFamily::tweeter, 1, 2, 4)};
    return model;
}

}  // namespace quorvalen::testing

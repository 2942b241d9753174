#pragma once

#include <QHashFunctions>
#include <optional>

#include "screens/kivo_dj/models/kivo_enums.h"

namespace quorvalen {

// The latency of an output. Compared by source and flag only.
struct LatencyReading {
    std::optional<double> amountMs;
    LatencySource source = LatencySource::unknown;
    bool flag = false;

    static LatencyReading unknown() { return {}; }
    friend bool operator==(const LatencyReading& a, const LatencyReading& b) {
        return a.source == b.source && a.flag == b.flag;
    }
};

inline size_t qHash(const LatencyReading& reading, size_t seed = 0) {
    return qHashMulti(seed, int(reading.source), reading.flag);
}

}  // namespace quorvalen

/*
 * Builds a ViaTarget for a test through chained setters, which write into one held value and
 * return the builder. The implicit conversion hands out a copy, so a chain can stand where a
 * ViaTarget is expected and the builder can still be changed afterwards.
 */
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "screens/device_control/models/alignment_plan.h"

namespace quorvalen::testing {

// A plan way set field by field; what is not set stays unset.
class PlanWay {
public:
    explicit PlanWay(QString id) { way_.viaId = std::move(id); }

    PlanWay& gain(double db) { return set(way_.gainDb, db); }
    // Both fields are assigned each time, so a call without a slope clears one set earlier.
    PlanWay& hpf(double hz, std::optional<Slope> slope = std::nullopt) {
        way_.hpfHz = hz;
        way_.hpfSlope = std::move(slope);
        return *this;
    }
    PlanWay& lpf(double hz, std::optional<Slope> slope = std::nullopt) {
        way_.lpfHz = hz;
        way_.lpfSlope = std::move(slope);
        return *this;
    }
    PlanWay& unreadableLpf(QString kind) { return set(way_.lpfUnrecognizedKind, std::move(kind)); }
    PlanWay& delay(double ms) { return set(way_.delayMs, ms); }
    PlanWay& inverted() {
        way_.polarityInverted = true;
        return *this;
    }
    PlanWay& warning(QString text) {
        way_.warnings.push_back({std::move(text)});
        return *this;
    }
    // Replaces the whole channel list, whereas warning() adds to what is there.
    PlanWay& on(std::vector<int> channels) {
        way_.channels = std::move(channels);
        return *this;
    }
    operator ViaTarget() const { return way_; }

private:
    template <typename T, typename V>
    PlanWay& set(std::optional<T>& field, V value) {
        field = std::move(value);
        return *this;
    }
    ViaTarget way_;
};

}  // namespace quorvalen::testing

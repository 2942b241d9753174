/*
 * Compares, hashes and searches the ways of a system view. Equality and hash of a way cover the
 * same fields and reduce the transducer class to its id, so equal ways also hash alike. The
 * lookups scan the lists in order and return copies, or nothing when no entry fits.
 */
#include "screens/system_view/model/system_view_model.h"

#include <QHashFunctions>

namespace quorvalen {

namespace {
template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
    // The presence flag is mixed in too, so a missing value and a present zero feed different
    // input to the hash.
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}
std::optional<QString> classIdOf(const SystemVia& via) {
    return via.transducerClass ? std::optional<QString>(via.transducerClass->id) : std::nullopt;
}
}  // namespace

size_t qHash(const SystemViaFilter& filter, size_t seed) {
    return qHashMulti(seed, filter.frequencyHz, filter.label, filter.dbPerOctave);
}

// A field mixed into the hash below must also be compared here, or equal ways could land in
// different hash buckets.
bool SystemVia::operator==(const SystemVia& other) const {
    return id == other.id && role == other.role && label == other.label && classIdOf(*this) == classIdOf(other) &&
           transducerCount == other.transducerCount && gainDb == other.gainDb && highPass == other.highPass &&
           lowPass == other.lowPass && delayMs == other.delayMs && polarityInverted == other.polarityInverted &&
           allMuted == other.allMuted && outputs == other.outputs && mutedOutputs == other.mutedOutputs &&
           invertedOutputs == other.invertedOutputs && unevenSettings == other.unevenSettings &&
           unverified == other.unverified && inputs == other.inputs;
}

size_t qHash(const SystemVia& via, size_t seed) {
    seed = qHashMulti(seed, via.id, via.role, via.label, via.transducerCount, via.allMuted, via.unverified);
    seed = hashOptional(classIdOf(via), seed);
    seed = hashOptional(via.gainDb, seed);
    seed = hashOptional(via.highPass, seed);
    seed = hashOptional(via.lowPass, seed);
    seed = hashOptional(via.delayMs, seed);
    seed = hashOptional(via.polarityInverted, seed);
    seed = qHashRange(via.outputs.begin(), via.outputs.end(), seed);
    seed = qHashRange(via.mutedOutputs.begin(), via.mutedOutputs.end(), seed);
    seed = qHashRange(via.invertedOutputs.begin(), via.invertedOutputs.end(), seed);
    // A QSet has no fixed iteration order, so its elements are combined independently of order.
    // The lists above are compared in order and hashed in order.
    seed = qHashRangeCommutative(via.unevenSettings.begin(), via.unevenSettings.end(), seed);
    for (const auto& input : via.inputs) seed = hashOptional(input, seed);
    return seed;
}

std::optional<SystemVia> SystemViewModel::viaById(const QString& id) const {
    for (const SystemVia& via : vias)
        if (via.id == id) return via;
    return std::nullopt;
}

// Undeclared outputs are searched first, so they win if an id occurs in both lists.
std::optional<SystemVia> SystemViewModel::cardOf(const QString& id) const {
    for (const SystemVia& output : undeclaredOutputs)
        if (output.id == id) return output;
    return viaById(id);
}

std::optional<double> SystemViewModel::longestSetbackMs() const {
    std::optional<double> longest;
    for (const SystemVia& via : vias)
        if (via.delayMs && *via.delayMs > 0 && (!longest || *via.delayMs > *longest)) longest = via.delayMs;
    return longest;
}

}  // namespace quorvalen

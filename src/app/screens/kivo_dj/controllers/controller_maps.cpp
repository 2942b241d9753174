/*
 * Gives the stored names of the enums, decodes relative controller values, and implements the
 * lookups and changes on map values. Each set of names is written once, in the value-to-name
 * function, and the reverse function searches through it. bind and withMap copy their object,
 * alter the copy and return it, so a caller must keep the result. Lookups scan the vectors from
 * the front.
 */
#include "screens/kivo_dj/controllers/controller_maps.h"

#include <algorithm>
#include <stdexcept>

namespace quorvalen {

QString controlTypeName(ControlType type) {
    switch (type) {
        case ControlType::button: return QStringLiteral("button");
        case ControlType::position: return QStringLiteral("position");
        case ControlType::relative: break;
    }
    return QStringLiteral("relative");
}

std::optional<ControlType> controlTypeNamed(const QString& name) {
    // A new enum value must be added to this list too, or its name can be written but not read
    // back.
    for (ControlType type : {ControlType::button, ControlType::position, ControlType::relative})
        if (controlTypeName(type) == name) return type;
    return std::nullopt;
}

QString relativeEncodingName(RelativeEncoding encoding) {
    switch (encoding) {
        case RelativeEncoding::offset64: return QStringLiteral("offset64");
        case RelativeEncoding::twosComplement: return QStringLiteral("twosComplement");
        case RelativeEncoding::signMagnitude: break;
    }
    return QStringLiteral("signMagnitude");
}

std::optional<RelativeEncoding> relativeEncodingNamed(const QString& name) {
    for (RelativeEncoding encoding :
         {RelativeEncoding::offset64, RelativeEncoding::twosComplement, RelativeEncoding::signMagnitude})
        if (relativeEncodingName(encoding) == name) return encoding;
    return std::nullopt;
}

int relativeStepsOf(RelativeEncoding encoding, int value) {
    if (value < 0 || value > 127) throw std::out_of_range("value: " + std::to_string(value) + " is not in 0..127");
    switch (encoding) {
        // 64 is rest: 65 gives 1 and 63 gives -1.
        case RelativeEncoding::offset64: return value - 64;
        // The upper half is negative: 127 gives -1 and 64 gives -64.
        case RelativeEncoding::twosComplement: return value < 64 ? value : value - 128;
        case RelativeEncoding::signMagnitude: break;
    }
    // 64 is the sign bit and the rest is the size: 65 gives -1, 127 gives -63 and 64 gives 0.
    return value < 64 ? value : 64 - value;
}

QString ControllerBinding::toString() const {
    return QStringLiteral("ControllerBinding(") + actionId + QStringLiteral(", ") + controlTypeName(type) + QLatin1Char(')');
}

ControllerMap ControllerMap::bind(const MidiControlId& control, const ControllerBinding& binding) const {
    ControllerMap made = *this;
    // A known control keeps its place in the order; a new one goes to the end.
    for (auto& [id, bound] : made.bindings)
        if (id == control) {
            bound = binding;
            return made;
        }
    made.bindings.emplace_back(control, binding);
    return made;
}

// The pointer leads into this map's own vector, so it must not outlive the map or a change to
// bindings.
const ControllerBinding* ControllerMap::bindingOf(const MidiControlId& control) const {
    for (const auto& [id, bound] : bindings)
        if (id == control) return &bound;
    return nullptr;
}

// When several controls drive the same action, the one bound first is returned.
std::optional<MidiControlId> ControllerMap::controlOf(const QString& actionId) const {
    for (const auto& [id, bound] : bindings)
        if (bound.actionId == actionId) return id;
    return std::nullopt;
}

ControllerMap ControllerMaps::mapFor(const QString& model) const {
    for (const ControllerMap& map : maps)
        if (map.model == model) return map;
    return ControllerMap{model, {}, {}};
}

ControllerMaps ControllerMaps::withMap(const ControllerMap& map) const {
    ControllerMaps made = *this;
    // Replacing in place keeps one map per model and leaves their order as it was.
    for (ControllerMap& stored : made.maps)
        if (stored.model == map.model) {
            stored = map;
            return made;
        }
    made.maps.push_back(map);
    return made;
}

}  // namespace quorvalen

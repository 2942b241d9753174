#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "screens/kivo_dj/controllers/kivo_action_catalog.h"
#include "screens/kivo_dj/controllers/midi_event.h"

namespace quorvalen {

enum class RelativeEncoding { offset64, twosComplement, signMagnitude };

QString controlTypeName(ControlType type);
std::optional<ControlType> controlTypeNamed(const QString& name);
QString relativeEncodingName(RelativeEncoding encoding);
std::optional<RelativeEncoding> relativeEncodingNamed(const QString& name);
// The signed steps of one relative value 0..127; std::out_of_range ("value") otherwise.
int relativeStepsOf(RelativeEncoding encoding, int value);

struct ControllerBinding {
    QString actionId;
    ControlType type = ControlType::button;
    std::optional<RelativeEncoding> encoding;

    QString toString() const;
    friend bool operator==(const ControllerBinding&, const ControllerBinding&) = default;
};

// The bindings of one controller model. Values only: operations give new maps.
struct ControllerMap {
    QString model;
    std::vector<std::pair<MidiControlId, ControllerBinding>> bindings;  // insertion order
    // Stored entries that could not be read, kept as read to be written back.
    std::vector<nlohmann::ordered_json> unread;

    ControllerMap bind(const MidiControlId& control, const ControllerBinding& binding) const;
    const ControllerBinding* bindingOf(const MidiControlId& control) const;
    std::optional<MidiControlId> controlOf(const QString& actionId) const;
};

struct ControllerMaps {
    std::int64_t version = 1;
    std::vector<ControllerMap> maps;  // one per model, in order
    std::set<QString> disabledInputs;

    // The stored map, or an empty one of that model.
    ControllerMap mapFor(const QString& model) const;
    bool isInputEnabled(const QString& stableKey) const { return !disabledInputs.count(stableKey); }
    ControllerMaps withMap(const ControllerMap& map) const;
};

}  // namespace quorvalen

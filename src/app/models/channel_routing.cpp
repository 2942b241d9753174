/*
 * Converts channel routings and their enums to text and JSON and back. toMap writes the names
 * given by the two name functions, while fromMap compares with its own literals, so a renamed
 * value has to change in both places or stored routings fall back to defaults.
 */
#include "models/channel_routing.h"

#include <stdexcept>

namespace quorvalen {

QString channelSourceTypeName(ChannelSourceType type) {
    return type == ChannelSourceType::outputBridge ? QStringLiteral("outputBridge") : QStringLiteral("inputDevice");
}

QString channelSideName(ChannelSide side) {
    return side == ChannelSide::right ? QStringLiteral("right") : QStringLiteral("left");
}

QString toString(ChannelSourceType type) { return "ChannelSourceType." + channelSourceTypeName(type); }
QString toString(ChannelSide side) { return "ChannelSide." + channelSideName(side); }

ChannelSide otherSide(ChannelSide side) { return side == ChannelSide::left ? ChannelSide::right : ChannelSide::left; }

// The three keys are written even when a value is unset, for example
// {"channelSide":null,"deviceId":null,"sourceType":"outputBridge"}.
nlohmann::json ChannelRouting::toMap() const {
    nlohmann::json map = nlohmann::json::object();
    map["sourceType"] = channelSourceTypeName(sourceType).toStdString();
    map["deviceId"] = deviceId ? nlohmann::json(deviceId->toStdString()) : nlohmann::json(nullptr);
    map["channelSide"] = channelSide ? nlohmann::json(channelSideName(*channelSide).toStdString()) : nlohmann::json(nullptr);
    return map;
}

ChannelRouting ChannelRouting::fromMap(const nlohmann::json& map) {
    if (!map.is_object()) throw std::invalid_argument("a channel routing must be a JSON object");
    ChannelRouting routing;
    // A missing, non-text or unknown name leaves the default, inputDevice.
    if (auto it = map.find("sourceType"); it != map.end() && it->is_string() && *it == "outputBridge")
        routing.sourceType = ChannelSourceType::outputBridge;
    // Missing or null leaves the side unset, but any other value than "right" selects left, so
    // "middle" reads as left.
    if (auto it = map.find("channelSide"); it != map.end() && !it->is_null())
        routing.channelSide = (it->is_string() && *it == "right") ? ChannelSide::right : ChannelSide::left;
    if (auto it = map.find("deviceId"); it != map.end() && !it->is_null())
        routing.deviceId = QString::fromStdString(it->get<std::string>());
    return routing;
}

// The bridge ignores device and side. An input device needs both: with only an id it still reads
// "Not configured".
QString ChannelRouting::toString() const {
    if (sourceType == ChannelSourceType::outputBridge) return QStringLiteral("Output Bridge");
    if (deviceId && channelSide) return channelSideName(*channelSide).toUpper() + " from " + *deviceId;
    return QStringLiteral("Not configured");
}

}  // namespace quorvalen

#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

enum class ChannelSourceType { inputDevice, outputBridge };
enum class ChannelSide { left, right };

QString channelSourceTypeName(ChannelSourceType type);
QString channelSideName(ChannelSide side);
// "ChannelSourceType.inputDevice", "ChannelSide.left".
QString toString(ChannelSourceType type);
QString toString(ChannelSide side);
ChannelSide otherSide(ChannelSide side);

// Where the measurement or the reference signal comes from.
struct ChannelRouting {
    ChannelSourceType sourceType = ChannelSourceType::inputDevice;
    std::optional<QString> deviceId;
    std::optional<ChannelSide> channelSide;

    static ChannelRouting inputDevice(const QString& deviceId, ChannelSide side) {
        return {ChannelSourceType::inputDevice, deviceId, side};
    }

    // Keys "sourceType", "deviceId", "channelSide"; absent values as null.
    nlohmann::json toMap() const;
    // Unknown names fall back as stored files expect; a "deviceId" that is neither text nor null
    // throws nlohmann::json::type_error, a map that is no JSON object std::invalid_argument.
    static ChannelRouting fromMap(const nlohmann::json& map);
    // The compact JSON text stored in the preferences.
    std::string toJsonText() const { return toMap().dump(); }

    // "LEFT from <id>", "Output Bridge" or "Not configured".
    QString toString() const;
    friend bool operator==(const ChannelRouting&, const ChannelRouting&) = default;
};

}  // namespace quorvalen

/*
 * Gives each microphone option a shown name and a key to remember it by, and writes the reported
 * microphone as JSON. The options and the reported selection are separate types that share only
 * the placement names.
 */
#include "screens/ai_alignment/models/mic_option.h"

namespace quorvalen {

QString micPlacementName(MicPlacement placement) {
    switch (placement) {
    case MicPlacement::external: return QStringLiteral("external");
    case MicPlacement::back: return QStringLiteral("back");
    case MicPlacement::bottom: return QStringLiteral("bottom");
    case MicPlacement::front: return QStringLiteral("front");
    case MicPlacement::unplaced: return QStringLiteral("unplaced");
    }
    return {};
}

// The number appears only from the second namesake on: "USB" stays "USB", number 2 reads "USB ·
// 2".
QString MicOption::displayName() const {
    return number == 1 ? name : name + QStringLiteral(" · ") + QString::number(number);
}

// Built-in placements use the placement alone, "back" for example, so a change of name keeps the
// key. External and unplaced ones need number and name to stay apart, as in "external:2:USB".
QString MicOption::memoryKey() const {
    if (placement == MicPlacement::external || placement == MicPlacement::unplaced)
        return micPlacementName(placement) + ':' + QString::number(number) + ':' + name;
    return micPlacementName(placement);
}

QString MicOption::toString() const { return "MicOption(" + memoryKey() + ", id: " + id + ")"; }

nlohmann::ordered_json MicSelection::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // Unknown texts are left out rather than written as "", while the two flags are written in
    // every case.
    if (!port.isEmpty()) json["port"] = port.toStdString();
    if (!dataSource.isEmpty()) json["dataSource"] = dataSource.toStdString();
    if (!polarPattern.isEmpty()) json["polarPattern"] = polarPattern.toStdString();
    if (!mode.isEmpty()) json["mode"] = mode.toStdString();
    json["isBack"] = isBack;
    json["isExternal"] = isExternal;
    return json;
}

}  // namespace quorvalen

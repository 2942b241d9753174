#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

// Where a microphone sits; also the order in which options are offered.
enum class MicPlacement { external, back, bottom, front, unplaced };

QString micPlacementName(MicPlacement placement);

// One microphone the user may measure with.
struct MicOption {
    QString id;  // the input device's id in the device catalogue
    std::optional<QString> dataSourceId;
    MicPlacement placement = MicPlacement::unplaced;
    QString name;
    int number = 1;  // 2, 3, ... for further external options of the same name

    QString displayName() const;
    QString memoryKey() const;
    QString toString() const;
    friend bool operator==(const MicOption&, const MicOption&) = default;
};

// The microphone in use as the platform reports it; empty means unknown.
struct MicSelection {
    static constexpr const char* kMeasurementMode = "AVAudioSessionModeMeasurement";

    QString port;
    QString dataSource;
    bool isBack = false;
    QString polarPattern;
    bool isExternal = false;
    std::optional<MicPlacement> placement;
    QString mode;

    bool isKnown() const { return !port.isEmpty() || !dataSource.isEmpty(); }
    bool isSameInputAs(const MicSelection& other) const {
        return port == other.port && dataSource == other.dataSource;
    }
    bool isUnprocessed() const { return mode == kMeasurementMode; }
    bool processingSuspected() const { return !mode.isEmpty() && mode != kMeasurementMode; }
    nlohmann::ordered_json toJson() const;
    friend bool operator==(const MicSelection&, const MicSelection&) = default;
};

// Which microphone to measure with, as asked of the user.
struct MicQuestion {
    QList<MicOption> options;  // in choice order
    MicOption preselected;
    std::optional<MicOption> recommended;  // none for the interface kind
};

}  // namespace quorvalen

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/models/capture_records.h"
#include "screens/ai_alignment/models/mic_option.h"

namespace quorvalen {

// The two stored takes of a polarity probe and the ways the flipped take inverted.
struct PolarityProbeCaptures {
    ViaCapture reference;
    ViaCapture flipped;
    QStringList flippedViaIds;
};

// Everything one measurement round sends to the alignment service.
struct MeasurementSubmission {
    QString purpose;
    // In the order of the declared ways.
    QList<ViaCapture> wayCaptures;
    std::optional<PolarityProbeCaptures> probe;
    std::optional<ViaCapture> summed;
    int sampleRate = 0;
    // "sweep" or "inputRight".
    QString referenceSource;
    std::optional<MicSelection> microphone;
    bool allowLabelMismatch = false;
    std::chrono::system_clock::time_point createdAt;
};

// The name of this client's UI engine in every payload.
inline constexpr const char* kPayloadEngine = "qt";

// "raw_isolated" for a "set_a" round, "xover_isolated" for the others.
QString measurementStateFor(const QString& purpose);
// UTC with milliseconds, microseconds when they are not zero, and a trailing "Z".
QString payloadTimestamp(std::chrono::system_clock::time_point time);
// One capture as a snapshot; a missing role is written as null.
nlohmann::ordered_json buildSnapshotPayload(const ViaCapture& capture, const QString& name,
                                            const std::optional<QString>& role, const QString& state);
// The measurement document of a round, keys in the service's order.
nlohmann::ordered_json buildSubmissionPayload(const MeasurementSubmission& submission);

// The stored captures of the declared ways, in way order.
QList<ViaCapture> wayCapturesInOrder(const AiAlignmentFlowState& state);
// Both probe takes when the round has them and both are stored.
std::optional<PolarityProbeCaptures> probeForSubmission(const AiAlignmentFlowState& state);

}  // namespace quorvalen

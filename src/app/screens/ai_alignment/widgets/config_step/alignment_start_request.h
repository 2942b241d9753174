#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/models/output_gain_mode.h"
#include "screens/device_control/models/input_source.h"

namespace quorvalen {

// The source a session must measure from, for the processor it was answered on (none when the link
// was not connected).
struct AnsweredInputSource {
    std::optional<QString> processorId;
    InputSource source = InputSource::rca;
    bool operator==(const AnsweredInputSource&) const = default;
};

// What the configuration step hands to the start of a session.
struct AlignmentStartRequest {
    QList<AiViaConfig> vias;
    QString curve;
    std::optional<double> boostDb;
    std::optional<double> trebleDb;
    AlignmentEngineKind engine = AlignmentEngineKind::interface;
    std::optional<AnsweredInputSource> inputSource;
    OutputGainMode outputGains = OutputGainMode::adjust;
};

}  // namespace quorvalen

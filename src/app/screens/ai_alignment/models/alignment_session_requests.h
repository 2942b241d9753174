#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/models/output_gain_mode.h"

namespace quorvalen {

// What a new alignment session is asked for.
struct SessionCreation {
    QList<AiViaConfig> vias;
    QString targetCurveType = "flat";
    std::optional<double> bassBoostDb;
    std::optional<double> trebleDb;
    AlignmentEngineKind engine = AlignmentEngineKind::interface;
    std::optional<nlohmann::ordered_json> context;  // the session context's JSON form
    OutputGainMode outputGainMode = OutputGainMode::adjust;

    // "vias", "profileId", "targetCurve", then "engine", "context" and "adjustOutputGains" only
    // when they differ from the defaults.
    nlohmann::ordered_json toJson() const;
};

// The answer to a pending question.
struct SessionResume {
    bool approve = true;
    QString interruptId;
    std::optional<QString> action;
    std::optional<nlohmann::ordered_json> confirmation;

    // "decision", "action" (when given), "interruptId", "notes", "confirmation" (when given).
    nlohmann::ordered_json toJson() const;
};

}  // namespace quorvalen

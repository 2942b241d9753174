#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

#include "screens/ai_alignment/models/alignment_alternative.h"
#include "screens/ai_alignment/models/kept_gains_reading.h"
#include "screens/ai_alignment/models/output_gain_mode.h"
#include "screens/ai_alignment/models/pending_interrupt.h"

namespace quorvalen {

// One answer of the alignment service about a session.
struct AlignmentSessionView {
    static constexpr const char* kAwaitingFirstMeasurement = "aguardando_medicao_a";
    static constexpr const char* kCompleted = "concluida";
    static constexpr const char* kRejected = "rejeitada";
    static constexpr const char* kEndedWithoutApproval = "encerrada_sem_aprovacao";
    static constexpr const char* kAbandoned = "abandonada";

    QString sessionId;
    QString status;
    int stage = 0;
    std::optional<PendingInterrupt> pendingInterrupt;
    nlohmann::json proposals = nlohmann::json::object();
    bool acceptsStage3Alternatives = false;
    bool acceptsSetBPolarityProbe = false;
    bool acceptsDelayReadings = false;
    std::optional<bool> adjustOutputGains;

    // Lenient for texts and objects; a "stage" or "loopCount" that is not a number, and the
    // interrupt's strict fields, throw ModelTypeError.
    static AlignmentSessionView fromJson(const nlohmann::json& json);
    // "adjustOutputGains" when it is a JSON boolean.
    static std::optional<bool> outputGainModeOf(const nlohmann::json& json);
    // The stage name that keys a stage's proposal: 1 "gain", 2 "crossover", 3 "alignment".
    static QString stageName(int stage);

    bool isTerminal() const;
    bool isCompleted() const { return status == kCompleted; }
    bool isEndedWithoutApproval() const { return status == kEndedWithoutApproval; }
    // The interrupt's report, else the "verification" proposal, when it is an object.
    std::optional<nlohmann::json> verificationReport() const;
    // Only for a terminal session with a confirmation; ModelFormatError for one without a boolean "confirmed".
    std::optional<bool> inversionConfirmed() const;
    QStringList confirmedInversionViaIds() const;
    bool hasNoAlignmentResult() const;
    // The stage proposals other than the pending one's, by stage number.
    QMap<int, nlohmann::json> approvedStageProposals() const;
    QList<AlignmentAlternative> offeredAlternatives() const;
    // The gain stage's report, only in a session that keeps the output gains.
    std::optional<KeptGainsReading> keptGainsReading() const;
};

}  // namespace quorvalen

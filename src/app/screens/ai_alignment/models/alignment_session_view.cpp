/*
 * Reads one service answer into a view and derives from it what the flow needs to know. Stage
 * proposals stay as raw JSON keyed by stage name, and the derived methods look them up on each
 * call. Many results depend on whether an interrupt is pending: it supplies the verification
 * report, marks the stage still undecided and carries the alternatives on offer.
 */
#include "screens/ai_alignment/models/alignment_session_view.h"

#include "core/json/json_fields.h"
#include "screens/ai_alignment/models/model_json.h"
#include "screens/ai_alignment/models/model_read_error.h"

namespace quorvalen {

using namespace model_json;

AlignmentSessionView AlignmentSessionView::fromJson(const nlohmann::json& json) {
    AlignmentSessionView view;
    view.sessionId = text(json, "sessionId");
    view.status = text(json, "status");
    view.stage = optionalInt(json, "stage").value_or(0);
    // The value is not kept; the call is here because it throws when "loopCount" is not a number.
    optionalInt(json, "loopCount");
    if (const auto interrupt = optionalObject(json, "pendingInterrupt"))
        view.pendingInterrupt = PendingInterrupt::fromJson(*interrupt);
    view.proposals = optionalObject(json, "proposals").value_or(nlohmann::json::object());
    view.acceptsStage3Alternatives = isTrue(json, "acceptsStage3Alternatives");
    view.acceptsSetBPolarityProbe = isTrue(json, "acceptsSetBPolarityProbe");
    view.acceptsDelayReadings = isTrue(json, "acceptsDelayReadings");
    view.adjustOutputGains = outputGainModeOf(json);
    return view;
}

std::optional<bool> AlignmentSessionView::outputGainModeOf(const nlohmann::json& json) {
    const nlohmann::json& value = jsonField(json, "adjustOutputGains");
    // Nothing is kept apart from false, because keptGainsReading acts only on an explicit false.
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

QString AlignmentSessionView::stageName(int stage) {
    switch (stage) {
    case 1: return "gain";
    case 2: return "crossover";
    case 3: return "alignment";
    default: return {};
    }
}

bool AlignmentSessionView::isTerminal() const {
    // A status outside these four, also an unknown one, counts as not terminal.
    return status == kCompleted || status == kRejected || status == kEndedWithoutApproval || status == kAbandoned;
}

std::optional<nlohmann::json> AlignmentSessionView::verificationReport() const {
    // A pending interrupt decides alone: the "verification" proposal is not consulted, whatever
    // the interrupt's report holds.
    if (pendingInterrupt) return pendingInterrupt->report;
    return optionalObject(proposals, "verification");
}

std::optional<bool> AlignmentSessionView::inversionConfirmed() const {
    if (!isTerminal()) return std::nullopt;
    const std::optional<nlohmann::json> report = verificationReport();
    if (!report || !report->contains("inversion_confirmation")) return std::nullopt;
    // The const operator[] requires the key to exist, which the contains check above ensures.
    const nlohmann::json& confirmation = (*report)["inversion_confirmation"];
    const nlohmann::json& confirmed = jsonField(confirmation, "confirmed");
    // Throwing keeps a malformed confirmation from being read as "not confirmed".
    if (!confirmed.is_boolean()) throw ModelFormatError("Invalid inversion confirmation");
    return confirmed.get<bool>();
}

QStringList AlignmentSessionView::confirmedInversionViaIds() const {
    // An absent answer differs from true as well, so it gives an empty list; the exception for a
    // malformed confirmation passes through.
    if (inversionConfirmed() != true) return {};
    return inversionViaIdsOf(verificationReport());
}

bool AlignmentSessionView::hasNoAlignmentResult() const { return jsonField(proposals, "alignment").is_null(); }

QMap<int, nlohmann::json> AlignmentSessionView::approvedStageProposals() const {
    QMap<int, nlohmann::json> approved;
    if (!pendingInterrupt) return approved;
    for (int stage = 1; stage <= 3; ++stage) {
        // The pending stage is still undecided: with stage 3 pending, only stages 1 and 2 can be
        // returned.
        if (pendingInterrupt->stage == stage) continue;
        const nlohmann::json& proposal = jsonField(proposals, stageName(stage).toUtf8().constData());
        if (proposal.is_object() && text(proposal, "kind") == "proposal") approved.insert(stage, proposal);
    }
    return approved;
}

QList<AlignmentAlternative> AlignmentSessionView::offeredAlternatives() const {
    QList<AlignmentAlternative> offered;
    if (!acceptsStage3Alternatives || !pendingInterrupt || pendingInterrupt->kind != PendingInterrupt::kApproval ||
        pendingInterrupt->stage != 3)
        return offered;
    // Walking the known alternatives fixes the order and drops unknown texts: "skip", "x",
    // "remeasure" gives remeasure, then skip.
    for (AlignmentAlternative alternative : allAlignmentAlternatives())
        if (pendingInterrupt->alternatives.contains(wireValue(alternative))) offered << alternative;
    return offered;
}

std::optional<KeptGainsReading> AlignmentSessionView::keptGainsReading() const {
    if (adjustOutputGains != false) return std::nullopt;
    return KeptGainsReading::tryParse(jsonField(proposals, "gain"));
}

}  // namespace quorvalen

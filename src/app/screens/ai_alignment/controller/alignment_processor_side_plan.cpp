/*
 * Turns the proposals of an alignment session into a plan and stores it through planStore_. The
 * gain, alignment and crossover parts are gathered from the session view; for a completed session,
 * the confirmed inversions are then worked into the vias. Without a store, without usable
 * proposals or with an empty plan, nothing is written.
 */
#include <QDateTime>
#include <exception>

#include "screens/ai_alignment/controller/alignment_processor_side.h"
#include "screens/device_control/models/processor_profile.h"

namespace quorvalen {

namespace {

// A missing key and a value of another type both become null, so the caller needs just one is_null
// test for each part.
nlohmann::json objectOrNull(const nlohmann::json& proposals, const char* key) {
    const auto found = proposals.find(key);
    return found != proposals.end() && found->is_object() ? *found : nlohmann::json();
}

// The plan with the confirmed ways' polarity turned over, as the processor holds it after the inversion.
std::optional<AlignmentPlan> withInvertedVias(const AlignmentPlan& plan, const QStringList& inverted) {
    // The JSON detour replaces the vias and carries everything else in the plan over as it was.
    // The flag is toggled, not set: a listed via that was already inverted ends up not inverted.
    nlohmann::ordered_json json = plan.toJson();
    nlohmann::ordered_json vias = nlohmann::ordered_json::array();
    for (ViaTarget via : plan.vias()) {
        if (inverted.contains(via.viaId)) via.polarityInverted = !via.polarityInverted;
        vias.push_back(via.toJson());
    }
    json["vias"] = std::move(vias);
    return AlignmentPlan::fromJson(json);
}

}  // namespace

void AlignmentProcessorSide::persistProcessorPlan(const AlignmentSessionView& view) {
    if (!planStore_ || !view.proposals.is_object() || view.proposals.empty()) return;
    try {
        AlignmentPlan::Sources sources;
        sources.gain = objectOrNull(view.proposals, "gain");
        sources.alignment = objectOrNull(view.proposals, "alignment");
        const nlohmann::json crossover = objectOrNull(view.proposals, "crossover");
        if (sources.gain.is_null() && sources.alignment.is_null() && crossover.is_null()) return;
        sources.savedAtIso = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        sources.sessionId = view.sessionId;
        sources.gainsKept = view.adjustOutputGains == false;
        sources.channelsByVia = channelsByVia();
        std::optional<AlignmentPlan> plan = AlignmentPlan::fromProposals(crossover, ProcessorProfile::defaultProfile(), sources);
        // Only a completed session has confirmed inversions worked in; before that, the plan keeps
        // the proposed polarity.
        if (view.isCompleted()) {
            const QStringList inverted = view.confirmedInversionViaIds();
            if (!inverted.isEmpty()) plan = withInvertedVias(*plan, inverted);
        }
        // Tested here because withInvertedVias returns an optional too and may have replaced the
        // plan with nothing.
        if (plan && !plan->isEmpty()) planStore_->savePlan(*plan);
    } catch (const std::exception&) {
        // The previous plan stays.
    }
}

}  // namespace quorvalen

/*
 * Derives new flow states from old ones and answers what a measuring round consists of. copyWith
 * applies a set of changes to a copy, while restartedAt begins almost afresh. The round is one
 * sequence indexed by viaIndex: isolated vias first, then the two probe takes if there are any.
 * The counting and lookup methods all build on isolatedViaCount, so they must agree on that order.
 */
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

namespace {

// An unset change means "leave as is", so a plain field can be replaced but not emptied this way.
template <typename T>
void take(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}

// An optional field needs the separate clear flag, because an unset change already means no
// change. Clear wins when both are given.
template <typename T>
void take(std::optional<T>& field, const std::optional<T>& change, bool clear) {
    if (clear) field.reset();
    else if (change) field = *change;
}

}  // namespace

AiAlignmentFlowState AiAlignmentFlowState::copyWith(const Changes& c) const {
    AiAlignmentFlowState next = *this;
    take(next.step, c.step);
    // With clear fixed to false, a change can replace the session but not remove it; restartedAt
    // gives a state without one.
    take(next.session, c.session, false);
    take(next.vias, c.vias);
    take(next.engineKind, c.engineKind);
    take(next.measurementPurpose, c.measurementPurpose);
    take(next.provesByInversion, c.provesByInversion);
    take(next.probesPolarityAfterVias, c.probesPolarityAfterVias);
    take(next.readsDelayOfEachVia, c.readsDelayOfEachVia);
    take(next.viaIndex, c.viaIndex);
    take(next.captures, c.captures);
    take(next.probeCaptures, c.probeCaptures);
    take(next.summedCapture, c.summedCapture, c.clearSummedCapture);
    take(next.isLive, c.isLive);
    take(next.capture, c.capture);
    take(next.advancesByHand, c.advancesByHand);
    take(next.latestFrame, c.latestFrame, c.clearLatestFrame);
    take(next.latestLevel, c.latestLevel, c.clearLatestLevel);
    take(next.levelReading, c.levelReading, c.clearLevelReading);
    take(next.isSettingLoopbackGain, c.isSettingLoopbackGain);
    take(next.isRedoingLevel, c.isRedoingLevel);
    take(next.isRaisingForWeakVia, c.isRaisingForWeakVia);
    take(next.levelAutoStatus, c.levelAutoStatus);
    take(next.levelMasterDb, c.levelMasterDb, c.clearLevelMasterDb);
    take(next.levelNoiseFloorDbfs, c.levelNoiseFloorDbfs, false);
    take(next.prepZeroedChannels, c.prepZeroedChannels, false);
    take(next.prepUnconfirmedChannels, c.prepUnconfirmedChannels, false);
    take(next.mic, c.mic);
    take(next.frameStable, c.frameStable);
    // Settling is dropped together with the latest frame, as there is no flag of its own for it.
    take(next.settling, c.settling, c.clearLatestFrame);
    take(next.micGuidanceByViaCount, c.micGuidanceByViaCount);
    take(next.isDemo, c.isDemo);
    take(next.busy, c.busy);
    take(next.isLeaving, c.isLeaving);
    take(next.errorMessage, c.errorMessage, c.clearError);
    // Clearing the error empties the details too, and any new details in the same change are
    // ignored.
    if (c.clearError) next.errorDetails.clear();
    else take(next.errorDetails, c.errorDetails);
    take(next.needsLabelConfirmation, c.needsLabelConfirmation);
    return next;
}

// Only the vias and the microphone guidance carry over; captures, session and the rest return to
// their defaults.
AiAlignmentFlowState AiAlignmentFlowState::restartedAt(AiAlignmentStep newStep, std::optional<QString> error) const {
    AiAlignmentFlowState fresh;
    fresh.step = newStep;
    fresh.errorMessage = std::move(error);
    fresh.vias = vias;
    fresh.micGuidanceByViaCount = micGuidanceByViaCount;
    return fresh;
}

bool AiAlignmentFlowState::usesPolarityProbe() const {
    // The purpose set_b counts only with the sweep engine, while provesByInversion is enough with
    // any engine.
    return (engineKind == AlignmentEngineKind::sweep && measurementPurpose == QLatin1String("set_b")) ||
           provesByInversion;
}

int AiAlignmentFlowState::isolatedViaCount() const {
    if (usesPolarityProbe()) return 0;
    // With the sweep engine, set_c measures no via on its own, which leaves the summed capture.
    if (engineKind == AlignmentEngineKind::sweep && measurementPurpose == QLatin1String("set_c")) return 0;
    return static_cast<int>(vias.size());
}

bool AiAlignmentFlowState::includesSummed() const {
    return measurementPurpose == QLatin1String("set_c") && !usesPolarityProbe();
}

int AiAlignmentFlowState::totalCaptures() const {
    // With 3 vias, set_c, an engine other than sweep and no probe takes, this is 3 + 0 + 1 = 4.
    return isolatedViaCount() + (hasProbeTakes() ? 2 : 0) + (includesSummed() ? 1 : 0);
}

int AiAlignmentFlowState::capturedCount() const {
    return static_cast<int>(captures.size() + probeCaptures.size()) + (summedCapture ? 1 : 0);
}

std::optional<AiViaConfig> AiAlignmentFlowState::currentVia() const {
    // An index past the isolated vias is valid in the round but names no via, so it gives none.
    if (viaIndex < 0 || viaIndex >= isolatedViaCount()) return std::nullopt;
    return vias.at(viaIndex);
}

std::optional<ProbeTake> AiAlignmentFlowState::currentProbeTake() const {
    if (!hasProbeTakes()) return std::nullopt;
    const int isolated = isolatedViaCount();
    // With 3 isolated vias, index 3 is the reference take and index 4 the flipped one; without
    // isolated vias they are 0 and 1.
    if (viaIndex == isolated) return ProbeTake::reference;
    if (viaIndex == isolated + 1) return ProbeTake::flipped;
    return std::nullopt;
}

QStringList AiAlignmentFlowState::probeFlippedViaIds() const {
    QStringList ids;
    // Takes every second via starting with the second: of four vias, the second and the fourth. A
    // single via gives an empty list.
    for (qsizetype i = 1; i < vias.size(); i += 2) ids.append(vias.at(i).id);
    return ids;
}

CaptureReadiness AiAlignmentFlowState::captureReadiness() const {
    return CaptureReadiness::from(engineKind, latestFrame ? &*latestFrame : nullptr,
                                  latestLevel ? &*latestLevel : nullptr, settling, frameStable);
}

std::optional<MicrophoneGuidance> AiAlignmentFlowState::micGuidance() const {
    // Guidance is looked up by the number of vias, not by a via's index.
    const auto found = micGuidanceByViaCount.constFind(static_cast<int>(vias.size()));
    if (found == micGuidanceByViaCount.cend()) return std::nullopt;
    return *found;
}

QString viaLabelAt(int index) {
    // Labels count from one, so index 0 becomes "Way 1".
    const QString number = QString::number(index + 1);
    return currentL10n().pick(QStringLiteral("Way ") + number, QStringLiteral("Vía ") + number,
                              QStringLiteral("Via ") + number);
}

QString viaLabel(const QList<AiViaConfig>& vias, const QString& viaId) {
    for (qsizetype i = 0; i < vias.size(); ++i) {
        if (vias.at(i).id == viaId) return viaLabelAt(static_cast<int>(i));
    }
    // An id not in the list is shown as it is, so a label is never lost.
    return viaId;
}

QString viaLabels(const QList<AiViaConfig>& vias, const QStringList& viaIds) {
    QStringList labels;
    labels.reserve(viaIds.size());
    for (const QString& id : viaIds) labels.append(viaLabel(vias, id));
    return labels.join(QStringLiteral(", "));
}

}  // namespace quorvalen

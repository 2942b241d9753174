/*
 * Brings the processor into the state a capture needs and drops session state once a session has
 * ended. Before a capture, prepareProcessorForCapture settles the zeroing, the stages, the
 * alignment base and the probe polarity in that order, then prepares a probe take, a sum or a
 * single via. These steps return a text when the capture must not start and nullopt when it may.
 * What is on the air is noted in isolatedViaId_, eliminatedViaId_ and summedOnAirClean_, which are
 * reset at the start of each preparation.
 */
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"

namespace quorvalen {

namespace {

// Throws on cancellation, while hasEnded only asks, for places that still have to return a result
// of their own.
void check(const AlignmentProcessorSide::Signal& signal) {
    if (signal) signal->throwIfCancelled();
}

bool hasEnded(const AlignmentProcessorSide::Signal& signal) { return signal && signal->isCancelled(); }

}  // namespace

void AlignmentProcessorSide::forgetIsolation() {
    isolatedViaId_.reset();
    eliminatedViaId_.reset();
    summedOnAirClean_ = false;
}

void AlignmentProcessorSide::forgetEndedSession() {
    // Read before anything is reset, so that the answer describes the session that ended.
    const bool stays = newAlignmentStays();
    stagesOwed_.clear();
    stagesWritten_.clear();
    approvedProposals_.clear();
    zeroingOwed_ = false;
    masterNotAtMinimum_.reset();
    alignmentMasterDb_.reset();
    masterAwayFromAlignment_ = false;
    levelMasterDb_.reset();
    crossoverWritten_ = false;
    gainProposedInKeptSession_ = false;
    alignmentBase_ = AlignmentBase::notOwed;
    clientInputSource_.reset();
    forgetIsolation();
    muteSession_->forgetReturnedMutes();
    // If the new alignment does not stay, the channel records are still owed to the client and
    // survive this reset, together with the set of carried channels.
    if (!stays) return;
    // With kept gains, only channels already owed from an earlier session keep their record: of 1,
    // 2 and 3 with 2 carried over, just 2 remains. Otherwise all records go. The set is then
    // rebuilt from what is left, so both always name the same channels.
    if (sessionKeepsGains_)
        std::erase_if(zeroedChannelStates_, [&](const auto& record) {
            return !channelsOwedFromEndedSession_.contains(record.first);
        });
    else
        zeroedChannelStates_.clear();
    channelsOwedFromEndedSession_.clear();
    for (const auto& [channel, state] : zeroedChannelStates_) channelsOwedFromEndedSession_.insert(channel);
}

QStringList AlignmentProcessorSide::viasWithoutChannel() const {
    QStringList ids;
    for (const AiViaConfig& via : session_.flowState().vias)
        if (via.channels.isEmpty()) ids << via.id;
    return ids;
}

// Channels come in the order of the flipped ids. An id without a matching via adds nothing, and
// neither does a via without channels.
std::vector<int> AlignmentProcessorSide::probeFlipChannels() const {
    const AiAlignmentFlowState& state = session_.flowState();
    std::vector<int> channels;
    for (const QString& id : state.probeFlippedViaIds()) {
        for (const AiViaConfig& via : state.vias) {
            if (via.id != id) continue;
            channels.insert(channels.end(), via.channels.begin(), via.channels.end());
            break;
        }
    }
    return channels;
}

void AlignmentProcessorSide::clearShownError() {
    // Emits only when an error is showing, so listeners are not woken for nothing.
    if (session_.flowState().errorMessage) session_.emitChanges({.clearError = true});
}

QCoro::Task<std::optional<QString>> AlignmentProcessorSide::prepareProcessorForCapture(
    std::shared_ptr<const CaptureOperation> operation) {
    auto self = shared_from_this();
    // Assuming shared ownership, the signal points into the operation and keeps it alive for as
    // long as any step still holds the signal.
    const Signal signal = operation ? Signal(operation, &operation->signal()) : Signal();
    const AppLocalizations& texts = currentL10n();
    forgetIsolation();
    if (const std::optional<QString> refusal = refusedStageNote()) co_return texts.alignMeasurementDidNotStart(*refusal);
    voidPolarityDebtOfAnotherSession();

    const std::optional<ProbeTake> take = session_.flowState().currentProbeTake();
    if (!automation_ || !automation_->isReady()) {
        // With no processor ready the inversion cannot be undone, so an owed one blocks the
        // capture. A flipped take, in contrast, can go on, with a note asking the user to invert
        // by hand.
        if (owesPinkNoisePolarity()) co_return texts.alignPolarityNotRestored();
        const AiAlignmentFlowState& state = session_.flowState();
        if (take == ProbeTake::flipped)
            notes_.setPreparationNote(texts.alignInvertByHand(viaLabels(state.vias, state.probeFlippedViaIds())));
        else
            notes_.setPreparationNote(std::nullopt);
        co_return std::nullopt;
    }

    // All steps work on this one copy, even if another automation is attached during an await.
    const Automation automation = automation_;
    notes_.setPreparationNote(std::nullopt);
    {
        auto zeroing = zeroAgainIfOwed(automation);
        const std::optional<QString> problem = co_await std::move(zeroing);
        // Cancellation is checked before the problem is returned, so a cancelled capture ends as
        // cancelled and not with an error text. The steps below keep the same order.
        check(signal);
        if (problem) co_return problem;
    }
    // Asked again because voiding requires zeroingDone_, which the zeroing just awaited may have
    // changed.
    voidPolarityDebtOfAnotherSession();
    {
        auto retrying = retryStagesNotApplied(automation);
        const std::optional<QString> problem = co_await std::move(retrying);
        check(signal);
        if (problem) co_return problem;
    }
    {
        auto clearing = clearAlignmentBaseIfOwed(automation, signal);
        const std::optional<QString> problem = co_await std::move(clearing);
        check(signal);
        if (problem) co_return problem;
    }
    // Left out for probe takes, which return the polarity themselves in prepareProbeTake, and for
    // the final inversion check, which does its own flip in prepareSum.
    if (!take && !session_.runsFinalInversionCheck() && owesPinkNoisePolarity()) {
        auto restoring = giveProbePolarityBackIfOwed(automation);
        const std::optional<QString> problem = co_await std::move(restoring);
        check(signal);
        if (problem) co_return problem;
    }

    // A probe take comes before the sum, and the sum before the single via; the first that applies
    // decides. If none does, the processor is left as the steps above set it.
    if (take) {
        auto probing = prepareProbeTake(automation, *take, signal);
        co_return co_await std::move(probing);
    }
    if (session_.flowState().isCapturingSummed()) {
        auto summing = prepareSum(automation, signal);
        co_return co_await std::move(summing);
    }
    if (const std::optional<AiViaConfig> via = session_.flowState().currentVia()) {
        auto isolating = isolateVia(automation, *via, signal);
        co_return co_await std::move(isolating);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AlignmentProcessorSide::prepareSum(Automation automation, Signal signal) {
    auto self = shared_from_this();
    const AppLocalizations& texts = currentL10n();
    const std::vector<int> declared = declaredChannels();
    AlignmentProcessorNotes::BusyScope busy(notes_, texts.alignBusyReleasingVias());
    auto releasing = automation->unmuteVias(std::set<int>(declared.begin(), declared.end()), signal);
    const AutomationResult result = co_await std::move(releasing);
    notes_.noteAutomation(result, texts.alignLabelReleaseVias());
    // An ordinary sum goes ahead even after an unclean release, with this flag telling the
    // difference. The final inversion check is stricter and flips nothing unless every via was
    // released cleanly.
    summedOnAirClean_ = result.isClean();
    if (session_.runsFinalInversionCheck()) {
        if (!result.isClean()) co_return texts.alignFlipNotDone();
        auto flipping = session_.flipFinalPolarity(signal);
        co_return co_await std::move(flipping);
    }
    const QStringList without = viasWithoutChannel();
    if (!without.isEmpty())
        notes_.appendPreparationNote(texts.alignSumViasWithoutChannel(viaLabels(session_.flowState().vias, without)));
    co_return std::nullopt;
}

// Shared frame of both ways to isolate a via. The write comes in as a function, so it starts only
// after the busy text is shown; true means the result was clean and an older error has been
// cleared.
QCoro::Task<bool> AlignmentProcessorSide::isolateWith(QString label,
                                                     std::function<QCoro::Task<AutomationResult>()> muting) {
    auto self = shared_from_this();
    const AppLocalizations& texts = currentL10n();
    AlignmentProcessorNotes::BusyScope busy(notes_, texts.alignBusyIsolating(label));
    auto writing = muting();
    const AutomationResult result = co_await std::move(writing);
    // The session may have been disposed during the write, in which case neither notes nor state
    // are touched.
    if (session_.isDisposed()) co_return false;
    notes_.noteAutomation(result, texts.alignLabelIsolate(label));
    if (!result.isClean()) co_return false;
    clearShownError();
    co_return true;
}

QCoro::Task<std::optional<QString>> AlignmentProcessorSide::isolateVia(Automation automation, AiViaConfig via,
                                                                       Signal signal) {
    auto self = shared_from_this();
    if (via.channels.isEmpty()) {
        auto eliminating = isolateByElimination(automation, via, signal);
        co_return co_await std::move(eliminating);
    }
    const AppLocalizations& texts = currentL10n();
    const QString label = viaLabel(session_.flowState().vias, via.id);
    const std::vector<int> channels(via.channels.begin(), via.channels.end());
    auto isolating = isolateWith(label, [automation, channels, signal] { return automation->soloChannels(channels, signal); });
    if (!co_await std::move(isolating)) co_return texts.alignNotAlone(label);
    // Set only after a clean solo, so a set id means that the isolation was confirmed.
    isolatedViaId_ = via.id;
    if (!session_.isDisposed()) session_.notifyListeners();
    co_return std::nullopt;
}

// Isolates a via that has no channel of its own by muting those of all the others. With A lacking
// channels, B on 1 and 2 and C on 3, channels 1, 2 and 3 are muted and A is what remains.
QCoro::Task<std::optional<QString>> AlignmentProcessorSide::isolateByElimination(Automation automation, AiViaConfig via,
                                                                                 Signal signal) {
    auto self = shared_from_this();
    const AppLocalizations& texts = currentL10n();
    const QList<AiViaConfig> vias = session_.flowState().vias;
    const QString label = viaLabel(vias, via.id);
    std::set<int> others;
    bool otherWithoutChannel = false;
    for (const AiViaConfig& other : vias) {
        if (other.id == via.id) continue;
        if (other.channels.isEmpty()) otherWithoutChannel = true;
        others.insert(other.channels.begin(), other.channels.end());
    }
    // A second via without channels could not be muted and would sound along, and without other
    // channels there is nothing to mute; both cases are refused.
    if (others.empty() || otherWithoutChannel) co_return texts.alignNoWayToEliminate(label);

    auto isolating = isolateWith(label, [automation, others, signal] { return automation->muteChannels(others, signal); });
    if (!co_await std::move(isolating)) co_return texts.alignNotAlone(label);
    eliminatedViaId_ = via.id;
    notes_.setPreparationNote(texts.alignOthersMuted(label));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AlignmentProcessorSide::prepareProbeTake(Automation automation, ProbeTake take,
                                                                             Signal signal) {
    auto self = shared_from_this();
    const AppLocalizations& texts = currentL10n();
    const QList<AiViaConfig> vias = session_.flowState().vias;
    const QString flippedLabels = viaLabels(vias, session_.flowState().probeFlippedViaIds());
    const std::vector<int> declared = declaredChannels();
    // With no declared channels there is nothing to write; the user gets a note about the flipped
    // vias and the capture may go on.
    if (declared.empty()) {
        notes_.setPreparationNote(texts.alignProbeWithoutChannels(flippedLabels));
        co_return std::nullopt;
    }

    AlignmentProcessorNotes::BusyScope busy(notes_, take == ProbeTake::reference
                                                        ? texts.alignBusyReleasingVias()
                                                        : texts.alignBusyInverting(flippedLabels));
    {
        // Both takes start from the returned polarity. The reference must not contain an old
        // inversion, and startProbeRecord below would drop a record that is still owed.
        auto restoring = writeProbePolarityBack(automation);
        co_await std::move(restoring);
    }
    if (!probePolarityRecord_->empty()) co_return texts.alignPolarityNotRestored();
    check(signal);
    auto releasing = automation->unmuteVias(std::set<int>(declared.begin(), declared.end()), signal);
    const AutomationResult released = co_await std::move(releasing);
    check(signal);
    notes_.noteAutomation(released, texts.alignLabelReleaseVias());
    if (hasEnded(signal)) co_return std::nullopt;

    const std::vector<int> flipChannels = probeFlipChannels();
    if (take == ProbeTake::flipped && !flipChannels.empty()) {
        auto flipping = automation->flipPolarity(flipChannels, startProbeRecord(), signal);
        const AutomationResult flipped = co_await std::move(flipping);
        notes_.noteAutomation(flipped, texts.alignLabelInvert(flippedLabels));
        // A flip counts only when something was attempted and all of it confirmed: two of three
        // channels would give a take that is neither flipped nor reference. Whatever was turned is
        // put back at once, unless the capture has been cancelled; then the record stays owed.
        if (flipped.attempted == 0 || flipped.confirmed != flipped.attempted) {
            if (!hasEnded(signal)) {
                auto restoring = writeProbePolarityBack(automation);
                co_await std::move(restoring);
            }
            co_return texts.alignFlipNotDone();
        }
    }
    // Reached only after a needed flip was confirmed, so a failed one never marks the sum as on
    // the air.
    summedOnAirClean_ = released.isClean();
    const QStringList without = viasWithoutChannel();
    if (!without.isEmpty()) notes_.appendPreparationNote(texts.alignProbeViasWithoutChannel(viaLabels(vias, without)));
    co_return std::nullopt;
}

// Settles the same debts as a capture preparation, apart from the alignment base, then releases
// all declared channels. Any problem gives false without a text, while cancellation still throws.
QCoro::Task<bool> AlignmentProcessorSide::putWholeSystemOnAir(Automation automation, Signal signal) {
    auto self = shared_from_this();
    {
        auto zeroing = zeroAgainIfOwed(automation);
        const std::optional<QString> problem = co_await std::move(zeroing);
        check(signal);
        if (problem) co_return false;
    }
    {
        auto retrying = retryStagesNotApplied(automation);
        const std::optional<QString> problem = co_await std::move(retrying);
        check(signal);
        if (problem) co_return false;
    }
    {
        // Returns any recorded inversion, whichever session or engine it came from; a record left
        // over means the system is not in its own polarity and the answer is false.
        auto restoring = writeProbePolarityBack(automation);
        co_await std::move(restoring);
        check(signal);
        if (!probePolarityRecord_->empty()) co_return false;
    }
    const AppLocalizations& texts = currentL10n();
    const std::vector<int> declared = declaredChannels();
    AutomationResult result;
    {
        AlignmentProcessorNotes::BusyScope busy(notes_, texts.alignBusyReleasingVias());
        auto releasing = automation->unmuteVias(std::set<int>(declared.begin(), declared.end()), signal);
        result = co_await std::move(releasing);
    }
    check(signal);
    notes_.noteAutomation(result, texts.alignLabelReleaseVias());
    co_return result.isClean();
}

}  // namespace quorvalen

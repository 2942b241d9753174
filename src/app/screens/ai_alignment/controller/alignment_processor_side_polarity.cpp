/*
 * Keeps account of the polarity inversions that probe takes write, and puts them back. A non-empty
 * probePolarityRecord_ is a debt; the restoring methods all go through writeProbePolarityBack,
 * which empties it only after full confirmation, so callers test the record afterwards to learn
 * whether it worked. The debt carries the id of the session that made it, which separates it from
 * later sessions. The alignment base is cleared here as well, after that debt is settled.
 */
#include <algorithm>
#include <set>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"

namespace quorvalen {

// Replaces the record without looking at it, so an earlier debt must be settled first, as
// prepareProbeTake does. The returned pointer is the same object the side keeps, so what the flip
// enters in it counts as owed at once.
std::shared_ptr<AlignmentProcessorSide::PolarityRecord> AlignmentProcessorSide::startProbeRecord() {
    probePolarityRecord_ = std::make_shared<PolarityRecord>();
    probePolaritySessionId_ = session_.sessionId();
    return probePolarityRecord_;
}

// Needs two known, non-empty ids that differ. "a" against "b" is another session; "a" against an
// empty id is not, so in doubt the debt stays with the current one.
bool AlignmentProcessorSide::isPolarityDebtOfAnotherSession() const {
    const std::optional<QString> current = session_.sessionId();
    return probePolaritySessionId_ && !probePolaritySessionId_->isEmpty() && current && !current->isEmpty() &&
           *probePolaritySessionId_ != *current;
}

bool AlignmentProcessorSide::owesPinkNoisePolarity() const {
    return session_.flowState().engineKind != AlignmentEngineKind::sweep && !probePolarityRecord_->empty() &&
           !isPolarityDebtOfAnotherSession();
}

// Already true while the session's tie awaits the processor, before any automation is ready.
bool AlignmentProcessorSide::isAutomationOn() const {
    return awaitsProcessor(session_.tie()) || (automation_ && automation_->isReady());
}

// Shows no busy state of its own, so callers can run it under theirs. Unless the write is fully
// confirmed, the record stays for a later attempt.
QCoro::Task<void> AlignmentProcessorSide::writeProbePolarityBack(Automation automation) {
    auto self = shared_from_this();
    if (probePolarityRecord_->empty()) co_return;
    const std::shared_ptr<PolarityRecord> record = probePolarityRecord_;
    auto restoring = automation->restorePolarity(*record);
    const AutomationResult result = co_await std::move(restoring);
    notes_.noteAutomation(result, currentL10n().alignLabelPutPolarityBack());
    // The attempt must cover the whole record: with four channels, three attempted and three
    // confirmed still leaves the debt. The pointer comparison protects a record that was started
    // while this write was suspended.
    if (result.attempted == static_cast<int>(record->size()) && result.confirmed == result.attempted &&
        record == probePolarityRecord_) {
        probePolarityRecord_ = std::make_shared<PolarityRecord>();
    }
}

QCoro::Task<void> AlignmentProcessorSide::restoreProbePolarity() {
    auto self = shared_from_this();
    if (probePolarityRecord_->empty() || !automation_) co_return;
    AlignmentProcessorNotes::BusyScope busy(notes_, currentL10n().alignBusyPuttingPolarityBack());
    auto writing = writeProbePolarityBack(automation_);
    co_await std::move(writing);
}

// While the processor is awaited nothing is written, and the record remains for later.
QCoro::Task<void> AlignmentProcessorSide::restoreProbePolarityUnlessHeld() {
    auto self = shared_from_this();
    if (awaitsProcessor(session_.tie())) co_return;
    auto restoring = restoreProbePolarity();
    co_await std::move(restoring);
}

QCoro::Task<void> AlignmentProcessorSide::giveBackTheInversionOfThisStart() {
    auto self = shared_from_this();
    if (session_.flowState().currentProbeTake() != ProbeTake::flipped) co_return;
    auto restoring = restoreProbePolarityUnlessHeld();
    co_await std::move(restoring);
}

QCoro::Task<std::optional<QString>> AlignmentProcessorSide::giveProbePolarityBackIfOwed(Automation automation) {
    auto self = shared_from_this();
    if (probePolarityRecord_->empty()) co_return std::nullopt;
    {
        AlignmentProcessorNotes::BusyScope busy(notes_, currentL10n().alignBusyPuttingPolarityBack());
        auto writing = writeProbePolarityBack(automation);
        co_await std::move(writing);
    }
    // Read again from the member, because success replaces the record object.
    if (probePolarityRecord_->empty()) co_return std::nullopt;
    co_return currentL10n().alignPolarityNotRestored();
}

QCoro::Task<void> AlignmentProcessorSide::giveProbePolarityBackAndSend() {
    auto self = shared_from_this();
    const std::optional<QString> noted = session_.sessionId();
    auto restoring = restoreProbePolarityUnlessHeld();
    co_await std::move(restoring);
    // The restore may have taken a while, so the session must still be the same one, alive, with a
    // completed round waiting and no processor awaited, before anything is sent.
    if (session_.isDisposed() || session_.sessionId() != noted || !session_.completedRoundWaits() ||
        awaitsProcessor(session_.tie())) {
        co_return;
    }
    // Measurements are held back while an inversion is still owed, and the user sees why.
    if (!probePolarityRecord_->empty()) {
        session_.emitChanges({.errorMessage = currentL10n().alignPolarityNotRestoredNotSent()});
        co_return;
    }
    auto sending = session_.submitMeasurements(false);
    co_await std::move(sending);
}

// After the zeroing, another session's inversions no longer count for the declared channels, but
// those on other channels stay owed. With 1, 2 and 5 recorded and 1 and 2 declared, only 5 is
// kept.
void AlignmentProcessorSide::voidPolarityDebtOfAnotherSession() {
    if (session_.flowState().engineKind == AlignmentEngineKind::sweep || !zeroingDone_ ||
        probePolarityRecord_->empty() || !isPolarityDebtOfAnotherSession()) {
        return;
    }
    const std::vector<int> declared = declaredChannels();
    auto kept = std::make_shared<PolarityRecord>();
    for (const auto& [channel, inverted] : *probePolarityRecord_) {
        if (std::find(declared.begin(), declared.end(), channel) == declared.end()) kept->emplace(channel, inverted);
    }
    probePolarityRecord_ = kept;
}

bool AlignmentProcessorSide::canProbePolarityAfterVias(const QString& purpose) const {
    const AiAlignmentFlowState& state = session_.flowState();
    if (purpose != QLatin1String("set_b") || state.engineKind == AlignmentEngineKind::sweep || state.isDemo) return false;
    if (!state.session || !state.session->acceptsSetBPolarityProbe || !isAutomationOn()) return false;
    // True for an empty list as well, so a session without vias is not ruled out at this point.
    return std::all_of(state.vias.begin(), state.vias.end(), [](const AiViaConfig& via) { return !via.channels.isEmpty(); });
}

QCoro::Task<std::optional<QString>> AlignmentProcessorSide::clearAlignmentBaseIfOwed(
    Automation automation, std::shared_ptr<const CaptureSignal> signal) {
    auto self = shared_from_this();
    if (alignmentBase_ != AlignmentBase::owed) co_return std::nullopt;
    const AppLocalizations& texts = currentL10n();
    AutomationResult result;
    {
        AlignmentProcessorNotes::BusyScope busy(notes_, texts.alignBusyClearingDelayAndPolarity());
        // The polarity goes back before the clearing; written afterwards, the recorded values
        // would land on top of the cleared base. Cancellation is checked only once that write has
        // ended.
        auto writing = writeProbePolarityBack(automation);
        co_await std::move(writing);
        if (signal) signal->throwIfCancelled();
        if (!probePolarityRecord_->empty()) co_return texts.alignPolarityNotRestored();
        const std::vector<int> declared = declaredChannels();
        auto clearing = automation->clearDelayAndPolarity(std::set<int>(declared.begin(), declared.end()), signal);
        result = co_await std::move(clearing);
    }
    if (signal) signal->throwIfCancelled();
    const QString label = texts.alignLabelClearDelayAndPolarity();
    notes_.noteAutomation(result, label);
    // Any result that is not clean leaves the base owed, so the next preparation tries again. Only
    // a clean one moves it to confirmed.
    if (!result.isClean()) co_return notes_.problemOf(label).value_or(label);
    alignmentBase_ = AlignmentBase::confirmed;
    co_return std::nullopt;
}

}  // namespace quorvalen

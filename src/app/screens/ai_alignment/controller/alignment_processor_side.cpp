/*
 * Moves the processor's master between the client's level and the alignment's, and stops steps
 * that have lost the right to write it. Writes run inside the automation's master transaction.
 * Alignment writes carry the turn and automation they started with and compare both again after
 * waiting. The away mark links the steps: setMasterConfirmed sets it, and tryPlaceMasterForCapture
 * returns the master only while it is set. restoreMasterLevel ends the cycle by giving the
 * client's level back and dropping its record.
 */
#include "screens/ai_alignment/controller/alignment_processor_side.h"

#include <cmath>

#include "l10n/app_localizations.h"

namespace quorvalen {

namespace {

constexpr int kMasterReads = 3;

bool sameMaster(double a, double b) { return std::abs(a - b) < 0.05; }

}  // namespace

// The old operation is cancelled before it is replaced, so holders of it see the cancellation
// while the new turn starts with a fresh one. Steps that kept only the number notice the change by
// comparing it.
void AlignmentProcessorSide::invalidateSessionWork() {
    sessionWorkTurn_ += 1;
    sessionWork_->cancel();
    sessionWork_ = std::make_shared<CaptureOperation>();
}

// Automations are compared by identity, so attaching another one ends ownership. The null test
// matters because two empty pointers would compare equal. Once restoreMasterLevel drops the
// client's record, late writers fail here too.
bool AlignmentProcessorSide::stillOwnsTheMasterOf(int turn, const Automation& automation) const {
    return turn == sessionWorkTurn_ && clientMasterDb_.has_value() && automation && automation == automation_;
}

QCoro::Task<std::optional<AutomationResult>> AlignmentProcessorSide::writeMasterWhileHeld(Automation automation,
                                                                                         int turn, double db) {
    auto self = shared_from_this();
    const double grid = AlignmentAutomation::masterOnDeviceGrid(db);
    auto writing = automation->masterTransaction<std::optional<AutomationResult>>(
        [self, automation, turn, grid](MasterSession& master) {
            // The lambda is not a coroutine itself; the task it returns keeps its own copies of
            // automation, turn and level.
            return self->writeMasterInTheTurn(master, automation, turn, grid);
        },
        grid);
    co_return co_await std::move(writing);
}

QCoro::Task<std::optional<AutomationResult>> AlignmentProcessorSide::writeMasterInTheTurn(MasterSession& master,
                                                                                         Automation automation,
                                                                                         int turn, double db) {
    auto self = shared_from_this();
    // Checked again because the turn may have passed while the transaction waited for the lock.
    // None means the step no longer counts and callers note nothing, whereas a missing connection
    // is a result whose text gets noted.
    if (!stillOwnsTheMasterOf(turn, automation)) co_return std::nullopt;
    if (!automation->isReady()) co_return AutomationResult::nothingDone(currentL10n().automationNotConnected());
    auto writing = master.write(AlignmentAutomation::masterOnDeviceGrid(db),
                                [self, turn, automation] { return self->stillOwnsTheMasterOf(turn, automation); });
    const WriteOutcome outcome = co_await std::move(writing);
    // The turn may also pass during the write; its outcome is then dropped, so an old step leaves
    // no note in the new turn.
    if (!stillOwnsTheMasterOf(turn, automation)) co_return std::nullopt;
    co_return AutomationResult{1, outcome == WriteOutcome::ok ? 1 : 0, std::nullopt, false};
}

QCoro::Task<std::optional<double>> AlignmentProcessorSide::setMasterConfirmed(Automation automation, int turn,
                                                                              double db) {
    auto self = shared_from_this();
    // Set before the write is awaited, so a failed or abandoned write still leaves the mark and
    // the next capture puts the master back first.
    masterAwayFromAlignment_ = true;
    const double grid = AlignmentAutomation::masterOnDeviceGrid(db);
    auto writing = writeMasterWhileHeld(automation, turn, grid);
    const std::optional<AutomationResult> result = co_await std::move(writing);
    if (!result) co_return std::nullopt;
    notes_.noteAutomation(*result, currentL10n().alignLabelSetAlignmentVolume());
    if (result->attempted != result->confirmed) co_return std::nullopt;
    co_return grid;
}

QCoro::Task<std::optional<double>> AlignmentProcessorSide::readMasterConfirmed(MasterSession& master, int turn) {
    auto self = shared_from_this();
    for (int attempt = 0; attempt < kMasterReads; ++attempt) {
        if (session_.isDisposed() || turn != sessionWorkTurn_) co_return std::nullopt;
        auto reading = master.read();
        // This tests whether a value came back, not the value itself, so a reading of 0 dB is
        // accepted.
        if (const std::optional<double> db = co_await std::move(reading)) co_return db;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AlignmentProcessorSide::tryReturnMasterToAlignment() {
    auto self = shared_from_this();
    // Without a chosen level or a ready automation nothing can be written, so the answer is simply
    // whether the master is still in place.
    if (!alignmentMasterDb_ || !automation_ || !automation_->isReady()) co_return !masterAwayFromAlignment_;
    const Automation automation = automation_;
    std::optional<AutomationResult> result;
    {
        // The inner block ends the busy text as soon as the write is over, before the result is
        // noted.
        AlignmentProcessorNotes::BusyScope busy(notes_, currentL10n().alignBusyReturningVolume());
        auto writing = writeMasterWhileHeld(automation, sessionWorkTurn_, *alignmentMasterDb_);
        result = co_await std::move(writing);
    }
    if (!result) co_return false;
    notes_.noteAutomation(*result, currentL10n().alignLabelRestoreVolume());
    // If another automation was attached during the wait, the result says nothing about the
    // current processor, so the mark stays.
    if (result->attempted != result->confirmed || automation != automation_) co_return false;
    masterAwayFromAlignment_ = false;
    co_return true;
}

QCoro::Task<bool> AlignmentProcessorSide::tryPlaceMasterForCapture() {
    auto self = shared_from_this();
    if (!masterAwayFromAlignment_) co_return true;
    auto returning = tryReturnMasterToAlignment();
    co_return co_await std::move(returning);
}

QCoro::Task<void> AlignmentProcessorSide::restoreMasterLevel() {
    auto self = shared_from_this();
    if (!clientMasterDb_) co_return;
    // Dropped before the readiness check, so later steps cannot return to the alignment level even
    // when the processor is away. The client's record survives that case, and a later call can try
    // again.
    alignmentMasterDb_.reset();
    masterAwayFromAlignment_ = false;
    if (!automation_ || !automation_->isReady()) co_return;
    const double client = AlignmentAutomation::masterOnDeviceGrid(*clientMasterDb_);
    auto restoring = automation_->masterTransaction<std::optional<AutomationResult>>(
        [client](MasterSession& master) -> QCoro::Task<std::optional<AutomationResult>> {
            auto reading = master.read();
            const std::optional<double> read = co_await std::move(reading);
            // None here means the processor already holds the client's level, unlike in the
            // turn-bound writes. A failed read does not stop the give-back: the level is written
            // anyway.
            if (read && sameMaster(*read, client)) co_return std::nullopt;
            auto writing = master.write(client);
            const WriteOutcome outcome = co_await std::move(writing);
            co_return AutomationResult{1, outcome == WriteOutcome::ok ? 1 : 0, std::nullopt, false};
        },
        client);
    const std::optional<AutomationResult> result = co_await std::move(restoring);
    const QString label = currentL10n().alignLabelRestoreVolume();
    if (!result) {
        clientMasterDb_.reset();
        notes_.clearProcessorProblem(label);
        co_return;
    }
    notes_.noteAutomation(*result, label);
    // An unconfirmed write keeps the record for another attempt, and recordClientMasterDb will not
    // overwrite it in the meantime.
    if (result->isConfirmed()) clientMasterDb_.reset();
}

// None when no automation is attached or it has no controller.
std::optional<AsyncMutexState<double>> AlignmentProcessorSide::masterActivity() const {
    if (!automation_ || !automation_->controller()) return std::nullopt;
    return automation_->controller()->masterActivity();
}

}  // namespace quorvalen

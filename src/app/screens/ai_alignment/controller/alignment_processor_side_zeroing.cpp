/*
 * Sets the channels of the session's vias to zero before alignment values are written, and lowers
 * the master first unless level setup is already done. zeroAgainIfOwed starts the run when zeroing
 * is owed, zeroDeclaredChannels plans and performs the writes, and protectOutputsBeforeZeroing
 * must confirm the master before any channel is touched. Earlier channel states are recorded
 * before the writes. Because the work suspends, the code compares the session, the turn number and
 * the automation again afterwards.
 */
#include <algorithm>
#include <set>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"
#include "screens/device_control/services/zero_writes.h"

namespace quorvalen {

namespace {

// This one value is written to the master, passed to the transaction and shown as the level, so a
// change affects all three.
constexpr double kMasterMinimumDb = -53.0;

}  // namespace

bool AlignmentProcessorSide::awaitsZeroing() const {
    return zeroingOwed_ && !levelProcessorStepRunning_ && session_.flowState().step == AiAlignmentStep::levelSetup &&
           !awaitsProcessor(session_.tie());
}

std::vector<int> AlignmentProcessorSide::declaredChannels() const {
    std::vector<int> channels;
    for (const AiViaConfig& via : session_.flowState().vias) {
        for (int channel : via.channels) {
            // Keeps the first occurrence and its order: vias with channels {1, 2} and {2, 3} give
            // 1, 2, 3.
            if (std::find(channels.begin(), channels.end(), channel) == channels.end()) channels.push_back(channel);
        }
    }
    return channels;
}

// Returns none when nothing is owed or the zeroing succeeded, otherwise a text that makes the
// caller hold its stage back.
QCoro::Task<std::optional<QString>> AlignmentProcessorSide::zeroAgainIfOwed(Automation automation) {
    auto self = shared_from_this();
    if (!zeroingOwed_) co_return std::nullopt;
    const AppLocalizations& texts = currentL10n();
    const QString label = texts.alignLabelZeroChannels();
    bool protectedOutputs = false;
    {
        AlignmentProcessorNotes::BusyScope busy(notes_, texts.alignBusyZeroing());
        const AsyncSlot<bool> run = slotOf(zeroDeclaredChannels(automation, declaredChannels()));
        zeroingRun_ = run;
        protectedOutputs = co_await run;
    }
    const std::optional<QString> problem = notes_.problemOf(label);
    // The label stands in when no problem was noted, so unprotected outputs are reported as a
    // problem in either case.
    if (!protectedOutputs) co_return problem.value_or(label);
    // The result belongs to an automation that has since been replaced, so the debt stays for the
    // current one.
    if (automation != automation_) co_return texts.automationNotConnected();
    zeroingOwed_ = problem.has_value();
    if (!problem) zeroingDone_ = true;
    co_return problem;
}

// False means the zeroing was stopped because the master was not protected. Failed channel writes
// don't change the result; they are reported through notes_ and the flow state.
QCoro::Task<bool> AlignmentProcessorSide::zeroDeclaredChannels(Automation automation, std::vector<int> channels) {
    auto self = shared_from_this();
    // Remembered so that work begun for an earlier turn can be told apart after a suspension.
    const int turn = sessionWorkTurn_;
    const std::shared_ptr<DeviceControlController> controller = automation->controller();
    const auto isUnverified = [&controller](int channel) { return controller->unverifiedChannels().contains(channel); };
    if (std::any_of(channels.begin(), channels.end(), isUnverified)) {
        auto syncing = controller->sync(true);
        co_await std::move(syncing);
        if (session_.isDisposed()) co_return true;
    }
    if (!controller->snapshot()) co_return true;

    std::set<int> unconfirmed;
    std::set<int> toZero;
    std::vector<std::pair<int, ChannelState>> fresh;
    const auto alreadyRecorded = [this](int channel) {
        return std::any_of(zeroedChannelStates_.begin(), zeroedChannelStates_.end(),
                           [channel](const auto& record) { return record.first == channel; });
    };
    const int channelCount = static_cast<int>(controller->snapshot()->channels().size());
    for (int channel : channels) {
        // A channel still unverified after the sync isn't written; it counts as unconfirmed.
        if (isUnverified(channel)) {
            unconfirmed.insert(channel);
            continue;
        }
        toZero.insert(channel);
        // Only the first state seen of a channel is recorded, otherwise a repeated zeroing would
        // replace the original settings with zeroed ones. The range check guards the snapshot
        // lookup.
        if (channel >= 0 && channel < channelCount && !alreadyRecorded(channel)) {
            fresh.emplace_back(channel, controller->snapshot()->channel(channel));
        }
    }
    const int unverifiedCount = static_cast<int>(unconfirmed.size());
    // The previous list is kept so that it can be restored if protection fails and no channel gets
    // written.
    const std::vector<std::pair<int, ChannelState>> before = zeroedChannelStates_;
    zeroedChannelStates_ = fresh;
    zeroedChannelStates_.insert(zeroedChannelStates_.end(), before.begin(), before.end());

    if (!levelSetupDone_) {
        auto protecting = protectOutputsBeforeZeroing(automation, turn);
        if (!co_await std::move(protecting)) {
            zeroedChannelStates_ = before;
            // An outdated turn must not overwrite the counts shown for the current one.
            if (!session_.isDisposed() && turn == sessionWorkTurn_) {
                session_.emitChanges({.prepZeroedChannels = 0,
                                      .prepUnconfirmedChannels = static_cast<int>(channels.size())});
            }
            co_return false;
        }
    }
    // Cleared before the writes, since they reset the cuts and even a partial run may already have
    // removed the crossover.
    crossoverWritten_ = false;

    ZeroedSettings settings{ZeroedSetting::gain, ZeroedSetting::delay, ZeroedSetting::polarity, ZeroedSetting::cuts};
    if (sessionKeepsGains_) settings = keepingTheGain(settings);
    auto writes = std::make_shared<PlannedWrites>(buildZeroWrites(controller, settings, toZero));
    auto running = runPlannedWrites(writes, [self] { return self->session_.isDisposed(); }, {});
    co_await std::move(running);
    if (session_.isDisposed()) co_return true;

    int failures = 0;
    for (const PlannedWrite& write : *writes) {
        if (write.outcome == WriteOutcome::ok) continue;
        failures += 1;
        // A channel with two failed writes adds two to failures but appears once in this set.
        unconfirmed.insert(write.channel);
    }
    const QString label = currentL10n().alignLabelZeroChannels();
    if (unconfirmed.empty()) {
        notes_.clearProcessorProblem(label);
    } else {
        // Unverified channels count as failed writes that were never planned: 12 writes with 1
        // failure plus 2 unverified channels are reported as 3 of 14.
        notes_.setProcessorProblem(label, currentL10n().alignProblemNotConfirmed(
                                              label, failures + unverifiedCount,
                                              static_cast<int>(writes->size()) + unverifiedCount));
    }
    // Counts all recorded channels, including those from earlier runs, minus the ones unconfirmed
    // in this run.
    const int zeroed = static_cast<int>(std::count_if(zeroedChannelStates_.begin(), zeroedChannelStates_.end(),
                                                      [&](const auto& record) { return !unconfirmed.count(record.first); }));
    session_.emitChanges({.prepZeroedChannels = zeroed, .prepUnconfirmedChannels = static_cast<int>(unconfirmed.size())});
    co_return true;
}

QCoro::Task<bool> AlignmentProcessorSide::protectOutputsBeforeZeroing(Automation automation, int turn) {
    auto self = shared_from_this();
    const auto stillThisTurn = [self, turn] { return !self->session_.isDisposed() && turn == self->sessionWorkTurn_; };
    if (!stillThisTurn()) co_return false;
    auto protecting = automation->masterTransaction<std::optional<AutomationResult>>(
        [self, stillThisTurn](MasterSession& master) -> QCoro::Task<std::optional<AutomationResult>> {
            auto reading = master.read();
            const std::optional<double> read = co_await std::move(reading);
            // Without a reading the client's level would be lost, so the master is left unwritten.
            if (!read || !stillThisTurn()) co_return std::nullopt;
            // Must come before the write, which replaces the client's level.
            self->recordClientMasterDb(*read);
            auto writing = master.write(kMasterMinimumDb);
            const WriteOutcome outcome = co_await std::move(writing);
            // One attempt, confirmed only if the outcome is ok, with no note and no refusal.
            co_return AutomationResult{1, outcome == WriteOutcome::ok ? 1 : 0, std::nullopt, false};
        },
        kMasterMinimumDb);
    const std::optional<AutomationResult> result = co_await std::move(protecting);
    if (!stillThisTurn()) co_return false;

    const AppLocalizations& texts = currentL10n();
    if (!result) {
        notes_.noteAutomation(AutomationResult::nothingDone(texts.alignMasterUnreadLeftAlone()),
                              texts.alignLabelSetAlignmentVolume());
        masterNotAtMinimum_ = MasterNotAtMinimum::unread;
        co_return false;
    }
    notes_.noteAutomation(*result, texts.alignLabelSetAlignmentVolume());
    if (result->isConfirmed()) {
        levelMasterDb_ = kMasterMinimumDb;
        session_.emitChanges({.levelAutoStatus = AutoLevelStatus::adjusting, .levelMasterDb = kMasterMinimumDb});
        masterNotAtMinimum_.reset();
        co_return true;
    }
    // After an unconfirmed write the real master level is unknown, so the stored and the shown
    // value are both cleared.
    levelMasterDb_.reset();
    session_.emitChanges({.levelAutoStatus = AutoLevelStatus::adjusting, .clearLevelMasterDb = true});
    masterNotAtMinimum_ = MasterNotAtMinimum::unconfirmed;
    co_return false;
}

}  // namespace quorvalen

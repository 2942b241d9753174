/*
 * Carries out the guided alignment's changes on the connected processor: master gain, mutes, probe
 * polarity flips and the approved stages. The public operations first check that the device is
 * ready, then await the controller's writes one after another and count attempted and confirmed
 * ones in an AutomationResult. Mute batches meet in applyMutes, which ties them to the mute
 * session, if one is set, so they can be undone later. Polarity flips and their restore run inside
 * the controller's polarity transaction, and a stage is turned into a plan and checked before
 * writeStage touches the device.
 */
#include "screens/device_control/services/alignment_automation/alignment_automation.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {

// A null signal means the operation cannot be cancelled. The check stands before a write, so
// cancellation falls between writes, and those already made stay on the device.
void check(const AlignmentAutomation::Signal& signal) {
    if (signal) signal->throwIfCancelled();
}

AutomationResult notConnected() { return AutomationResult::nothingDone(currentL10n().automationNotConnected()); }

}  // namespace

AlignmentAutomation::AlignmentAutomation(std::shared_ptr<DeviceControlController> controller)
    : controller_(std::move(controller)) {}

bool AlignmentAutomation::isReady() const {
    // The step alone is not enough: the operations also read channel states from the snapshot.
    return controller_ && controller_->step() == DeviceControlStep::ready && controller_->snapshot().has_value();
}

const ProcessorProfile& AlignmentAutomation::profile() const {
    return controller_ && controller_->profile() ? *controller_->profile() : ProcessorProfile::defaultProfile();
}

// -60 gives -53.0, 3 gives 0.0 and -12.34 gives -12.3.
double AlignmentAutomation::masterOnDeviceGrid(double db) { return roundedToDecimals(std::clamp(db, -53.0, 0.0), 1); }

QCoro::Task<AutomationResult> AlignmentAutomation::setMasterGain(double db) {
    // Holds a reference for the life of the coroutine; without it the caller could drop the last
    // one while a write is awaited. shared_from_this needs an object already owned by a
    // shared_ptr.
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    auto writing = controller_->setMasterGain(masterOnDeviceGrid(db));
    const WriteOutcome outcome = co_await std::move(writing);
    co_return AutomationResult{1, outcome == WriteOutcome::ok ? 1 : 0, std::nullopt, false};
}

QCoro::Task<AutomationResult> AlignmentAutomation::unmuteVias(std::set<int> channels, Signal signal) {
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    if (channels.empty()) co_return AutomationResult::nothingDone(currentL10n().automationNoDeclaredChannel());
    auto running = applyMutes(MuteBatch{std::move(channels), std::nullopt}, std::move(signal));
    co_return co_await std::move(running);
}

QCoro::Task<AutomationResult> AlignmentAutomation::soloChannels(std::vector<int> channels, Signal signal) {
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    auto running = applyMutes(MuteBatch{std::set<int>(channels.begin(), channels.end()), std::nullopt}, std::move(signal));
    co_return co_await std::move(running);
}

QCoro::Task<AutomationResult> AlignmentAutomation::muteChannels(std::set<int> channels, Signal signal) {
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    // The empty playing set makes muted the wanted state, and the second member leaves the other
    // channels untouched.
    auto running = applyMutes(MuteBatch{{}, std::move(channels)}, std::move(signal));
    co_return co_await std::move(running);
}

QCoro::Task<AutomationResult> AlignmentAutomation::muteAll(Signal signal) {
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    auto running = applyMutes(MuteBatch{}, std::move(signal));
    co_return co_await std::move(running);
}

QCoro::Task<AutomationResult> AlignmentAutomation::applyMutes(MuteBatch batch, Signal signal) {
    auto self = shared_from_this();
    const auto session = muteSession_;
    // A session closed for writes ends the batch as a cancellation, whereas a session bound to
    // another device only reports not connected.
    if (session && !session->isOpenForWrites()) throw CaptureCancelled();
    if (session && !session->ownsDevice(*controller_)) co_return notConnected();
    AsyncSlot<AutomationResult> running = slotOf(writeMutes(std::move(batch), std::move(signal)));
    // Lets the session's restore wait for this batch; otherwise it could put mutes back while the
    // batch is still changing them.
    if (session) session->track(running);
    co_return co_await running;
}

QCoro::Task<AutomationResult> AlignmentAutomation::writeMutes(MuteBatch batch, Signal signal) {
    auto self = shared_from_this();
    const auto session = muteSession_;
    const auto controller = controller_;
    auto reading = controller->syncMutes();
    const bool reread = co_await std::move(reading);
    // Without a fresh read, a batch limited to certain channels is given up. A full batch goes on
    // and writes each channel, since the wanted state does not depend on the old one.
    if (!reread && batch.only) co_return AutomationResult::nothingDone(currentL10n().automationMutesUnread());
    if (!controller->snapshot()) co_return notConnected();
    // A copy, because the writes below suspend and the controller may replace its snapshot
    // meanwhile.
    const ProcessorSnapshot snapshot = *controller->snapshot();
    // A fresh read settles earlier writes whose effect was unknown, before new ones are added.
    if (reread && session) session->reconcileUnconfirmedWrites(snapshot);

    AutomationResult result;
    for (const ChannelState& channel : snapshot.channels()) {
        if (batch.only && !batch.only->contains(channel.index)) continue;
        const bool wanted = !batch.playing.contains(channel.index);
        // With channels 0..3 and playing {2}, channels 0, 1 and 3 should be muted. If the fresh
        // read shows 0 muted already, it is skipped and neither counted nor recorded in the
        // session. After a failed read nothing is skipped.
        if (reread && channel.muted == wanted) continue;
        check(signal);
        // Empty when the read failed, so the session does not take a stale mute for the state to
        // return to.
        const std::optional<bool> before = reread ? std::optional<bool>(channel.muted) : std::nullopt;
        WriteOutcome outcome;
        // The session records the channel and its earlier mute so that restore can undo the write;
        // without a session the write leaves no record.
        if (session) {
            auto writing = session->write(controller, channel.index, wanted, before);
            outcome = co_await std::move(writing);
        } else {
            auto writing = controller->setMute(channel.index, wanted);
            outcome = co_await std::move(writing);
        }
        ++result.attempted;
        if (outcome == WriteOutcome::ok) ++result.confirmed;
    }
    co_return result;
}

QCoro::Task<AutomationResult> AlignmentAutomation::flipPolarity(std::vector<int> channels,
                                                                std::shared_ptr<PolarityRecord> record, Signal signal) {
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    // The body owns copies and a strong reference, so it does not depend on this coroutine's
    // frame, whenever the transaction runs it.
    std::function<QCoro::Task<AutomationResult>()> body = [self, channels, record, signal]() {
        return self->flipInside(channels, record, signal);
    };
    auto running = controller_->polarityTransaction<AutomationResult>(body, QStringLiteral("probe flip"));
    co_return co_await std::move(running);
}

QCoro::Task<AutomationResult> AlignmentAutomation::flipInside(std::vector<int> channels,
                                                              std::shared_ptr<PolarityRecord> record, Signal signal) {
    auto self = shared_from_this();
    const auto controller = controller_;
    // A flip is relative to the present polarity, so a stale value would both write the wrong
    // polarity and spoil the record. Hence no read, no write.
    auto reading = controller->syncPolarities();
    if (!co_await std::move(reading) || !controller->snapshot())
        co_return AutomationResult::nothingDone(currentL10n().automationPolaritiesUnread());
    // Collected as copies before the first write, since the snapshot may change during the awaits.
    // Walking the snapshot instead of the list flips a repeated channel once and ignores a channel
    // the device does not have.
    std::vector<ChannelState> collected;
    for (const ChannelState& channel : controller->snapshot()->channels())
        if (std::find(channels.begin(), channels.end(), channel.index) != channels.end()) collected.push_back(channel);
    AutomationResult result;
    // The record is filled before the cancellation check and the write, so a channel whose write
    // fails is still restored; for one that was not flipped, the restore just writes its old value
    // again.
    for (const ChannelState& channel : collected) {
        (*record)[channel.index] = channel.polarityInverted;
        check(signal);
        auto writing = controller->setPolarity(channel.index, !channel.polarityInverted);
        const WriteOutcome outcome = co_await std::move(writing);
        ++result.attempted;
        if (outcome == WriteOutcome::ok) ++result.confirmed;
    }
    co_return result;
}

QCoro::Task<AutomationResult> AlignmentAutomation::restorePolarity(PolarityRecord record) {
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    std::function<QCoro::Task<AutomationResult>()> body = [self, record]() { return self->restoreInside(record); };
    auto running = controller_->polarityTransaction<AutomationResult>(body, QStringLiteral("probe restore"));
    co_return co_await std::move(running);
}

// Writes recorded values, not flips, so running it twice ends in the same polarity. It takes no
// signal and goes on after a failed write, which only leaves confirmed below attempted.
QCoro::Task<AutomationResult> AlignmentAutomation::restoreInside(PolarityRecord record) {
    auto self = shared_from_this();
    const auto controller = controller_;
    AutomationResult result;
    for (const auto& [channel, inverted] : record) {
        auto writing = controller->setPolarity(channel, inverted);
        const WriteOutcome outcome = co_await std::move(writing);
        ++result.attempted;
        if (outcome == WriteOutcome::ok) ++result.confirmed;
    }
    co_return result;
}

QCoro::Task<AutomationResult> AlignmentAutomation::clearDelayAndPolarity(std::set<int> channels, Signal signal) {
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    const auto controller = controller_;
    AutomationResult result;
    // Delay and polarity count separately, so 3 matching channels give 6 attempted writes.
    const auto count = [&result](WriteOutcome outcome) {
        ++result.attempted;
        if (outcome == WriteOutcome::ok) ++result.confirmed;
    };
    const std::vector<ChannelState> all = controller->snapshot()->channels();
    for (const ChannelState& channel : all) {
        if (!channels.contains(channel.index)) continue;
        check(signal);
        auto delay = controller->setDelay(channel.index, 0.0);
        count(co_await std::move(delay));
        check(signal);
        auto polarity = controller->setPolarity(channel.index, false);
        count(co_await std::move(polarity));
    }
    co_return result;
}

std::optional<QString> AlignmentAutomation::refusalOf(const nlohmann::json& proposal, int stage, const ViaLabel& viaLabel) {
    if (stage != 2) return std::nullopt;
    // A static check has no controller to ask, so it uses the default profile; applyStage checks
    // again with the profile in use.
    const AlignmentPlan plan = AlignmentPlan::fromProposals(proposal, ProcessorProfile::defaultProfile());
    if (plan.unrecognizedCuts().empty()) return std::nullopt;
    return plan.unrecognizedCutsNote(viaLabel);
}

QCoro::Task<AutomationResult> AlignmentAutomation::applyStage(ChannelsByVia channelsByVia, OutputGainMode mode,
                                                              nlohmann::json proposal, int stage, ViaLabel viaLabel) {
    auto self = shared_from_this();
    if (!isReady()) co_return notConnected();
    if (channelsByVia.empty()) co_return AutomationResult::nothingDone(currentL10n().automationNoDeclaredChannel());
    static const nlohmann::json none;
    AlignmentPlan::Sources sources;
    sources.channelsByVia = channelsByVia;
    // The proposal reaches the plan by one route per stage: as gain source for 1, as alignment
    // source for 3 and as the first argument for 2. A stage outside 1..3 gets a default plan.
    if (stage == 1) sources.gain = proposal;
    if (stage == 3) sources.alignment = proposal;
    const AlignmentPlan plan = stage >= 1 && stage <= 3
                                   ? AlignmentPlan::fromProposals(stage == 2 ? proposal : none, profile(), sources)
                                   : AlignmentPlan();
    // These checks come before the first write, so a refused stage leaves the device as it was.
    // The empty plan is tested first, so an empty gain stage in keep mode reports nothing done,
    // not a refusal.
    if (plan.isEmpty()) co_return AutomationResult::nothingDone(currentL10n().automationStageEmpty());
    if (stage == 1 && mode == OutputGainMode::keep)
        co_return AutomationResult::refusal(currentL10n().automationGainsInKeepSession());
    if (!plan.unrecognizedCuts().empty()) co_return AutomationResult::refusal(plan.unrecognizedCutsNote(viaLabel));
    auto writing = writeStage(plan, std::move(channelsByVia), stage);
    co_return co_await std::move(writing);
}

QCoro::Task<AutomationResult> AlignmentAutomation::writeStage(AlignmentPlan plan, ChannelsByVia channelsByVia, int stage) {
    auto self = shared_from_this();
    const auto controller = controller_;
    const int count = profile().channels;
    AutomationResult result;
    QStringList notes;
    const auto write = [&result](WriteOutcome outcome) {
        ++result.attempted;
        if (outcome == WriteOutcome::ok) ++result.confirmed;
    };
    const auto channelsOf = [&channelsByVia](const ViaTarget& via) {
        // A via without declared channels yields an empty list, so the loops below pass over it.
        const auto it = channelsByVia.find(via.viaId);
        return it == channelsByVia.end() ? std::vector<int>{} : it->second;
    };
    const auto inRange = [count](int channel) { return channel >= 0 && channel < count; };

    // High-passes go first, from the highest frequency down, for example 3000, 300, then 80 Hz;
    // low-passes follow in the loop below. If the link drops part-way, the upper vias have had
    // their high-pass written before the lower ones. The stable sort keeps plan order for equal
    // frequencies.
    if (stage == 2) {
        std::vector<ViaTarget> fromTheTop;
        // Both values are required here because the sort and the writes dereference them
        // unchecked.
        for (const ViaTarget& via : plan.vias())
            if (via.hpfHz && via.hpfSlope) fromTheTop.push_back(via);
        std::stable_sort(fromTheTop.begin(), fromTheTop.end(),
                         [](const ViaTarget& a, const ViaTarget& b) { return *a.hpfHz > *b.hpfHz; });
        for (const ViaTarget& via : fromTheTop) {
            for (int channel : channelsOf(via)) {
                // Skipped without a note, because the loop below visits the same channel and adds
                // it; a note here would show twice.
                if (!inRange(channel)) continue;
                auto frequency = controller->setHpfFreq(channel, *via.hpfHz);
                write(co_await std::move(frequency));
                auto slope = controller->setHpfSlope(channel, *via.hpfSlope);
                write(co_await std::move(slope));
            }
        }
    }
    for (const ViaTarget& via : plan.vias()) {
        for (int channel : channelsOf(via)) {
            if (!inRange(channel)) {
                // Indexes start at 0 and the note counts from 1: with 8 channels, index 8 is
                // reported as channel 9.
                notes << currentL10n().automationChannelMissing(channel + 1);
                continue;
            }
            if (stage == 3) {
                if (via.delayMs) {
                    auto delay = controller->setDelay(channel, *via.delayMs);
                    write(co_await std::move(delay));
                }
                // Written even when the via has no delay: two channels make 4 writes with a delay
                // and 2 without.
                auto polarity = controller->setPolarity(channel, via.polarityInverted);
                write(co_await std::move(polarity));
            } else if (stage == 2) {
                if (via.lpfHz && via.lpfSlope) {
                    auto frequency = controller->setLpfFreq(channel, *via.lpfHz);
                    write(co_await std::move(frequency));
                    auto slope = controller->setLpfSlope(channel, *via.lpfSlope);
                    write(co_await std::move(slope));
                }
            } else if (stage == 1 && via.gainDb) {
                auto gain = controller->setGain(channel, *via.gainDb);
                write(co_await std::move(gain));
            }
        }
    }
    for (const PlanWarning& warning : plan.warnings()) notes << warning.text;
    if (!notes.isEmpty()) result.note = notes.join(QString::fromUtf8(" · "));
    co_return result;
}

}  // namespace quorvalen

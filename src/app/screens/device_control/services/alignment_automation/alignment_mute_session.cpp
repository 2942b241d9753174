/*
 * Remembers which channel mutes the alignment changed on one device, so that they can be put back
 * at the end. Each write notes the channel's earlier mute and what is known of the result; tracked
 * batches are awaited before a restore starts. The restore rereads the device, returns what the
 * session still holds and keeps the records it could not settle for a later call. records_ and
 * order_ hold the same channels, order_ in the sequence of their first write.
 */
#include "screens/device_control/services/alignment_automation/alignment_mute_session.h"

#include <algorithm>

#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen {

std::vector<std::pair<int, MuteChange>> AlignmentMuteSession::changes() const {
    std::vector<std::pair<int, MuteChange>> list;
    for (int channel : order_) list.emplace_back(channel, records_.at(channel));
    return list;
}

MuteChange* AlignmentMuteSession::find(int channel) {
    const auto it = records_.find(channel);
    return it == records_.end() ? nullptr : &it->second;
}

void AlignmentMuteSession::drop(int channel) {
    records_.erase(channel);
    std::erase(order_, channel);
}

AsyncSlot<AutomationResult> AlignmentMuteSession::track(AsyncSlot<AutomationResult> batch) {
    // A finished batch would have nothing left to wait for, so it is not stored.
    if (batch.isDone()) return batch;
    inFlight_.push_back(batch);
    // Weak, so that a pending batch's callback does not keep the session alive.
    std::weak_ptr<AlignmentMuteSession> weak = weak_from_this();
    batch.onDone([weak, batch] {
        if (auto self = weak.lock())
            std::erase_if(self->inFlight_, [&](const AsyncSlot<AutomationResult>& entry) { return entry.sameAs(batch); });
    });
    return batch;
}

QCoro::Task<WriteOutcome> AlignmentMuteSession::write(std::shared_ptr<DeviceControlController> controller, int channel,
                                                      bool muted, std::optional<bool> before) {
    auto self = shared_from_this();
    // The first write binds the session to this device; forgetReturnedMutes lifts that once no
    // record is left.
    if (!deviceId_) deviceId_ = controller->remoteId();
    // Only the first write stores the earlier mute. A later one would store a value the session
    // itself had set. The record exists before the write, so a failed write is remembered too.
    if (!find(channel)) {
        records_[channel] = MuteChange{before, std::nullopt, {}};
        order_.push_back(channel);
    }
    auto writing = controller->setMute(channel, muted);
    const WriteOutcome outcome = co_await std::move(writing);
    if (outcome == WriteOutcome::ok) {
        if (MuteChange* record = find(channel)) record->confirm(muted);
        co_return outcome;
    }
    // A failed write may still have taken effect, so the device is asked. Even if it shows the
    // wanted mute, the failed outcome is returned and the batch does not count it as confirmed.
    auto reading = controller->syncMutes();
    const bool reread = co_await std::move(reading);
    // Looked up again, because the record may have been dropped during the awaits.
    MuteChange* record = find(channel);
    if (!record) co_return outcome;
    const auto& snapshot = controller->snapshot();
    if (reread && snapshot && channel < int(snapshot->channels().size())) {
        const bool shown = snapshot->channel(channel).muted;
        if (shown == muted)
            record->confirm(muted);
        else
            record->reconcile(shown);
    } else {
        // The effect stays unknown, so the value is kept as one the device may show later.
        record->unconfirmed.insert(muted);
    }
    co_return outcome;
}

void AlignmentMuteSession::reconcileUnconfirmedWrites(const ProcessorSnapshot& snapshot) {
    for (const ChannelState& channel : snapshot.channels())
        if (MuteChange* record = find(channel.index); record && !record->unconfirmed.empty())
            record->reconcile(channel.muted);
}

bool AlignmentMuteSession::ownsDevice(const DeviceControlController& controller) const {
    if (!controller.remoteId()) return false;
    // Before the first write the session is bound to no device, so any connected one will do.
    return !deviceId_ || *deviceId_ == *controller.remoteId();
}

QCoro::Task<void> AlignmentMuteSession::waitForWrites() {
    auto self = shared_from_this();
    // Repeated because new batches may be tracked during the wait; the copy is needed because
    // finishing batches erase themselves from inFlight_.
    while (!inFlight_.empty()) {
        const std::vector<AsyncSlot<AutomationResult>> batches = inFlight_;
        for (const auto& batch : batches) co_await batch.settled();
    }
}

bool AlignmentMuteSession::hasPendingMutes() const {
    return std::any_of(records_.begin(), records_.end(), [](const auto& entry) { return entry.second.needsReturn(); });
}

void AlignmentMuteSession::forgetReturnedMutes() {
    // A copy, since drop edits order_.
    const std::vector<int> channels = order_;
    for (int channel : channels)
        if (!records_.at(channel).needsReturn()) drop(channel);
    if (records_.empty()) deviceId_.reset();
}

QCoro::Task<std::optional<AutomationResult>> AlignmentMuteSession::restore(
    std::shared_ptr<DeviceControlController> controller, std::set<int> endUnmuted, std::map<int, bool> mutesBefore) {
    auto self = shared_from_this();
    // Restores run one at a time. The loop checks again because another waiter may have started
    // its own restore first.
    while (restoring_) {
        const auto running = *restoring_;
        co_await running.settled();
    }
    AsyncSlot<std::optional<AutomationResult>> slot = slotOf(runRestore(controller, endUnmuted, mutesBefore));
    if (!slot.isDone()) {
        restoring_ = slot;
        slot.onDone([self, slot] {
            if (self->restoring_ && self->restoring_->sameAs(slot)) self->restoring_.reset();
        });
    }
    co_await slot.settled();
    co_return slot.result();
}

QCoro::Task<std::optional<AutomationResult>> AlignmentMuteSession::runRestore(
    std::shared_ptr<DeviceControlController> controller, std::set<int> endUnmuted, std::map<int, bool> mutesBefore) {
    auto self = shared_from_this();
    auto waiting = waitForWrites();
    co_await std::move(waiting);
    // Fills in only an unknown earlier mute; a value read before the first write wins. The loop
    // after it overrides both for channels that must end unmuted.
    for (const auto& [channel, muted] : mutesBefore)
        if (MuteChange* record = find(channel); record && !record->initial) record->initial = muted;
    for (int channel : endUnmuted)
        if (MuteChange* record = find(channel)) record->initial = false;
    forgetReturnedMutes();
    // An empty result means there was nothing to return or no matching device to return it on;
    // records still pending stay for a later call.
    if (!hasPendingMutes() || !controller) co_return std::nullopt;
    if (!ownsDevice(*controller)) co_return std::nullopt;
    if (!controller->snapshot()) co_return std::nullopt;

    AutomationResult result;
    // Counted before missing channels are dropped, so 3 records with one out of range can reach at
    // most 2 confirmed of 3.
    result.attempted = int(records_.size());
    const int count = int(controller->snapshot()->channels().size());
    for (int channel : std::vector<int>(order_))
        if (channel < 0 || channel >= count) drop(channel);
    if (!records_.empty()) {
        bool reread = false;
        for (int attempt = 0; attempt < 3 && !reread; ++attempt) {
            auto reading = controller->syncMutes();
            reread = co_await std::move(reading);
        }
        // After three failed reads nothing is written, as the comparison below needs the current
        // mutes; the pending records remain.
        if (!reread) {
            forgetReturnedMutes();
            co_return result;
        }
    }
    for (int channel : std::vector<int>(order_)) {
        const auto& snapshot = controller->snapshot();
        if (!snapshot) break;
        const MuteChange* record = find(channel);
        if (!record) continue;
        if (channel < 0 || channel >= int(snapshot->channels().size())) {
            drop(channel);
            continue;
        }
        const bool current = snapshot->channel(channel).muted;
        // The device shows a mute the session neither confirmed nor may have caused, so it was
        // changed elsewhere and is left alone. Example: confirmed muted, now unmuted, no
        // unconfirmed write: dropped without a write and counted as settled.
        if (record->confirmed != current && !record->unconfirmed.contains(current)) {
            drop(channel);
            ++result.confirmed;
            continue;
        }
        if (record->initial == current) {
            drop(channel);
            ++result.confirmed;
            continue;
        }
        // With the earlier mute unknown there is no value to write, so the record stays and
        // confirmed falls short of attempted.
        if (!record->initial) continue;
        const bool initial = *record->initial;
        auto writing = controller->setMute(channel, initial);
        // Dropped only on success, so a later restore can retry a failed return.
        if (co_await std::move(writing) == WriteOutcome::ok) {
            drop(channel);
            ++result.confirmed;
        }
    }
    forgetReturnedMutes();
    co_return result;
}

}  // namespace quorvalen

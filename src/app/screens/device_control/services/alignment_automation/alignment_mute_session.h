#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "screens/device_control/models/processor_snapshot.h"
#include "screens/device_control/models/write_outcome.h"
#include "screens/device_control/services/alignment_automation/automation_result.h"
#include "screens/device_control/services/async_slot.h"

namespace quorvalen {

class DeviceControlController;

// The mute record of one channel the session wrote.
struct MuteChange {
    // Before the session first wrote the channel; none when it could not be read then.
    std::optional<bool> initial;
    // Last seen confirmed on the processor as the session's own.
    std::optional<bool> confirmed;
    // Written and not checked yet.
    std::set<bool> unconfirmed;

    bool owns(bool muted) const { return confirmed == muted || unconfirmed.contains(muted); }
    void confirm(bool muted) {
        confirmed = muted;
        unconfirmed.clear();
    }
    void reconcile(bool muted) {
        confirmed = owns(muted) ? std::optional<bool>(muted) : std::nullopt;
        unconfirmed.clear();
    }
    bool needsReturn() const { return initial.has_value() && (confirmed.has_value() || !unconfirmed.empty()); }
};

// Remembers every mute the alignment writes on one processor so that the client's mutes come back at
// the end. Create with std::make_shared: running operations keep the session alive.
class AlignmentMuteSession : public std::enable_shared_from_this<AlignmentMuteSession> {
public:
    // Records in the order of first writes.
    std::vector<std::pair<int, MuteChange>> changes() const;
    const std::optional<QString>& deviceId() const { return deviceId_; }
    bool isOpenForWrites() const { return openForWrites_; }
    bool isRestoring() const { return restoring_.has_value(); }
    int batchesInFlight() const { return int(inFlight_.size()); }

    // Registers a running mute batch until it ends; gives it back unchanged.
    AsyncSlot<AutomationResult> track(AsyncSlot<AutomationResult> batch);
    // One verified mute write with its record keeping; `before` is the channel's mute as just read.
    QCoro::Task<WriteOutcome> write(std::shared_ptr<DeviceControlController> controller, int channel, bool muted,
                                    std::optional<bool> before);
    // After a successful re-read of all mutes.
    void reconcileUnconfirmedWrites(const ProcessorSnapshot& snapshot);
    bool ownsDevice(const DeviceControlController& controller) const;

    void closeForWrites() { openForWrites_ = false; }
    void reopenForWrites() { openForWrites_ = true; }
    // Ends when no batch is in flight.
    QCoro::Task<void> waitForWrites();
    bool hasPendingMutes() const;
    void forgetReturnedMutes();
    // Gives the recorded mutes back; none when there was nothing to do or the processor is not the
    // one the records belong to. One restore runs at a time.
    QCoro::Task<std::optional<AutomationResult>> restore(std::shared_ptr<DeviceControlController> controller,
                                                         std::set<int> endUnmuted, std::map<int, bool> mutesBefore);

private:
    MuteChange* find(int channel);
    void drop(int channel);
    QCoro::Task<std::optional<AutomationResult>> runRestore(std::shared_ptr<DeviceControlController> controller,
                                                            std::set<int> endUnmuted, std::map<int, bool> mutesBefore);

    std::vector<int> order_;
    std::map<int, MuteChange> records_;
    std::vector<AsyncSlot<AutomationResult>> inFlight_;
    std::optional<AsyncSlot<std::optional<AutomationResult>>> restoring_;
    std::optional<QString> deviceId_;
    bool openForWrites_ = true;
};

}  // namespace quorvalen

#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "screens/device_control/models/write_outcome.h"

namespace quorvalen {

class DeviceControlController;

// The channel settings a zeroing can reset; cuts covers the high-pass and the low-pass.
enum class ZeroedSetting { mute, gain, delay, polarity, cuts };
using ZeroedSettings = std::set<ZeroedSetting>;

// "ZeroedSetting.mute" and so on.
QString zeroedSettingText(ZeroedSetting setting);
// The five settings.
ZeroedSettings allZeroedSettings();
// The settings without gain; the argument is left as it is.
ZeroedSettings keepingTheGain(const ZeroedSettings& settings);

// One verified write to one output channel, planned and not yet run; only outcome changes later.
struct PlannedWrite {
    int channel = 0;
    QString viaId;
    QString label;
    QString from;
    QString to;
    std::function<QCoro::Task<WriteOutcome>()> run;
    std::optional<WriteOutcome> outcome;
    // The setting a zero write resets; none for other writes.
    std::optional<ZeroedSetting> setting;
};

using PlannedWrites = std::vector<PlannedWrite>;

// The texts of planned values: "+3.5 dB" (one decimal, "+" from 0 up) and "1.25 ms".
QString gainWriteText(double db);
QString delayWriteText(double ms);

// The zero writes still needed on the controller's channels (all, or only those given), in run order.
// Writes nothing; empty without a snapshot.
PlannedWrites buildZeroWrites(std::shared_ptr<DeviceControlController> controller, const ZeroedSettings& settings,
                              const std::optional<std::set<int>>& onlyChannels = std::nullopt);

// Whether the write at index may run: a gain or cut zero write is held back when an earlier mute zero
// write of its channel did not end ok, so that the channel is never opened while it may play.
bool mayRunPlannedWrite(const PlannedWrites& writes, size_t index);

// Runs the writes one at a time in list order, each awaited, storing each outcome (failed for a write
// held back by mayRunPlannedWrite). Stops before the next write once `stopped` says so; `ran` is called
// after each stored outcome.
QCoro::Task<void> runPlannedWrites(std::shared_ptr<PlannedWrites> writes, std::function<bool()> stopped,
                                   std::function<void()> ran);

}  // namespace quorvalen

/*
 * Holds the state of the preparation and the calls that move it on, for a caller that listens to
 * changed(). The caller creates the object, calls startFromExistingConnection(), shows writes()
 * and equalizer() at review, may call alsoZeroEqualizer(), and then calls apply().
 * equalizerAtEnd() sums up how the equalizer was left. Disposal is final: no method clears it
 * again.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "screens/device_control/models/alignment_plan.h"
#include "screens/device_control/services/input_equalizer_results.h"
#include "screens/device_control/services/zero_writes.h"

namespace quorvalen {

class DeviceControlController;

// scanning is the value before the start, and connecting covers both the wait and the first read.
// apply() runs from review alone; refresh() can lead back there from done or error.
enum class PrepStep { scanning, connecting, review, applying, done, error };
// absent means that neither the controller nor the profile describes an input equalizer;
// unreadable covers a failed read as well as missing or empty gains.
enum class EqualizerCheck { notRead, flat, curved, absent, unreadable };
// The two kept values mean that no zeroing was tried; notZeroed means that it was tried and ended
// in neither confirmed nor alreadyThere.
enum class EqualizerAtEnd { neutral, keptCurved, keptUnchecked, notZeroed };

// Brings the declared channels of the connected processor to a neutral state before an alignment
// measures: re-reads the processor, checks its input equalizer, plans the zero writes and runs them
// one at a time. Notifies changed() on every change until disposed. Create with create().
class ProcessorPrepController : public QObject, public std::enable_shared_from_this<ProcessorPrepController> {
    Q_OBJECT
public:
    static std::shared_ptr<ProcessorPrepController> create(ChannelsByVia channelsByVia,
                                                           std::shared_ptr<DeviceControlController> controller,
                                                           ZeroedSettings settings);
    ~ProcessorPrepController() override;

    PrepStep step() const { return step_; }
    const std::optional<QString>& error() const { return error_; }
    // The reference holds until refresh() or apply() plans a new list, so fetch it again after
    // changed().
    const PlannedWrites& writes() const { return *writes_; }
    EqualizerCheck equalizer() const { return equalizer_; }
    const std::optional<std::vector<int>>& equalizerGains() const { return equalizerGains_; }
    bool zeroEqualizerAsked() const { return zeroEqualizerAsked_; }
    bool zeroingEqualizer() const { return zeroingEqualizer_; }
    const std::optional<InputEqualizerWrite>& equalizerWrite() const { return equalizerWrite_; }
    bool isDisposed() const { return disposed_; }
    bool waitingForConnection() const { return waitingForConnection_; }

    std::set<int> declaredChannels() const;
    // Declared channels the connected model does not have (all without a known profile), ascending.
    std::vector<int> outOfRangeChannels() const;
    EqualizerAtEnd equalizerAtEnd() const;

    void startFromExistingConnection();
    QCoro::Task<void> refresh();
    // Call it after the last refresh(), whose equalizer check clears the request.
    void alsoZeroEqualizer();
    QCoro::Task<void> apply();
    void dispose();

signals:
    void changed();

private:
    ProcessorPrepController(ChannelsByVia channelsByVia, std::shared_ptr<DeviceControlController> controller,
                            ZeroedSettings settings);
    void setStep(PrepStep step, std::optional<QString> error = std::nullopt);
    void notify();
    void onDeviceChanged();
    bool controllerReady() const;
    QString controllerErrorOrNotConnected() const;
    QCoro::Task<void> checkEqualizer();
    void rebuildWrites();
    QCoro::Task<InputEqualizerWrite> zeroEqualizer();

    ChannelsByVia channelsByVia_;
    std::shared_ptr<DeviceControlController> controller_;
    ZeroedSettings settings_;
    QMetaObject::Connection listening_;
    PrepStep step_ = PrepStep::scanning;
    std::optional<QString> error_;
    std::shared_ptr<PlannedWrites> writes_ = std::make_shared<PlannedWrites>();
    EqualizerCheck equalizer_ = EqualizerCheck::notRead;
    std::optional<std::vector<int>> equalizerGains_;
    bool zeroEqualizerAsked_ = false;
    bool zeroingEqualizer_ = false;
    // Empty until apply() has tried to zero the equalizer.
    std::optional<InputEqualizerWrite> equalizerWrite_;
    bool disposed_ = false;
    // True from a start that found the controller neither ready nor in error until it becomes one
    // of them.
    bool waitingForConnection_ = false;
};

}  // namespace quorvalen

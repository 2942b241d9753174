/*
 * Plays the part of a Bluetooth LE radio for tests. Peripherals are scripts looked up by remote
 * id, and two flags per id, connected and notifying, decide whether bytes pass. A test adds a
 * peripheral, connects, turns notifications on and writes; the write goes to the simulated
 * processor or to onWrite, and answers come back through notify to the watchers of that id.
 * Callbacks run before the call returns, except for delayed connects and disconnects, hung writes
 * and silent reads. Delays and the end of a scan run on the scheduler given at construction.
 */
#include "support/ble/fake_ble_central.h"

#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen::testing {

using platform::BleError;
using platform::BleErrorCode;
using platform::BleSubscription;

namespace {
const QString kService = QStringLiteral("0000fff0-0000-1000-8000-00805f9b34fb");
const QString kWrite = QStringLiteral("0000fff2-0000-1000-8000-00805f9b34fb");
const QString kNotify = QStringLiteral("0000fff1-0000-1000-8000-00805f9b34fb");
const QString kDeviceInfo = QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb");
}  // namespace

// The three Device Information characteristics here are the ones addProcessor fills with values,
// so the two lists must change together.
QList<platform::BleService> FakeBleCentral::processorServices(bool withDeviceInfo) {
    QList<platform::BleService> services{{kService, {kNotify, kWrite}}};
    if (withDeviceInfo)
        services << platform::BleService{kDeviceInfo,
                                         {QStringLiteral("00002a24-0000-1000-8000-00805f9b34fb"),
                                          QStringLiteral("00002a25-0000-1000-8000-00805f9b34fb"),
                                          QStringLiteral("00002a26-0000-1000-8000-00805f9b34fb")}};
    return services;
}

// Adding an id again replaces its script but leaves its connected and notifying flags as they
// were. The returned reference points into the map, so a test can go on changing failures and
// delays through it.
FakeBlePeripheral& FakeBleCentral::addPeripheral(const QString& remoteId, FakeBlePeripheral peripheral) {
    peripherals_[remoteId] = std::move(peripheral);
    return peripherals_[remoteId];
}

FakeBlePeripheral& FakeBleCentral::addProcessor(const QString& remoteId, SimulatedProcessor& processor,
                                                bool withDeviceInfo) {
    FakeBlePeripheral peripheral;
    peripheral.services = processorServices(withDeviceInfo);
    const SimulatedDeviceInfo& info = processor.deviceInfo();
    const auto put = [&](const char* uuid, const QString& value) {
        // An empty value is left out of the table, so read answers operationFailed for it even
        // though the service list still names the characteristic.
        if (!value.isEmpty()) peripheral.deviceInfo.insert(QString::fromLatin1(uuid), value.toUtf8());
    };
    put("00002a24-0000-1000-8000-00805f9b34fb", info.modelNumber);
    put("00002a25-0000-1000-8000-00805f9b34fb", info.serial);
    put("00002a26-0000-1000-8000-00805f9b34fb", info.firmware);
    peripheral.processor = &processor;
    // The processor is also the context object, so Qt removes both links when it is destroyed. The
    // lambdas hold this central, which is why it must live longer than the processor.
    QObject::connect(&processor, &SimulatedProcessor::notified, &processor,
                     [this, remoteId](const QByteArray& bytes) { notify(remoteId, bytes); });
    // Only a loss is passed on. A processor that comes back does not connect the central; that
    // takes a call to connect.
    QObject::connect(&processor, &SimulatedProcessor::connectionChanged, &processor, [this, remoteId](bool up) {
        if (!up) drop(remoteId);
    });
    return addPeripheral(remoteId, std::move(peripheral));
}

platform::BleScanResult FakeBleCentral::advertisement(const QString& remoteId, const QString& name, int rssi,
                                                      bool withService) {
    return platform::BleScanResult{remoteId, name, withService ? QStringList{kService} : QStringList{}, rssi};
}

// Bytes for a device that is not connected, or whose notifications are off, are dropped and not
// kept for later.
void FakeBleCentral::notify(const QString& remoteId, const QByteArray& bytes) {
    if (!connected_.value(remoteId) || !notifying_.value(remoteId)) return;
    notificationWatchers_.forEach([&](const DeviceBytesFn& entry) {
        if (entry.first == remoteId) entry.second(bytes);
    });
}

void FakeBleCentral::drop(const QString& remoteId) {
    if (!connected_.value(remoteId)) return;
    // Both flags fall before the watchers run, so a watcher that asks isConnected already gets
    // false. A second drop finds the flag down and reports nothing.
    connected_[remoteId] = false;
    notifying_[remoteId] = false;
    connectionWatchers_.forEach([&](const DeviceBoolFn& entry) {
        if (entry.first == remoteId) entry.second(false);
    });
}

// Each watcher gets the whole new list, not the difference. One added later is not sent the stored
// list; it waits for the next call.
void FakeBleCentral::setScanResults(QList<platform::BleScanResult> results) {
    scanResults_ = std::move(results);
    resultWatchers_.forEach([&](const ResultsFn& entry) { entry.first(scanResults_); });
}

void FakeBleCentral::failScanResults(const BleError& error) {
    resultWatchers_.forEach([&](const ResultsFn& entry) { entry.second(error); });
}

void FakeBleCentral::setScanning(bool scanning) {
    // Setting the same state again is silent, so watchers hear changes only.
    if (scanning_ == scanning) return;
    scanning_ = scanning;
    scanningWatchers_.forEach([&](const std::function<void(bool)>& entry) { entry(scanning); });
}

void FakeBleCentral::endScan() {
    // Without the cancel, the timer of a 10 s scan stopped at 3 s could still fire at 10 s and cut
    // short a scan started at 4 s.
    scanTimer_.cancel();
    setScanning(false);
}

QStringList FakeBleCentral::writtenTexts() const {
    QStringList texts;
    for (const auto& write : writes_) texts << write.text;
    return texts;
}

void FakeBleCentral::startScan(std::chrono::milliseconds duration, platform::BleDone done) {
    ++scanStarts_;
    // The scripted failure stays until the test clears it, and the failed start has already been
    // counted.
    if (scanStartFailure) {
        done(*scanStartFailure);
        return;
    }
    scanResults_.clear();
    // Scanning watchers hear true before done reports the start. The old results are cleared
    // without telling the result watchers.
    setScanning(true);
    scanTimer_ = clock_.singleShot(duration, [this] { setScanning(false); });
    done(std::nullopt);
}

void FakeBleCentral::stopScan(platform::BleDone done) {
    endScan();
    done(std::nullopt);
}

BleSubscription FakeBleCentral::watchScanResults(std::function<void(const QList<platform::BleScanResult>&)> results,
                                                 std::function<void(const BleError&)> failed) {
    return resultWatchers_.add(ResultsFn{std::move(results), std::move(failed)});
}

BleSubscription FakeBleCentral::watchScanning(std::function<void(bool)> changed) {
    return scanningWatchers_.add(std::move(changed));
}

void FakeBleCentral::connect(const QString& remoteId, std::chrono::milliseconds, platform::BleDone done) {
    // Count and time are taken before any check, so failed tries show up in connectCalls and
    // connectTimes too.
    ++connectCalls_;
    connectTimes_ << clock_.now();
    if (!peripherals_.contains(remoteId)) {
        done(BleError(BleErrorCode::notFound, QStringLiteral("no device ") + remoteId));
        return;
    }
    auto& device = peripherals_[remoteId];
    if (!device.connectFailures.isEmpty()) {
        // One entry is used up per try. With the list {error, empty, error} the first connect
        // fails, the second goes on, the third fails and later ones go on. A scripted failure
        // answers at once; connectDelay holds back successes only.
        const auto failure = device.connectFailures.takeFirst();
        if (failure) {
            done(*failure);
            return;
        }
    }
    auto complete = [this, remoteId, done = std::move(done)]() mutable {
        // Looked up again by id because this may run after connectDelay, and it should use the
        // script as it is then. The processor is brought back first and the flag set before done,
        // so done can discover services or write straight away.
        auto& connecting = peripherals_[remoteId];
        if (connecting.processor && !connecting.processor->isConnected()) connecting.processor->reconnect();
        connected_[remoteId] = true;
        done(std::nullopt);
    };
    if (device.connectDelay > Millis(0)) {
        clock_.singleShot(device.connectDelay, std::move(complete));
        return;
    }
    complete();
}

void FakeBleCentral::disconnect(const QString& remoteId, platform::BleDone done) {
    ++disconnectCalls_;
    // The list is emptied before the callbacks run, so a callback that writes again adds to a new
    // list and not to the one being walked.
    for (auto& hung : std::exchange(hungWrites_, {}))
        hung(BleError(BleErrorCode::notConnected, QStringLiteral("disconnected during the write")));
    // The flags fall at once, even with a disconnectDelay; only done waits for it. Connection
    // watchers are not called, since drop alone reports a loss.
    connected_[remoteId] = false;
    notifying_[remoteId] = false;
    const Millis delay = peripherals_[remoteId].disconnectDelay;
    if (delay > Millis(0))
        clock_.singleShot(delay, [done] { done(std::nullopt); });
    else
        done(std::nullopt);
}

BleSubscription FakeBleCentral::watchConnection(const QString& remoteId, std::function<void(bool)> changed) {
    return connectionWatchers_.add(DeviceBoolFn{remoteId, std::move(changed)});
}

void FakeBleCentral::discoverServices(const QString& remoteId, platform::BleServicesDone done) {
    if (!connected_.value(remoteId)) {
        done(BleError(BleErrorCode::notConnected, QStringLiteral("not connected")), {});
        return;
    }
    done(std::nullopt, peripherals_[remoteId].services);
}

// Service and characteristic are ignored: whatever is written goes to the device. The checks run
// in order: connection, scripted failure, hang, processor. Only a write that passes them all is
// recorded, so failed and hung writes are missing from writes and radioCalls.
void FakeBleCentral::writeWithResponse(const QString& remoteId, const QString&, const QString&, const QByteArray& value,
                                       platform::BleDone done) {
    if (!connected_.value(remoteId)) {
        done(BleError(BleErrorCode::notConnected, QStringLiteral("not connected")));
        return;
    }
    auto& device = peripherals_[remoteId];
    if (device.writeFailure) {
        done(*device.writeFailure);
        return;
    }
    if (device.writesHang) {
        hungWrites_.push_back(std::move(done));
        return;
    }
    if (device.processor && !device.processor->write(value)) {
        done(BleError(BleErrorCode::notConnected, QStringLiteral("the processor is out of reach")));
        return;
    }
    writes_ << Write{clock_.now(), remoteId, QString::fromLatin1(value)};
    done(std::nullopt);
    // Runs after done, so the writer sees its write completed before a scripted answer arrives
    // through notify.
    if (device.onWrite) device.onWrite(value);
}

void FakeBleCentral::read(const QString& remoteId, const QString&, const QString& characteristic,
                          std::chrono::milliseconds, platform::BleReadDone done) {
    ++deviceInfoReads_;
    auto& device = peripherals_[remoteId];
    // Returns without calling done. The timeout argument is not acted on either, so a caller that
    // must not wait forever needs its own timer.
    if (device.silentReads.contains(characteristic)) return;
    if (!device.deviceInfo.contains(characteristic)) {
        done(BleError(BleErrorCode::operationFailed, QStringLiteral("read failed")), {});
        return;
    }
    done(std::nullopt, device.deviceInfo.value(characteristic));
}

void FakeBleCentral::setNotifications(const QString& remoteId, const QString&, const QString&, bool enabled,
                                      platform::BleDone done) {
    // Asking while disconnected still reports success but leaves the flag off, so connect has to
    // come first.
    notifying_[remoteId] = enabled && connected_.value(remoteId);
    done(std::nullopt);
}

// Watching alone delivers nothing; the device must also be connected and have notifications
// enabled. Watchers are told apart by device, not by characteristic.
BleSubscription FakeBleCentral::watchNotifications(const QString& remoteId, const QString&, const QString&,
                                                   std::function<void(const QByteArray&)> notified) {
    return notificationWatchers_.add(DeviceBytesFn{remoteId, std::move(notified)});
}

}  // namespace quorvalen::testing

#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <functional>
#include <map>
#include <optional>

#include "core/time/scheduler.h"
#include "platform/ble_central.h"
#include "platform/ble_listeners.h"


namespace quorvalen::testing {

class SimulatedProcessor;

// One radio peripheral the fake central can reach.
struct FakeBlePeripheral {
    QList<platform::BleService> services;
    // Device Information values by characteristic UUID.
    QHash<QString, QByteArray> deviceInfo;
    // Device Information reads that never answer.
    QStringList silentReads;
    // Called with every command written to fff2; answer with FakeBleCentral::notify.
    std::function<void(const QByteArray& written)> onWrite;
    // Failures of the next connects, one per try; an empty entry lets that try succeed.
    QList<std::optional<platform::BleError>> connectFailures;
    std::optional<platform::BleError> writeFailure;
    // Writes that the radio completes only when the device is disconnected.
    bool writesHang = false;
    // How long a disconnect takes to complete.
    Millis disconnectDelay{0};
    // How long a connect takes to complete.
    Millis connectDelay{0};
    SimulatedProcessor* processor = nullptr;
};

// A Bluetooth LE central on virtual time with scripted peripherals and scan results.
class FakeBleCentral : public platform::BleCentral {
public:
    explicit FakeBleCentral(Scheduler& clock) : clock_(clock) {}

    // The standard processor layout: service fff0 with fff1/fff2, and optionally Device Information.
    static QList<platform::BleService> processorServices(bool withDeviceInfo);

    FakeBlePeripheral& addPeripheral(const QString& remoteId, FakeBlePeripheral peripheral);
    FakeBlePeripheral& peripheral(const QString& remoteId) { return peripherals_[remoteId]; }
    // A peripheral that is the simulated processor: writes go to it, its notifications and drops come
    // back, and its Device Information values are read. Destroy the processor before the central.
    FakeBlePeripheral& addProcessor(const QString& remoteId, SimulatedProcessor& processor, bool withDeviceInfo = true);
    // A scan result advertising the simulated processor's name.
    static platform::BleScanResult advertisement(const QString& remoteId, const QString& name, int rssi,
                                                 bool withService = true);
    void notify(const QString& remoteId, const QByteArray& bytes);
    // The platform reports the device gone.
    void drop(const QString& remoteId);

    // Scan side.
    void setScanResults(QList<platform::BleScanResult> results);
    void failScanResults(const platform::BleError& error);
    void setAdapterState(platform::BleAdapterState state) { adapter_ = state; }
    void setPlatformName(const QString& remoteId, const QString& name) { platformNames_[remoteId] = name; }
    std::optional<platform::BleError> scanStartFailure;
    // Ends the running scan now.
    void endScan();

    // What happened.
    struct Write {
        Millis at;
        QString remoteId;
        QString text;
    };
    const QList<Write>& writes() const { return writes_; }
    QStringList writtenTexts() const;
    int connectCalls() const { return connectCalls_; }
    QList<Millis> connectTimes() const { return connectTimes_; }
    int disconnectCalls() const { return disconnectCalls_; }
    int scanStarts() const { return scanStarts_; }
    int deviceInfoReads() const { return deviceInfoReads_; }
    int radioCalls() const { return connectCalls_ + scanStarts_ + int(writes_.size()); }

    // platform::BleCentral
    void startScan(std::chrono::milliseconds duration, platform::BleDone done) override;
    void stopScan(platform::BleDone done) override;
    bool isScanning() const override { return scanning_; }
    platform::BleSubscription watchScanResults(std::function<void(const QList<platform::BleScanResult>&)> results,
                                               std::function<void(const platform::BleError&)> failed) override;
    platform::BleSubscription watchScanning(std::function<void(bool)> changed) override;
    platform::BleAdapterState adapterState() const override { return adapter_; }
    QString platformName(const QString& remoteId) const override { return platformNames_.value(remoteId); }
    void connect(const QString& remoteId, std::chrono::milliseconds timeout, platform::BleDone done) override;
    void disconnect(const QString& remoteId, platform::BleDone done) override;
    bool isConnected(const QString& remoteId) const override { return connected_.value(remoteId, false); }
    platform::BleSubscription watchConnection(const QString& remoteId, std::function<void(bool)> changed) override;
    void discoverServices(const QString& remoteId, platform::BleServicesDone done) override;
    void writeWithResponse(const QString& remoteId, const QString& service, const QString& characteristic,
                           const QByteArray& value, platform::BleDone done) override;
    void read(const QString& remoteId, const QString& service, const QString& characteristic,
              std::chrono::milliseconds timeout, platform::BleReadDone done) override;
    void setNotifications(const QString& remoteId, const QString& service, const QString& characteristic, bool enabled,
                          platform::BleDone done) override;
    platform::BleSubscription watchNotifications(const QString& remoteId, const QString& service,
                                                 const QString& characteristic,
                                                 std::function<void(const QByteArray&)> notified) override;

private:
    void setScanning(bool scanning);

    Scheduler& clock_;
    QMap<QString, FakeBlePeripheral> peripherals_;
    QHash<QString, bool> connected_;
    QHash<QString, bool> notifying_;
    QHash<QString, QString> platformNames_;
    platform::BleAdapterState adapter_ = platform::BleAdapterState::on;
    bool scanning_ = false;
    TimerHandle scanTimer_;
    QList<platform::BleScanResult> scanResults_;
    using ResultsFn = std::pair<std::function<void(const QList<platform::BleScanResult>&)>,
                                std::function<void(const platform::BleError&)>>;
    platform::BleListeners<ResultsFn> resultWatchers_;
    platform::BleListeners<std::function<void(bool)>> scanningWatchers_;
    using DeviceBoolFn = std::pair<QString, std::function<void(bool)>>;
    platform::BleListeners<DeviceBoolFn> connectionWatchers_;
    using DeviceBytesFn = std::pair<QString, std::function<void(const QByteArray&)>>;
    platform::BleListeners<DeviceBytesFn> notificationWatchers_;
    QList<Write> writes_;
    std::vector<platform::BleDone> hungWrites_;
    int connectCalls_ = 0;
    QList<Millis> connectTimes_;
    int disconnectCalls_ = 0;
    int scanStarts_ = 0;
    int deviceInfoReads_ = 0;
};

}  // namespace quorvalen::testing

/*
 * Declares a QObject that implements the platform's Bluetooth LE interface on QtBluetooth's
 * discovery agent, controllers and services. Operations take a callback for their outcome, while
 * the watch calls return a subscription. State is tied together by the remote identifier: scan
 * sightings sit in one hash, and each device's controller, services and waiting callbacks sit in a
 * Device record. The class holds no lock, so its members belong to the thread the object lives in.
 */
#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QObject>
#include <QPointer>
#include <deque>
#include <map>
#include <memory>

#include "platform/ble_central.h"
#include "platform/ble_listeners.h"

namespace quorvalen::plugins {

// The Bluetooth LE central on QtBluetooth. Radio identifiers are the device addresses (or the
// platform's device UUIDs where addresses are hidden). No automatic reconnection.
class QtBleCentral : public QObject, public platform::BleCentral {
    Q_OBJECT
public:
    QtBleCentral();
    ~QtBleCentral() override;

    void startScan(std::chrono::milliseconds duration, platform::BleDone done) override;
    void stopScan(platform::BleDone done) override;
    bool isScanning() const override { return scanning_; }
    platform::BleSubscription watchScanResults(std::function<void(const QList<platform::BleScanResult>&)> results,
                                               std::function<void(const platform::BleError&)> failed) override;
    platform::BleSubscription watchScanning(std::function<void(bool)> changed) override;
    platform::BleAdapterState adapterState() const override;
    QString platformName(const QString& remoteId) const override;

    void connect(const QString& remoteId, std::chrono::milliseconds timeout, platform::BleDone done) override;
    void disconnect(const QString& remoteId, platform::BleDone done) override;
    bool isConnected(const QString& remoteId) const override;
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
    // One callback type serves writes, reads and descriptor writes: the optional error tells
    // failure from success, and the bytes have a use only where there is a value to hand over.
    struct Pending {
        QString characteristic;
        std::function<void(std::optional<platform::BleError>, QByteArray)> done;
    };
    // Erasing a Device destroys the callbacks still stored in it without calling them, so waiting
    // callers must be answered before that.
    struct Device {
        // A QPointer does not own its object and turns null when the object is destroyed, so it
        // needs a check before each use, as do the services below.
        QPointer<QLowEnergyController> controller;
        std::map<QString, QPointer<QLowEnergyService>> services;
        std::map<QString, std::deque<Pending>> writes, reads, descriptorWrites;
        // There is room for one waiting connect, but for several callers waiting on the same
        // disconnect.
        platform::BleDone connecting;
        std::vector<platform::BleDone> disconnecting;
    };
    static QString idOf(const QBluetoothDeviceInfo& info);
    static QString uuidText(const QBluetoothUuid& uuid);
    QBluetoothDeviceDiscoveryAgent* agent();
    void setScanning(bool scanning);
    void schedulePublish();
    void publishResults();
    // The result is a plain pointer that conveys no ownership; the reason for a failure travels
    // separately as text through the out parameter.
    QLowEnergyService* serviceOf(const QString& remoteId, const QString& service, QString* failure);
    void watchService(const QString& remoteId, const QString& serviceUuid, QLowEnergyService* service);
    void failPending(Device& device, const QString& serviceUuid, const QString& message);
    static platform::BleError errorOf(const QString& message);

    QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
    bool scanning_ = false;
    bool publishQueued_ = false;
    // A QHash has no dependable iteration order, so the list below keeps the order of the
    // identifiers. The two must change together.
    QHash<QString, QBluetoothDeviceInfo> seen_;
    QList<QString> seenOrder_;
    std::map<QString, std::unique_ptr<Device>> devices_;
    using ResultsFn = std::pair<std::function<void(const QList<platform::BleScanResult>&)>,
                                std::function<void(const platform::BleError&)>>;
    platform::BleListeners<ResultsFn> resultListeners_;
    platform::BleListeners<std::function<void(bool)>> scanningListeners_;
    using DeviceFn = std::pair<QString, std::function<void(bool)>>;
    // Listeners for different devices share this list, so the identifier stored beside the
    // callback is what tells them apart.
    platform::BleListeners<DeviceFn> connectionListeners_;
    struct NotifyEntry {
        QString remoteId, service, characteristic;
        std::function<void(const QByteArray&)> notified;
    };
    platform::BleListeners<NotifyEntry> notifyListeners_;
};

}  // namespace quorvalen::plugins

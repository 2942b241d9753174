/*
 * Runs Bluetooth Low Energy scans, connections and GATT requests on top of QtBluetooth, turning
 * its signals into one-shot callbacks and listener calls. A scan fills seen_, connect opens a
 * device, and discoverServices has to find a service before its characteristics can be read,
 * written or subscribed to. Requests wait in queues per device and service until a matching
 * signal, an error or a disconnect completes them. Callbacks come from the event loop or, when a
 * request is refused at once, from inside the call itself. UUIDs are held as lowercase text, while
 * device ids are compared exactly.
 */
#include "qt_ble_central.h"

#include <QBluetoothAddress>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyDescriptor>
#include <QTimer>

namespace quorvalen::plugins {

using platform::BleError;
using platform::BleErrorCode;
using platform::BleSubscription;

namespace {
const char* const kNotConnected = "the device is not connected";
}  // namespace

QtBleCentral::QtBleCentral() = default;

QtBleCentral::~QtBleCentral() {
    for (auto& [id, device] : devices_)
        if (device->controller) device->controller->disconnectFromDevice();
}

QString QtBleCentral::idOf(const QBluetoothDeviceInfo& info) {
    // Some platforms, macOS among them, hide the hardware address, and there the device UUID
    // serves as the id.
    if (!info.address().isNull()) return info.address().toString();
    return uuidText(info.deviceUuid());
}

// Services and characteristics are keyed in this form. A 16-bit 0x180F comes out as
// 0000180f-0000-1000-8000-00805f9b34fb, so callers must pass the full text: toLower evens out
// their case, but a short 180f finds no service.
QString QtBleCentral::uuidText(const QBluetoothUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toLower(); }

BleError QtBleCentral::errorOf(const QString& message) { return BleError(BleErrorCode::operationFailed, message); }

platform::BleAdapterState QtBleCentral::adapterState() const {
    QBluetoothLocalDevice local;
    if (!local.isValid()) return platform::BleAdapterState::unavailable;
    return local.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? platform::BleAdapterState::off
                                                                      : platform::BleAdapterState::on;
}

QString QtBleCentral::platformName(const QString& remoteId) const {
    // Names live only as long as the scan list; after startScan clears it, a device has no name
    // until it is reported again.
    const auto it = seen_.constFind(remoteId);
    return it == seen_.constEnd() ? QString() : it->name();
}

QBluetoothDeviceDiscoveryAgent* QtBleCentral::agent() {
    // Created on first use and kept, so the signals below are connected once however many scans
    // run.
    if (agent_) return agent_;
    agent_ = new QBluetoothDeviceDiscoveryAgent(this);
    const auto remember = [this](const QBluetoothDeviceInfo& info) {
        // A bit test rather than equality, so devices that speak both classic and low energy
        // Bluetooth pass.
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
        const QString id = idOf(info);
        // The order list takes an id once while the info is replaced, so a new signal strength
        // updates the entry without moving it in the published list.
        if (!seen_.contains(id)) seenOrder_ << id;
        seen_.insert(id, info);
        schedulePublish();
    };
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, remember);
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                     [remember](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { remember(info); });
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, this, [this] { setScanning(false); });
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::canceled, this, [this] { setScanning(false); });
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                     [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                         const BleError failure(error == QBluetoothDeviceDiscoveryAgent::PoweredOffError
                                                    ? BleErrorCode::adapterOff
                                                    : BleErrorCode::operationFailed,
                                                agent_->errorString());
                         resultListeners_.forEach([&](const ResultsFn& entry) { entry.second(failure); });
                         setScanning(false);
                     });
    return agent_;
}

void QtBleCentral::schedulePublish() {
    // QtBluetooth reports the devices BlueZ already knows while its discovery starts: the listeners get
    // them from the event loop, once startScan has finished, never from inside it.
    if (publishQueued_) return;
    publishQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so a device reported while the listeners run queues another round.
            // Ten reports before the event loop turns still publish once.
            publishQueued_ = false;
            publishResults();
        },
        Qt::QueuedConnection);
}

void QtBleCentral::publishResults() {
    QList<platform::BleScanResult> results;
    for (const QString& id : seenOrder_) {
        const QBluetoothDeviceInfo& info = seen_[id];
        QStringList services;
        for (const QBluetoothUuid& uuid : info.serviceUuids()) services << uuidText(uuid);
        results << platform::BleScanResult{id, info.name(), services, int(info.rssi())};
    }
    resultListeners_.forEach([&](const ResultsFn& entry) { entry.first(results); });
}

void QtBleCentral::setScanning(bool scanning) {
    // Several paths report the same end of a scan; only a real change reaches the listeners.
    if (scanning_ == scanning) return;
    scanning_ = scanning;
    scanningListeners_.forEach([&](const std::function<void(bool)>& entry) { entry(scanning); });
}

void QtBleCentral::startScan(std::chrono::milliseconds duration, platform::BleDone done) {
    if (adapterState() == platform::BleAdapterState::off) {
        done(BleError(BleErrorCode::adapterOff, QStringLiteral("Bluetooth adapter is off")));
        return;
    }
    if (adapterState() == platform::BleAdapterState::unavailable) {
        done(BleError(BleErrorCode::unavailable, QStringLiteral("no Bluetooth adapter is available")));
        return;
    }
    QBluetoothDeviceDiscoveryAgent* discovery = agent();
    // Results of the previous scan go before the new one starts, because start can already report
    // known devices.
    seen_.clear();
    seenOrder_.clear();
    discovery->setLowEnergyDiscoveryTimeout(int(duration.count()));
    discovery->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // start has no return value; a failure raised inside the call is read back here, and later
    // ones come through errorOccurred.
    if (discovery->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
        done(BleError(discovery->error() == QBluetoothDeviceDiscoveryAgent::PoweredOffError ? BleErrorCode::adapterOff
                                                                                            : BleErrorCode::operationFailed,
                      discovery->errorString()));
        return;
    }
    setScanning(true);
    done(std::nullopt);
}

void QtBleCentral::stopScan(platform::BleDone done) {
    if (agent_ && agent_->isActive()) agent_->stop();
    setScanning(false);
    done(std::nullopt);
}

BleSubscription QtBleCentral::watchScanResults(std::function<void(const QList<platform::BleScanResult>&)> results,
                                               std::function<void(const BleError&)> failed) {
    return resultListeners_.add(ResultsFn{std::move(results), std::move(failed)});
}

BleSubscription QtBleCentral::watchScanning(std::function<void(bool)> changed) {
    return scanningListeners_.add(std::move(changed));
}

void QtBleCentral::connect(const QString& remoteId, std::chrono::milliseconds timeout, platform::BleDone done) {
    QBluetoothDeviceInfo info = seen_.value(remoteId);
    // A device from the current scan list brings the info it advertised. Otherwise the id is read
    // as a hardware address, which lets a known device be reached without scanning.
    if (!info.isValid()) {
        info = QBluetoothDeviceInfo(QBluetoothAddress(remoteId), QString(), 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    }
    auto& slot = devices_[remoteId];
    // Connecting again drops the earlier controller and its state, services included, so services
    // must be discovered again.
    if (slot && slot->controller) slot->controller->deleteLater();
    slot = std::make_unique<Device>();
    Device* device = slot.get();
    QLowEnergyController* controller = QLowEnergyController::createCentral(info, this);
    device->controller = controller;
    device->connecting = std::move(done);

    const auto finishConnect = [device](std::optional<BleError> error) {
        // exchange empties the stored callback, so of connected, error, disconnect and timeout the
        // first one answers the caller and the rest do nothing.
        if (auto connecting = std::exchange(device->connecting, {})) connecting(std::move(error));
    };
    QObject::connect(controller, &QLowEnergyController::connected, this, [finishConnect] { finishConnect(std::nullopt); });
    QObject::connect(controller, &QLowEnergyController::errorOccurred, this,
                     [this, device, controller, finishConnect](QLowEnergyController::Error) {
                         const BleError failure = errorOf(controller->errorString());
                         finishConnect(failure);
                         // The error is not tied to one request, so the waiting ones of each
                         // discovered service fail with its text.
                         for (auto& [uuid, service] : device->services) failPending(*device, uuid, failure.message());
                     });
    // A lost link settles what still waits: the connect callback, then queued requests, then
    // disconnect callers with success, and last the connection watchers.
    QObject::connect(controller, &QLowEnergyController::disconnected, this, [this, remoteId, device, finishConnect] {
        finishConnect(BleError(BleErrorCode::notConnected, QString::fromLatin1(kNotConnected)));
        for (auto& [uuid, service] : device->services) failPending(*device, uuid, QString::fromLatin1(kNotConnected));
        for (auto& waiting : std::exchange(device->disconnecting, {})) waiting(std::nullopt);
        connectionListeners_.forEach([&](const DeviceFn& entry) {
            if (entry.first == remoteId) entry.second(false);
        });
    });
    QTimer::singleShot(timeout, controller, [controller, finishConnect] {
        if (controller->state() == QLowEnergyController::ConnectedState ||
            controller->state() == QLowEnergyController::DiscoveredState)
            return;
        // Reported before the link is closed; otherwise the disconnected signal could answer first
        // with notConnected instead of timeout.
        finishConnect(BleError(BleErrorCode::timeout, QStringLiteral("connect timed out")));
        controller->disconnectFromDevice();
    });
    controller->connectToDevice();
}

void QtBleCentral::disconnect(const QString& remoteId, platform::BleDone done) {
    const auto it = devices_.find(remoteId);
    // Already disconnected or unknown counts as done, since no disconnected signal would come to
    // release the callback.
    if (it == devices_.end() || !it->second->controller ||
        it->second->controller->state() == QLowEnergyController::UnconnectedState) {
        done(std::nullopt);
        return;
    }
    // Calls made while the link is closing queue up, and one disconnected signal answers them all.
    it->second->disconnecting.push_back(std::move(done));
    it->second->controller->disconnectFromDevice();
}

bool QtBleCentral::isConnected(const QString& remoteId) const {
    const auto it = devices_.find(remoteId);
    if (it == devices_.end() || !it->second->controller) return false;
    // An entry stays in devices_ after the link drops, so the controller's state decides.
    // Discovery runs over an open link and counts as connected.
    const auto state = it->second->controller->state();
    return state == QLowEnergyController::ConnectedState || state == QLowEnergyController::DiscoveringState ||
           state == QLowEnergyController::DiscoveredState;
}

BleSubscription QtBleCentral::watchConnection(const QString& remoteId, std::function<void(bool)> changed) {
    // The disconnected handler in connect calls this with false when the id matches exactly;
    // success in connecting is reported through connect's own callback.
    return connectionListeners_.add(DeviceFn{remoteId, std::move(changed)});
}

void QtBleCentral::discoverServices(const QString& remoteId, platform::BleServicesDone done) {
    const auto it = devices_.find(remoteId);
    if (it == devices_.end() || !isConnected(remoteId)) {
        done(BleError(BleErrorCode::notConnected, QString::fromLatin1(kNotConnected)), {});
        return;
    }
    Device* device = it->second.get();
    QLowEnergyController* controller = device->controller;
    // Shared because each connection below stores its own copy of report; with one flag among
    // them, done runs once.
    auto finished = std::make_shared<bool>(false);
    auto report = [this, remoteId, device, done, finished]() {
        if (*finished) return;
        // Waits until no service is still reading its details. With three services, the first two
        // to finish return here and the third one delivers the list.
        for (const auto& [uuid, service] : device->services)
            if (service && service->state() == QLowEnergyService::RemoteServiceDiscovering) return;
        *finished = true;
        QList<platform::BleService> services;
        for (const auto& [uuid, service] : device->services) {
            if (!service) continue;
            platform::BleService entry{uuid, {}};
            for (const QLowEnergyCharacteristic& characteristic : service->characteristics())
                entry.characteristicUuids << uuidText(characteristic.uuid());
            services << entry;
        }
        done(std::nullopt, services);
    };
    QObject::connect(controller, &QLowEnergyController::discoveryFinished, this, [this, remoteId, device, controller, report] {
        for (const QBluetoothUuid& uuid : controller->services()) {
            QLowEnergyService* service = controller->createServiceObject(uuid, controller);
            if (!service) continue;
            device->services[uuidText(uuid)] = service;
            watchService(remoteId, uuidText(uuid), service);
            QObject::connect(service, &QLowEnergyService::stateChanged, this,
                             [report](QLowEnergyService::ServiceState) { report(); });
            service->discoverDetails();
        }
        // Covers a device without services, where no state change would follow and the caller
        // would wait for ever; it then gets an empty list.
        report();
    });
    controller->discoverServices();
}

void QtBleCentral::watchService(const QString& remoteId, const QString& serviceUuid, QLowEnergyService* service) {
    Device* device = devices_[remoteId].get();
    // The signal names a characteristic but not the request, so the oldest match is taken. With
    // writes queued for A, B and A, an answer for B removes the second and leaves both A entries
    // in order.
    const auto take = [device, serviceUuid](std::map<QString, std::deque<Pending>>& queues, const QString& characteristic)
        -> std::function<void(std::optional<BleError>, QByteArray)> {
        auto& queue = queues[serviceUuid];
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->characteristic == characteristic) {
                // Taken out of the queue before it is called, so the callback may queue a further
                // request for this service.
                auto done = std::move(it->done);
                queue.erase(it);
                return done;
            }
        }
        return {};
    };
    QObject::connect(service, &QLowEnergyService::characteristicWritten, this,
                     [device, take](const QLowEnergyCharacteristic& c, const QByteArray&) {
                         if (auto done = take(device->writes, uuidText(c.uuid()))) done(std::nullopt, {});
                     });
    QObject::connect(service, &QLowEnergyService::characteristicRead, this,
                     [device, take](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                         if (auto done = take(device->reads, uuidText(c.uuid()))) done(std::nullopt, value);
                     });
    QObject::connect(service, &QLowEnergyService::descriptorWritten, this,
                     [device, serviceUuid](const QLowEnergyDescriptor&, const QByteArray&) {
                         // Descriptor writes of one service complete in order.
                         auto& queue = device->descriptorWrites[serviceUuid];
                         if (queue.empty()) return;
                         auto done = std::move(queue.front().done);
                         queue.pop_front();
                         done(std::nullopt, {});
                     });
    QObject::connect(service, &QLowEnergyService::characteristicChanged, this,
                     [this, remoteId, serviceUuid](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                         const QString characteristic = uuidText(c.uuid());
                         // A listener needs all three to match; the stored UUIDs were lowercased
                         // in watchNotifications, so plain equality is enough.
                         notifyListeners_.forEach([&](const NotifyEntry& entry) {
                             if (entry.remoteId == remoteId && entry.service == serviceUuid &&
                                 entry.characteristic == characteristic)
                                 entry.notified(value);
                         });
                     });
    QObject::connect(service, &QLowEnergyService::errorOccurred, this,
                     [this, device, serviceUuid](QLowEnergyService::ServiceError error) {
                         // The signal gives only the kind of error, not the request, so everything
                         // waiting on this service fails together.
                         failPending(*device, serviceUuid,
                                     QStringLiteral("service error %1").arg(static_cast<int>(error)));
                     });
}

void QtBleCentral::failPending(Device& device, const QString& serviceUuid, const QString& message) {
    for (auto* queues : {&device.writes, &device.reads, &device.descriptorWrites}) {
        // Each queue is emptied before its callbacks run, so a request made from one of them lands
        // in the new queue and is not failed along with the old.
        auto pending = std::exchange((*queues)[serviceUuid], {});
        for (auto& entry : pending) entry.done(errorOf(message), {});
    }
}

QLowEnergyService* QtBleCentral::serviceOf(const QString& remoteId, const QString& service, QString* failure) {
    const auto it = devices_.find(remoteId);
    // A null return comes with the reason in failure, which stays untouched on success. The
    // connection is checked first because discovered services stay in the map after the link
    // drops.
    if (it == devices_.end() || !isConnected(remoteId)) {
        *failure = QString::fromLatin1(kNotConnected);
        return nullptr;
    }
    const auto found = it->second->services.find(service.toLower());
    if (found == it->second->services.end() || !found->second) {
        *failure = QStringLiteral("service ") + service + QStringLiteral(" not discovered");
        return nullptr;
    }
    return found->second;
}

void QtBleCentral::writeWithResponse(const QString& remoteId, const QString& service, const QString& characteristic,
                                     const QByteArray& value, platform::BleDone done) {
    QString failure;
    QLowEnergyService* gatt = serviceOf(remoteId, service, &failure);
    const QLowEnergyCharacteristic target = gatt ? gatt->characteristic(QBluetoothUuid(characteristic))
                                                 : QLowEnergyCharacteristic();
    // gatt tells the cases apart: set means only the characteristic is missing, null means
    // serviceOf gave the reason. Either way the caller gets operationFailed, so only the text
    // differs.
    if (!gatt || !target.isValid()) {
        done(errorOf(gatt ? QStringLiteral("characteristic ") + characteristic + QStringLiteral(" missing") : failure));
        return;
    }
    // Queued before the write goes out, so a signal raised from inside the call already finds its
    // entry.
    devices_[remoteId]->writes[service.toLower()].push_back(
        Pending{characteristic.toLower(), [done](std::optional<BleError> error, QByteArray) { done(std::move(error)); }});
    gatt->writeCharacteristic(target, value, QLowEnergyService::WriteWithResponse);
}

void QtBleCentral::read(const QString& remoteId, const QString& service, const QString& characteristic,
                        std::chrono::milliseconds timeout, platform::BleReadDone done) {
    QString failure;
    QLowEnergyService* gatt = serviceOf(remoteId, service, &failure);
    const QLowEnergyCharacteristic target = gatt ? gatt->characteristic(QBluetoothUuid(characteristic))
                                                 : QLowEnergyCharacteristic();
    if (!gatt || !target.isValid()) {
        done(errorOf(gatt ? QStringLiteral("characteristic ") + characteristic + QStringLiteral(" missing") : failure), {});
        return;
    }
    // Reply, error and timeout share this one callback through the pointer; the first empties it,
    // so the caller is not answered twice.
    auto once = std::make_shared<platform::BleReadDone>(std::move(done));
    const auto finish = [once](std::optional<BleError> error, QByteArray value) {
        if (auto callback = std::exchange(*once, {})) callback(std::move(error), std::move(value));
    };
    devices_[remoteId]->reads[service.toLower()].push_back(Pending{characteristic.toLower(), finish});
    QTimer::singleShot(timeout, gatt, [finish] {
        finish(BleError(BleErrorCode::timeout, QStringLiteral("read timed out")), {});
    });
    gatt->readCharacteristic(target);
}

void QtBleCentral::setNotifications(const QString& remoteId, const QString& service, const QString& characteristic,
                                    bool enabled, platform::BleDone done) {
    QString failure;
    QLowEnergyService* gatt = serviceOf(remoteId, service, &failure);
    const QLowEnergyCharacteristic target = gatt ? gatt->characteristic(QBluetoothUuid(characteristic))
                                                 : QLowEnergyCharacteristic();
    // Subscribing means writing this descriptor on the device. An invalid characteristic yields an
    // invalid descriptor, so the one test below covers both.
    const QLowEnergyDescriptor configuration =
        target.isValid() ? target.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration)
                         : QLowEnergyDescriptor();
    if (!gatt || !configuration.isValid()) {
        done(errorOf(gatt ? QStringLiteral("notifications unavailable on ") + characteristic : failure));
        return;
    }
    // Answered by position rather than by characteristic, so entries have to be queued in the same
    // order as the writes are issued.
    devices_[remoteId]->descriptorWrites[service.toLower()].push_back(
        Pending{characteristic.toLower(), [done](std::optional<BleError> error, QByteArray) { done(std::move(error)); }});
    gatt->writeDescriptor(configuration, enabled ? QLowEnergyCharacteristic::CCCDEnableNotification
                                                 : QLowEnergyCharacteristic::CCCDDisable);
}

BleSubscription QtBleCentral::watchNotifications(const QString& remoteId, const QString& service,
                                                 const QString& characteristic,
                                                 std::function<void(const QByteArray&)> notified) {
    // Lowercased to match uuidText. Registering does not touch the device, so setNotifications
    // must enable the characteristic as well before values arrive.
    return notifyListeners_.add(NotifyEntry{remoteId, service.toLower(), characteristic.toLower(), std::move(notified)});
}

}  // namespace quorvalen::plugins

/*
 * Plays BlueZ on a D-Bus connection, with a SimulatedProcessor as the one device behind it. Calls
 * enter through handleMessage, which passes them on by path and interface. The exported objects
 * and their properties live in objects_, and addObject, removeObject and change update it and send
 * the matching signal in one step, so clients that follow the signals stay in line with it.
 * Discovery brings the device, connecting adds its GATT objects, and writes go to the processor,
 * whose notifications return through onNotified. A separate control path lets a test reset the
 * peer, provoke failures and read what was recorded.
 */
#include "peer/bluez_peer.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "screens/device_control/models/processor_profile.h"

namespace quorvalen::testing {

namespace {
using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kService = QStringLiteral("org.bluez.GattService1");
const QString kCharacteristic = QStringLiteral("org.bluez.GattCharacteristic1");
const QString kDescriptor = QStringLiteral("org.bluez.GattDescriptor1");
const QString kFailed = QStringLiteral("org.bluez.Error.Failed");
const QString kNotReady = QStringLiteral("org.bluez.Error.NotReady");

// Puts a 16-bit UUID into the Bluetooth base UUID: 180a becomes
// 0000180a-0000-1000-8000-00805f9b34fb.
QString fullUuid(const char* shortUuid) {
    return QStringLiteral("0000%1-0000-1000-8000-00805f9b34fb").arg(QLatin1String(shortUuid));
}
// Gives the value the D-Bus type of an object path; a plain QString would go out as a string and
// change the signature.
QVariant path(const QString& text) { return QVariant::fromValue(QDBusObjectPath(text)); }
}  // namespace

// The device path follows BlueZ's form, with the colons of the address as underscores:
// AA:BB:CC:00:00:02 gives /org/bluez/hci0/dev_AA_BB_CC_00_00_02. It is built from adapterPath_, so
// that member has to stay declared before devicePath_.
BluezPeer::BluezPeer(QDBusConnection bus)
    : bus_(std::move(bus)),
      adapterPath_(QStringLiteral("/org/bluez/hci0")),
      devicePath_(adapterPath_ + QStringLiteral("/dev_") + QString(deviceAddress).replace(':', '_')) {
    // Must come before reset(), which already sends an InterfacesAdded signal with one of these
    // types; QtDBus cannot marshal a type it does not know.
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    reset();
}

BluezPeer::~BluezPeer() = default;

QString BluezPeer::introspect(const QString&) const { return {}; }

// Serves both the constructor and the control call. The first run exports the adapter; later runs
// keep that object and bring only its power and discovery back to the start.
void BluezPeer::reset() {
    // First of all, so clients hear that the old device has disconnected and gone before its
    // processor is replaced.
    removeDevice();
    processor_ = std::make_unique<SimulatedProcessor>(clock_, ProcessorProfile::lumetra());
    // The processor is also the context object, so the connection ends with it and a replaced
    // processor cannot reach onNotified.
    QObject::connect(processor_.get(), &SimulatedProcessor::notified, processor_.get(),
                     [this](const QByteArray& bytes) { onNotified(bytes); });
    refuseConnects_ = 0;
    // Any value not above zero means no countdown, see onNotified.
    notificationsBeforeGone_ = -1;
    writeTypes_.clear();
    if (!objects_.count(adapterPath_)) {
        addObject(adapterPath_, {{kAdapter,
                                  {{"Address", QStringLiteral("00:1A:7D:DA:71:13")},
                                   {"AddressType", QStringLiteral("public")},
                                   {"Name", QStringLiteral("peer")},
                                   {"Alias", QStringLiteral("peer")},
                                   {"Class", quint32(0)},
                                   {"Powered", true},
                                   {"Discoverable", false},
                                   {"Pairable", false},
                                   {"Discovering", false},
                                   {"UUIDs", QStringList()}}}});
        return;
    }
    // Sends a signal only if the adapter was off.
    setPowered(true);
    // With discovery ended, the removed device stays away until the next StartDiscovery advertises
    // it.
    if (discovering_) {
        discovering_ = false;
        change(adapterPath_, kAdapter, {{"Discovering", false}});
    }
}

// True means the call has been answered here, with a result or an error; false leaves the message
// to QtDBus.
bool BluezPeer::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const bool ping = message.path() == controlPath && message.member() == QLatin1String("Ping");
    // Pings are left out so that two in a row return the same number when nothing came between
    // them. If they counted, the number would differ each time and a client waiting for quiet
    // would not see it.
    if (!ping) ++handled_;
    if (message.path() == controlPath) return handleControl(message);
    // Properties and GetManagedObjects come before the lookup below: handleProperties has its own
    // error for an unknown object, and the object manager's root path is not a key in objects_.
    if (message.interface() == kProperties) return handleProperties(message);
    if (message.interface() == kObjectManager && message.member() == QLatin1String("GetManagedObjects")) {
        ManagedObjects all;
        for (const auto& [objectPath, interfaces] : objects_) all.insert(QDBusObjectPath(objectPath), interfaces);
        reply(message, {QVariant::fromValue(all)});
        return true;
    }
    // Also met by a client that still uses a GATT path after a disconnect, since those objects are
    // gone by then.
    if (!objects_.count(message.path())) {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), message.path());
        return true;
    }
    if (message.interface() == kAdapter) return handleAdapter(message);
    if (message.interface() == kDevice) return handleDevice(message);
    if (message.interface() == kCharacteristic || message.interface() == kDescriptor) return handleGatt(message);
    fail(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
    return true;
}

bool BluezPeer::handleProperties(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    const auto object = objects_.find(message.path());
    const QString interface = args.value(0).toString();
    if (object == objects_.end() || !object->second.contains(interface)) {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("No such interface"));
        return true;
    }
    // The interface was checked above, so the subscript finds an entry and does not add an empty
    // one.
    const QVariantMap& values = object->second[interface];
    if (message.member() == QLatin1String("GetAll")) {
        reply(message, {values});
    } else if (message.member() == QLatin1String("Get")) {
        // Get returns a variant whatever the property's own type, hence the QDBusVariant around
        // the value.
        const QString name = args.value(1).toString();
        if (!values.contains(name))
            fail(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("No such property"));
        else
            reply(message, {QVariant::fromValue(QDBusVariant(values.value(name)))});
    } else if (message.member() == QLatin1String("Set") && interface == kAdapter &&
               args.value(1).toString() == QLatin1String("Powered")) {
        // The reply goes out before the signals that the switch causes. Powered is the one
        // property a client may set; other writes get NotPermitted.
        reply(message);
        setPowered(qvariant_cast<QDBusVariant>(args.value(2)).variant().toBool());
    } else {
        fail(message, QStringLiteral("org.bluez.Error.NotPermitted"), QStringLiteral("Not permitted"));
    }
    return true;
}

bool BluezPeer::handleAdapter(const QDBusMessage& message) {
    const QString member = message.member();
    // The filter is accepted but not applied: the device is advertised whatever the client asked
    // for.
    if (member == QLatin1String("SetDiscoveryFilter")) {
        reply(message);
    } else if (member == QLatin1String("GetDiscoveryFilters")) {
        reply(message, {QStringList{"UUIDs", "RSSI", "Pathloss", "Transport", "DuplicateData", "Discoverable"}});
    } else if (member == QLatin1String("StartDiscovery")) {
        if (!powered_) return fail(message, kNotReady, QStringLiteral("Resource Not Ready"));
        reply(message);
        // Discovering is announced only when it changes. A repeated StartDiscovery still succeeds
        // and advertises again.
        if (!discovering_) {
            discovering_ = true;
            change(adapterPath_, kAdapter, {{"Discovering", true}});
        }
        advertise();
    } else if (member == QLatin1String("StopDiscovery")) {
        if (!discovering_) return fail(message, kFailed, QStringLiteral("No discovery started"));
        reply(message);
        discovering_ = false;
        change(adapterPath_, kAdapter, {{"Discovering", false}});
    } else if (member == QLatin1String("RemoveDevice")) {
        const QString target = qvariant_cast<QDBusObjectPath>(message.arguments().value(0)).path();
        // Only the simulated device can be removed, and only while it is exported.
        if (target != devicePath_ || !objects_.count(devicePath_))
            return fail(message, QStringLiteral("org.bluez.Error.DoesNotExist"), QStringLiteral("Does Not Exist"));
        reply(message);
        removeDevice();
        // Still advertising: the next advertisement brings it back at once.
        if (discovering_) advertise();
    } else {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }
    return true;
}

bool BluezPeer::handleDevice(const QDBusMessage& message) {
    // The paths of its GATT objects are in objects_ too, so a Device1 call can arrive on one of
    // them; it is not answered here.
    if (message.path() != devicePath_) return false;
    if (message.member() == QLatin1String("Connect")) {
        if (!powered_) return fail(message, kNotReady, QStringLiteral("Resource Not Ready"));
        // Counts down one refusal per attempt: after RefuseConnects 2 the first two calls fail and
        // the third connects. The power check comes first, so an attempt with the adapter off uses
        // none up.
        if (refuseConnects_ > 0) {
            --refuseConnects_;
            fail(message, kFailed, QStringLiteral("le-connection-abort-by-local"));
            return true;
        }
        // Connected, the GATT objects and ServicesResolved are all sent before the reply, so a
        // client has them by the time its Connect returns.
        connectDevice();
        reply(message);
    } else if (message.member() == QLatin1String("Disconnect")) {
        // Does nothing when there is no connection, and the call still succeeds.
        disconnectDevice();
        reply(message);
    } else {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
    }
    return true;
}

bool BluezPeer::handleGatt(const QDBusMessage& message) {
    if (!connected_) return fail(message, kFailed, QStringLiteral("Not connected"));
    const QString member = message.member();
    const QString writePath = devicePath_ + QStringLiteral("/service000a/char000e");
    const QString notifyPath = devicePath_ + QStringLiteral("/service000a/char000b");
    if (member == QLatin1String("ReadValue")) {
        // A GATT object has a single interface, so first() holds its properties. Descriptors carry
        // no Flags and skip the check below.
        const QStringList flags = objects_[message.path()].first().value("Flags").toStringList();
        if (message.interface() == kCharacteristic && !flags.contains("read"))
            return fail(message, QStringLiteral("org.bluez.Error.NotPermitted"), QStringLiteral("Read not permitted"));
        // The value is worked out by readValue; the stored Value property is not used for reads.
        reply(message, {readValue(message.path())});
    } else if (member == QLatin1String("WriteValue") && message.path() == writePath) {
        const QByteArray value = message.arguments().value(0).toByteArray();
        // The nested map arrives as a QDBusArgument, which qdbus_cast unpacks. The type is
        // recorded before the processor is tried, so a write that then fails is listed too.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(1));
        // BlueZ writes with a response ("request") unless the option asks otherwise.
        writeTypes_ << options.value(QStringLiteral("type"), QStringLiteral("request")).toString();
        if (!processor_->write(value)) return fail(message, kFailed, QStringLiteral("Not connected"));
        reply(message);
        // The answer follows the write's response, as notifications do on the air.
        clock_.flush();
    } else if ((member == QLatin1String("StartNotify") || member == QLatin1String("StopNotify")) &&
               message.path() == notifyPath) {
        const bool start = member == QLatin1String("StartNotify");
        reply(message);
        // Repeating StartNotify or StopNotify gets its reply but no second signal.
        if (notifying_ != start) {
            notifying_ = start;
            change(notifyPath, kCharacteristic, {{"Notifying", start}});
        }
    } else {
        // Also the answer for writing or subscribing on a characteristic other than the one meant
        // for it.
        fail(message, QStringLiteral("org.bluez.Error.NotSupported"), QStringLiteral("Operation is not supported"));
    }
    return true;
}

// Commands that return data reply and leave at once. The ones that only change something run on to
// the shared empty reply at the end, so the change is in place before the caller hears back.
bool BluezPeer::handleControl(const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (member == QLatin1String("Ping")) {
        reply(message, {handled_});
        return true;
    }
    if (member == QLatin1String("Reset")) {
        reset();
    } else if (member == QLatin1String("RefuseConnects")) {
        refuseConnects_ = args.value(0).toInt();
    } else if (member == QLatin1String("SetNotifyChunkBytes")) {
        // Kept by the processor, like the answering switch below, so Reset ends both by building a
        // new one.
        processor_->setNotifyChunkBytes(args.value(0).toInt());
    } else if (member == QLatin1String("GoneAfterNotifications")) {
        notificationsBeforeGone_ = args.value(0).toInt();
    } else if (member == QLatin1String("SetAnswering")) {
        processor_->setAnswering(args.value(0).toBool());
    } else if (member == QLatin1String("Commands")) {
        reply(message, {processor_->commands()});
        return true;
    } else if (member == QLatin1String("WriteTypes")) {
        reply(message, {writeTypes_});
        return true;
    } else if (member == QLatin1String("GainTenths")) {
        const auto& channels = processor_->state().channels;
        const int channel = args.value(0).toInt();
        // Checked while still signed: a negative channel turned into size_t would become a huge
        // index.
        if (channel < 0 || channel >= int(channels.size()))
            return fail(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("channel"));
        reply(message, {channels[size_t(channel)].gainTenths});
        return true;
    } else {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        return true;
    }
    reply(message);
    return true;
}

void BluezPeer::reply(const QDBusMessage& message, const QVariantList& values) {
    QDBusMessage answer = message.createReply(values);
    bus_.send(answer);
}

// Returns true because an error is an answer as well, which lets a handler end with return
// fail(...).
bool BluezPeer::fail(const QDBusMessage& message, const QString& name, const QString& text) {
    bus_.send(message.createErrorReply(name, text));
    return true;
}

// The object is stored before it is announced, so a client that reacts to the signal with a call
// finds it.
void BluezPeer::addObject(const QString& objectPath, const Interfaces& interfaces) {
    objects_[objectPath] = interfaces;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"));
    signal << path(objectPath) << QVariant::fromValue(interfaces);
    bus_.send(signal);
}

void BluezPeer::removeObject(const QString& objectPath) {
    const auto it = objects_.find(objectPath);
    // An unknown path is passed over without a signal, which lets reset() run when no device is
    // exported.
    if (it == objects_.end()) return;
    // Copied before the erase, which destroys the map they are read from. The path is still needed
    // afterwards as well, so callers must not pass a reference to the key inside objects_.
    const QStringList interfaces = it->second.keys();
    objects_.erase(it);
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"));
    signal << path(objectPath) << interfaces;
    bus_.send(signal);
}

// The subscripts create what is missing, so call this only for an object and interface that exist.
// On a removed path it would bring back an entry that no InterfacesAdded announced.
void BluezPeer::change(const QString& objectPath, const QString& interface, const QVariantMap& values) {
    auto& stored = objects_[objectPath][interface];
    for (auto it = values.begin(); it != values.end(); ++it) stored.insert(it.key(), it.value());
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, kProperties, QStringLiteral("PropertiesChanged"));
    // The last argument lists invalidated properties; there are none, as new values are sent
    // along.
    signal << interface << values << QStringList();
    bus_.send(signal);
}

void BluezPeer::advertise() {
    // BlueZ declares RSSI as a signed 16-bit value; a plain int would go out as a different D-Bus
    // type.
    const qint16 rssi = -60;
    // A known device only gets a new RSSI. Exporting it again would overwrite its stored
    // properties, such as Connected.
    if (objects_.count(devicePath_)) {
        change(devicePath_, kDevice, {{"RSSI", QVariant::fromValue(rssi)}});
        return;
    }
    const QString name = processor_->deviceInfo().advertisedName;
    // Exported without GATT objects and with ServicesResolved false; connectDevice supplies both.
    addObject(devicePath_, {{kDevice,
                             {{"Address", deviceAddress},
                              {"AddressType", QStringLiteral("public")},
                              {"Name", name},
                              {"Alias", name},
                              {"Paired", false},
                              {"Trusted", false},
                              {"Blocked", false},
                              {"LegacyPairing", false},
                              {"RSSI", QVariant::fromValue(rssi)},
                              {"Connected", false},
                              {"UUIDs", QStringList{fullUuid("fff0")}},
                              {"Adapter", path(adapterPath_)},
                              {"ServicesResolved", false}}}});
}

void BluezPeer::setPowered(bool powered) {
    if (powered == powered_) return;
    // Switching off ends the connection and the discovery before Powered changes. The device stays
    // exported, and switching on again does not resume either of them.
    if (!powered) {
        disconnectDevice();
        if (discovering_) {
            discovering_ = false;
            change(adapterPath_, kAdapter, {{"Discovering", false}});
        }
    }
    powered_ = powered;
    change(adapterPath_, kAdapter, {{"Powered", powered}});
}

void BluezPeer::connectDevice() {
    if (connected_) return;
    connected_ = true;
    // A processor that counts itself as disconnected would refuse writes, which handleGatt reports
    // as "Not connected".
    if (!processor_->isConnected()) processor_->reconnect();
    // The order matters to clients: ServicesResolved tells them that the services are complete, so
    // it may follow only after every GATT object has been added.
    change(devicePath_, kDevice, {{"Connected", true}});
    addGattObjects();
    change(devicePath_, kDevice, {{"ServicesResolved", true}});
}

void BluezPeer::disconnectDevice() {
    if (!connected_) return;
    // Both flags drop before any signal, so onNotified passes nothing more on, and the next
    // connection starts with notifications off.
    connected_ = false;
    notifying_ = false;
    // The unpaired device's attribute cache goes with the connection.
    std::vector<QString> gatt;
    // Paths are copied first because removeObject erases from the map being walked. The slash at
    // the end of the prefix keeps the device itself out of the list.
    for (const auto& [objectPath, interfaces] : objects_)
        if (objectPath.startsWith(devicePath_ + QLatin1Char('/'))) gatt.push_back(objectPath);
    // With the paths in ascending order, going backwards removes children before their parents:
    // desc000d, then char000b, then service000a.
    for (auto it = gatt.rbegin(); it != gatt.rend(); ++it) removeObject(*it);
    change(devicePath_, kDevice, {{"ServicesResolved", false}});
    change(devicePath_, kDevice, {{"Connected", false}});
}

void BluezPeer::removeDevice() {
    // Has to come first: it changes properties of the device, and after the removal that would
    // create the entry anew.
    disconnectDevice();
    removeObject(devicePath_);
}

// Parents are added before their children. The path endings are also written out in handleGatt,
// readValue and onNotified, so a renamed one has to change there too.
void BluezPeer::addGattObjects() {
    const auto service = [&](const QString& suffix, const char* uuid) {
        addObject(devicePath_ + suffix,
                  {{kService, {{"UUID", fullUuid(uuid)}, {"Device", path(devicePath_)}, {"Primary", true},
                               {"Includes", QVariant::fromValue(QList<QDBusObjectPath>())}}}});
    };
    const auto characteristic = [&](const QString& suffix, const char* uuid, const QStringList& flags) {
        // Keeps the part up to the second slash: /service0001/char0002 gives /service0001, the
        // path of the owning service.
        const QString servicePath = devicePath_ + suffix.section(QLatin1Char('/'), 0, 1);
        addObject(devicePath_ + suffix, {{kCharacteristic,
                                          {{"UUID", fullUuid(uuid)},
                                           {"Service", path(servicePath)},
                                           {"Value", QByteArray()},
                                           {"Notifying", false},
                                           {"Flags", flags}}}});
    };
    // The standard Device Information service with model number, serial number and firmware
    // revision, which readValue fills from the processor's device info.
    service(QStringLiteral("/service0001"), "180a");
    characteristic(QStringLiteral("/service0001/char0002"), "2a24", {"read"});
    characteristic(QStringLiteral("/service0001/char0004"), "2a25", {"read"});
    characteristic(QStringLiteral("/service0001/char0006"), "2a26", {"read"});
    // The service whose UUID the advertisement lists: char000b carries the answers, char000e takes
    // the commands.
    service(QStringLiteral("/service000a"), "fff0");
    characteristic(QStringLiteral("/service000a/char000b"), "fff1", {"notify"});
    // 2902 is the standard descriptor that holds a client's notification setting.
    addObject(devicePath_ + QStringLiteral("/service000a/char000b/desc000d"),
              {{kDescriptor,
                {{"UUID", fullUuid("2902")},
                 {"Characteristic", path(devicePath_ + QStringLiteral("/service000a/char000b"))},
                 {"Value", QByteArray()}}}});
    characteristic(QStringLiteral("/service000a/char000e"), "fff2", {"write-without-response", "write"});
}

QByteArray BluezPeer::readValue(const QString& objectPath) const {
    const SimulatedDeviceInfo& info = processor_->deviceInfo();
    if (objectPath.endsWith(QLatin1String("/char0002"))) return info.modelNumber.toUtf8();
    if (objectPath.endsWith(QLatin1String("/char0004"))) return info.serial.toUtf8();
    if (objectPath.endsWith(QLatin1String("/char0006"))) return info.firmware.toUtf8();
    // The setting is two bytes, low byte first, so 01 00 means notifications are on. The length is
    // given because the zero byte would otherwise end the string.
    if (objectPath.endsWith(QLatin1String("/desc000d"))) return notifying_ ? QByteArray("\x01\x00", 2) : QByteArray(2, '\0');
    return {};
}

void BluezPeer::onNotified(const QByteArray& bytes) {
    // What arrives without a subscriber is dropped and does not count towards the countdown below.
    if (!connected_ || !notifying_) return;
    // Sent even when the bytes equal the previous ones, as change does not compare; two equal
    // notifications reach the client as two signals.
    change(devicePath_ + QStringLiteral("/service000a/char000b"), kCharacteristic, {{"Value", bytes}});
    // Counts after sending, so the last notification still arrives: with 2, the first leaves 1,
    // the second is delivered and then the device goes.
    if (notificationsBeforeGone_ > 0 && --notificationsBeforeGone_ == 0) {
        // Out of range in the middle of the answer: the link drops and BlueZ forgets the device.
        notificationsBeforeGone_ = -1;
        // Unlike RemoveDevice this does not advertise again, even during discovery; the device
        // returns with the next StartDiscovery.
        removeDevice();
    }
}

}  // namespace quorvalen::testing

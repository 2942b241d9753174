#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <memory>

#include "peer/flush_scheduler.h"
#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen::testing {

// BlueZ's D-Bus objects as a central sees them on the system bus: one adapter, one simulated
// processor in range that advertises its name and service fff0, and, while connected, its GATT
// services (Device Information and fff0 with fff1 notifying, fff2 written). The processor answers
// behind the characteristics. The tests steer faults through the control interface.
class BluezPeer : public QDBusVirtualObject {
public:
    static inline const QString controlPath = QStringLiteral("/com/quorvalen/BluezPeer");
    static inline const QString controlInterface = QStringLiteral("com.quorvalen.BluezPeer");
    static inline const QString deviceAddress = QStringLiteral("AA:BB:CC:00:00:02");

    explicit BluezPeer(QDBusConnection bus);
    ~BluezPeer() override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    using Interfaces = QMap<QString, QVariantMap>;

    void reset();
    bool handleProperties(const QDBusMessage& message);
    bool handleAdapter(const QDBusMessage& message);
    bool handleDevice(const QDBusMessage& message);
    bool handleGatt(const QDBusMessage& message);
    bool handleControl(const QDBusMessage& message);

    void reply(const QDBusMessage& message, const QVariantList& values = {});
    bool fail(const QDBusMessage& message, const QString& name, const QString& text);
    void addObject(const QString& path, const Interfaces& interfaces);
    void removeObject(const QString& path);
    void change(const QString& path, const QString& interface, const QVariantMap& values);

    void advertise();
    void setPowered(bool powered);
    void connectDevice();
    void disconnectDevice();
    void removeDevice();
    void addGattObjects();
    void onNotified(const QByteArray& bytes);
    QByteArray readValue(const QString& path) const;

    QDBusConnection bus_;
    QString adapterPath_;
    QString devicePath_;
    std::map<QString, Interfaces> objects_;
    FlushScheduler clock_;
    std::unique_ptr<SimulatedProcessor> processor_;
    quint64 handled_ = 0;
    bool powered_ = true;
    bool discovering_ = false;
    bool connected_ = false;
    bool notifying_ = false;
    int refuseConnects_ = 0;
    int notificationsBeforeGone_ = -1;
    // The "type" option of every characteristic write.
    QStringList writeTypes_;
};

}  // namespace quorvalen::testing

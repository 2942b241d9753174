// A BlueZ-shaped peer on the system bus for the Bluetooth LE plug-in's tests (see bluez_peer.h).
// Like bluetoothd, "--version" prints the version, which QtBluetooth reads to choose its BlueZ backend.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdio>
#include <cstring>

#include "peer/bluez_peer.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("5.66");
        return 0;
    }
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "bluez_peer: no system bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    quorvalen::testing::BluezPeer peer(bus);
    if (!bus.registerVirtualObject(QStringLiteral("/"), &peer, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.bluez"))) {
        std::fprintf(stderr, "bluez_peer: cannot serve org.bluez: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("bluez_peer: serving org.bluez");
    std::fflush(stdout);
    return app.exec();
}

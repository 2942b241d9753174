#pragma once

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QVariantList>
#include <functional>
#include <memory>

#include "qt_ble_central.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {

// The QtBluetooth central against the BlueZ-shaped peer that test.sh starts on a private system bus
// (its address in QUORVALEN_BLUEZ_PEER_BUS). The app's side runs on virtual time; between its timers
// the bus is let go quiet, so every answer the peer gives has arrived before time moves on.
class BluezPeerFixture : public ::testing::Test {
protected:
    static inline const QString processorId = QStringLiteral("AA:BB:CC:00:00:02");
    VirtualScheduler clock;
    std::shared_ptr<plugins::QtBleCentral> central;

    void SetUp() override;
    void TearDown() override;

    // Runs the app's timers in order, the bus quiet before each, until done() or the budget of
    // virtual time is spent. Returns done().
    bool drive(const std::function<bool()>& done, Millis budget = Millis(60000));
    // Until every message sent has been answered and every answer handled.
    void settle();

    // The peer's control interface.
    QDBusMessage control(const QString& method, const QVariantList& arguments = {});
    int gainTenths(int channel);
    QStringList commands();
    // The write type of every command written ("request" is a write with response).
    QStringList writeTypes();
    // The adapter's power, switched as a user would.
    void setPowered(bool powered);
};

}  // namespace quorvalen::testing

/*
 * Provides a link over a fake central, with one peripheral whose replies a test can script. A
 * command written by the link reaches the peripheral's handler, which asks the answer function and
 * notifies the reply, at once or after a delay on the virtual clock. The clock is declared first
 * because the central and the link are built on it.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "support/ble/fake_ble_central.h"
#include "error_message.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {

// A Bluetooth link over the fake central with one scripted peripheral that answers every write.
class LinkFixture : public ::testing::Test {
protected:
    const QString id = QStringLiteral("AA:BB:CC:00:00:01");
    VirtualScheduler clock;
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    std::shared_ptr<BleProcessorLink> link = BleProcessorLink::create(central, clock);
    // The bytes notified for a written command; empty for no answer.
    std::function<QByteArray(const QString&)> answer = [](const QString&) { return QByteArray("OK\r\n"); };
    Millis answerDelay{0};

    void SetUp() override { addProcessor(false); }

    void addProcessor(bool withDeviceInfo) {
        FakeBlePeripheral peripheral;
        peripheral.services = FakeBleCentral::processorServices(withDeviceInfo);
        // Reads answer and answerDelay anew on each write, so a test may change them after SetUp.
        peripheral.onWrite = [this](const QByteArray& written) {
            const QByteArray reply = answer(QString::fromLatin1(written));
            if (reply.isEmpty()) return;
            // Without a delay the reply arrives inside the write handler itself; with one it comes
            // only when the test advances the clock.
            if (answerDelay == Millis(0))
                central->notify(id, reply);
            else
                clock.singleShot(answerDelay, [this, reply] { central->notify(id, reply); });
        };
        central->addPeripheral(id, peripheral);
    }

    void connectLink() {
        auto done = slotOf(link->connect(id));
        clock.advance(Millis(2500));
        ASSERT_TRUE(done.isDone());
        done.result();
    }
};

}  // namespace quorvalen::testing

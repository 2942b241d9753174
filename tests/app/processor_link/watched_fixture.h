/*
 * Builds the stack that the silence-watch tests share: a simulated processor behind a fake
 * Bluetooth central, the Bluetooth link over that central, and the watching link on top. One
 * virtual clock drives them all, so waits and timeouts pass only when a test advances it. SetUp
 * registers the processor under the id; a test then calls connectWatched before making requests.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "l10n/app_localizations.h"
#include "models/app_locale.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/silence_watched_link.h"
#include "support/ble/fake_ble_central.h"
#include "support/simulated_processor/simulated_processor.h"
#include "error_message.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {

// The silence-watched link over a Bluetooth link to the simulated processor.
class WatchedFixture : public ::testing::Test {
protected:
    const QString id = QStringLiteral("AA:BB:CC:00:00:02");
    // Must stay the first of these objects: the initialisers below use it, and members are built
    // in declaration order and destroyed in reverse, so the clock outlives its users.
    VirtualScheduler clock;
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    std::shared_ptr<BleProcessorLink> ble = BleProcessorLink::create(central, clock);
    std::shared_ptr<SilenceWatchedLink> watched = SilenceWatchedLink::create(ble, clock);
    SimulatedProcessor processor{clock, ProcessorProfile::lumetra()};

    void SetUp() override {
        // The link's texts follow the application's language; here no application runs.
        syncActiveLocale(AppLocale::english());
        central->addProcessor(id, processor);
    }

    // Gives the connect 3000 ms of virtual time. Calling result() rethrows a failed connect, so an
    // error surfaces here and not in a later request.
    void connectWatched() {
        auto done = slotOf(watched->connect(id));
        clock.advance(Millis(3000));
        ASSERT_TRUE(done.isDone());
        done.result();
    }
};

}  // namespace quorvalen::testing

/*
 * Sets up a controller on top of the watched link, with passwords kept in a temporary preference
 * file, and gives tests helpers that run an operation by advancing the test clock and collect its
 * result.
 */
#pragma once

#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/processor_password_store.h"
#include "watched_fixture.h"

namespace quorvalen::testing {

// A controller over the silence-watched link to the simulated processor (Lumetra, sample state).
class ControllerFixture : public WatchedFixture {
protected:
    // Declaration order matters: the controller is built from the passwords, those from the
    // preferences, and these from the folder. Destruction runs in reverse, so the folder outlives
    // its users.
    QTemporaryDir folder;
    PreferenceStore preferences{folder.filePath("prefs.json")};
    std::shared_ptr<PrefsPasswordStore> passwords = std::make_shared<PrefsPasswordStore>(preferences);
    std::shared_ptr<DeviceControlController> controller = DeviceControlController::create(watched, clock, passwords);
    DiscoveredProcessor lumetra{QStringLiteral("AA:BB:CC:00:00:02"), "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()};

    void SetUp() override {
        WatchedFixture::SetUp();
        processor.setState(SimulatedProcessorState::sample(ProcessorProfile::lumetra()));
    }

    void connectController() {
        auto done = slotOf(controller->connect(lumetra));
        clock.advance(Millis(20000));
        ASSERT_TRUE(done.isDone());
        ASSERT_EQ(controller->step(), DeviceControlStep::ready) << controller->errorText().value_or("").toStdString();
    }

    template <typename T>
    T finish(AsyncSlot<T> slot, Millis budget = Millis(30000)) {
        // Spends the whole budget even if the operation ends sooner, so time-based checks
        // afterwards must allow for it.
        clock.advance(budget);
        EXPECT_TRUE(slot.isDone());
        return slot.result();
    }
};

}  // namespace quorvalen::testing

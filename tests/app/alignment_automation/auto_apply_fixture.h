/*
 * Sets up the automatic-mode controller with stored preferences, a recording outbox and a wall
 * clock the test can move. Its helpers start an asynchronous operation, advance the simulated
 * clock far enough and require that it has finished.
 */
#pragma once

#include <utility>
#include <vector>

#include "automation_fixture.h"
#include "screens/device_control/services/plan_store.h"
#include "screens/device_control/state/auto_apply_controller.h"
#include "support/recording_outbox.h"

namespace quorvalen::testing {

// "[7][3][-30]" is a write on channel 3; gives the channel or -1 (also for reads).
inline int writeChannel(const QString& command) {
    // Both leading numbers must be present; the second is the channel. A trailing ";" marks a
    // read.
    static const QRegularExpression pattern(QStringLiteral("\\A\\[\\d+\\]\\[(\\d+)\\]"));
    const auto match = pattern.match(command);
    return match.hasMatch() && !command.endsWith(';') ? match.captured(1).toInt() : -1;
}

// The automatic-mode controller over a controller connected to the simulated processor, with a
// recording outbox and a fixed wall clock.
class AutoApplyFixture : public AutomationFixture {
protected:
    // A shared pointer with no owner: it never deletes the preferences, which have to outlive it.
    std::shared_ptr<PreferenceStore> sharedPreferences{std::shared_ptr<void>(), &preferences};
    std::shared_ptr<RecordingOutbox> outbox = std::make_shared<RecordingOutbox>(sharedPreferences);
    std::chrono::system_clock::time_point now =
        std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + std::chrono::hours(18) + std::chrono::milliseconds(250);
    // The clock function reads now on each call, so a test may change it later.
    std::shared_ptr<AutoApplyController> automatic =
        AutoApplyController::create(controller, preferences, outbox, [this] { return now; });
    PrefsPlanStore store{preferences};

    void TearDown() override { automatic->dispose(); }

    void storePlan(std::vector<ViaTarget> vias, bool gainsKept = false, std::optional<QString> session = "s-9") {
        ASSERT_TRUE(store.savePlan(AlignmentPlan(std::move(vias), std::nullopt, std::nullopt, std::move(session),
                                                 gainsKept)));
    }

    // A failed ASSERT ends only this helper, not the calling test.
    void run(AsyncSlot<bool> slot) {
        clock.advance(Millis(120000));
        ASSERT_TRUE(slot.isDone());
    }
    void apply() { run(slotOf(automatic->applyCurrentStep())); }
    void restore() {
        auto slot = slotOf(automatic->restoreBackup());
        clock.advance(Millis(240000));
        ASSERT_TRUE(slot.isDone());
    }
    void report(std::optional<int> rating = std::nullopt, std::optional<QString> comment = std::nullopt) {
        auto slot = slotOf(automatic->reportOutcome(rating, std::move(comment)));
        clock.advance(Millis(60000));
        ASSERT_TRUE(slot.isDone());
    }
    // Applies every step that has writes and moves on after each.
    void applyAll() {
        // Moves on whether or not the writes were confirmed, so the loop ends after the last step.
        while (const AutoStep* step = automatic->currentStep()) {
            if (!step->isEmpty()) apply();
            automatic->goToNextStep();
        }
    }
};

}  // namespace quorvalen::testing

/*
 * Runs the delay readings against a scripted engine and a virtual clock, so that estimates and
 * time-outs need neither audio nor real waiting. A Rig starts a reading as a tracked task, the
 * test then publishes estimates through the engine, and settle() runs what is due and copies the
 * task's end state into its Outcome. The order matters: starting a reading restarts estimation and
 * moves the epoch on, so the estimates meant to count are published afterwards. An Outcome's done
 * and error are current only after settle().
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "screens/ai_alignment/services/delay_reading.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// An engine that publishes the delay estimates the test gives it.
class ScriptedDelayEngine : public DelayReadingEngine {
public:
    QCoro::Task<void> initialize(AudioDeviceProvider*) override { co_return; }
    QCoro::Task<void> startMeasurement(const CaptureSignal&) override { co_return; }
    QCoro::Task<void> stopMeasurement() override { co_return; }
    int sampleRate() const override { return 48000; }
    QString referenceSource() const override { return "inputRight"; }
    bool inputLooksInternal() const override { return false; }
    QCoro::Task<void> dispose() override { co_return; }
    int delayEstimateEpoch() const override { return epoch; }
    bool isDelayEstimationEnabled() const override { return enabled; }
    void setDelayEstimationEnabled(bool on) override {
        enabled = on;
        switches.push_back(on);
    }
    // Moves the epoch on, which separates estimates made before the restart from later ones. From
    // the initial 4 a restart gives 5, and the next estimate from publishMs() carries 6.
    void restartDelayEstimation() override {
        ++epoch;
        ++restarts;
    }
    std::optional<double> referenceDelaySeconds() const override { return held; }
    // Converts at the 48 kHz that sampleRate() reports, so 96 samples are held as 0.002 s. Zero or
    // a negative count clears the hold-back.
    void holdReferenceBack(int samples) override { held = samples > 0 ? std::optional(samples / 48000.0) : std::nullopt; }

    // Publishes one estimate per delay (ms), each with the next epoch.
    void publishMs(std::initializer_list<double> delaysMs) {
        for (double ms : delaysMs) emitDelayEstimate({ms / 1000.0, ++epoch});
    }
    // Leaves the engine's own epoch alone, so a test can repeat an epoch, omit it or send an old
    // one.
    void publish(DelayEstimate e) { emitDelayEstimate(e); }

    int epoch = 4;
    bool enabled = false;
    int restarts = 0;
    std::vector<bool> switches;
    std::optional<double> held;
};

// The collectors fill readings when the awaited task returns, while done and error are copied in
// by Rig::settle(). If the task ends with an exception, readings stays empty.
struct Outcome {
    bool done = false;
    std::optional<std::string> error;
    QList<DelayReading> readings;
};

// Both arguments are taken by value and so live in the coroutine frame, which keeps the Outcome
// alive until the result has been written.
QCoro::Task<void> collect(QCoro::Task<QList<DelayReading>> task, std::shared_ptr<Outcome> out) {
    out->readings = co_await std::move(task);
}
QCoro::Task<void> collectOne(QCoro::Task<DelayReading> task, std::shared_ptr<Outcome> out) {
    const DelayReading reading = co_await std::move(task);
    out->readings.append(reading);
}

struct Rig {
    VirtualScheduler clock;
    ScriptedDelayEngine engine;
    MutableSignal signal;
    std::vector<QList<DelayReading>> progress;

    std::shared_ptr<Outcome> readWay() {
        auto out = std::make_shared<Outcome>();
        // The callback captures this, so the Rig must stay in place while the task can still
        // report.
        auto t = track(collect(readDelayOfVia(engine, clock, [this](const QList<DelayReading>& r) { progress.push_back(r); },
                                              signal),
                               out));
        watch(t, out);
        return out;
    }
    std::shared_ptr<Outcome> readOnce() {
        auto out = std::make_shared<Outcome>();
        watch(track(collectOne(pressMeasureDelay(engine, clock, signal), out)), out);
        return out;
    }
    // Runs the due work before returning, so the reading has already started when the test
    // publishes or looks at the epoch.
    void watch(std::shared_ptr<TaskResult> t, std::shared_ptr<Outcome> out) {
        clock.runDue();
        results.push_back({t, out});
    }
    // Due callbacks run before the copy; otherwise the Outcome would show the state before the
    // latest estimates were handled. Time-outs need clock.advance() as well.
    void settle() {
        clock.runDue();
        for (auto& [t, out] : results) {
            out->done = t->done;
            out->error = t->error;
        }
    }
    std::vector<std::pair<std::shared_ptr<TaskResult>, std::shared_ptr<Outcome>>> results;
};

}  // namespace

// In the first case the fourth of the seven sorted values is 10.6 ms and five values lie within
// 0.6 ms of it, so 12 and 13 do not spoil the agreement. In the second the values spread from 10
// to 16 ms, and the reading ends empty but without an error.
TEST(DelayReading, AgreedMedianOfSevenFreshEstimates) {
    const struct {
        std::initializer_list<double> ms;
        std::optional<double> expectedMs;
    } cases[] = {
        {{10.0, 10.5, 10.6, 10.6, 10.7, 12.0, 13.0}, 10.6},
        {{10, 11.5, 12, 13, 14, 15, 16}, std::nullopt},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto out = rig.readOnce();
        EXPECT_TRUE(rig.engine.enabled);
        EXPECT_EQ(rig.engine.restarts, 1);
        rig.engine.publishMs(c.ms);
        rig.settle();
        ASSERT_TRUE(out->done);
        ASSERT_FALSE(out->error) << *out->error;
        ASSERT_EQ(out->readings.size(), 1);
        if (c.expectedMs) {
            ASSERT_TRUE(out->readings[0]);
            EXPECT_NEAR(*out->readings[0], *c.expectedMs / 1000.0, 1e-12);
        } else {
            EXPECT_FALSE(out->readings[0]);
        }
        EXPECT_EQ(rig.clock.pendingTimers(), 0u);  // the time-out was cancelled
    }
}

TEST(DelayReading, StaleRepeatedAndUnusableEstimatesAreRefusedAndTheHoldBackIsAdded) {
    Rig rig;
    rig.engine.holdReferenceBack(96);  // 2 ms
    auto out = rig.readOnce();
    // Read after the reading has started, so it includes the restart: 4 has become 5.
    const int start = rig.engine.epoch;
    rig.engine.publish({0.001, start});              // the starting epoch counts as taken
    rig.engine.publish({std::nullopt, start + 1});   // no delay
    rig.engine.publish({-0.0025, std::nullopt});     // no epoch
    // A refused estimate does not use up its epoch: start + 1 is sent again in the loop and must
    // count there, or the total would stop at six.
    rig.engine.publish({std::numeric_limits<double>::quiet_NaN(), start + 1});
    for (int i = 1; i <= 6; ++i) {
        rig.engine.publish({-0.0025, start + i});
        rig.engine.publish({0.5, start + i});  // same epoch: counts once
    }
    rig.settle();
    EXPECT_FALSE(out->done);  // six taken
    rig.engine.publish({-0.0025, start + 7});
    rig.settle();
    ASSERT_TRUE(out->done);
    ASSERT_TRUE(out->readings[0]);
    // 2.5 ms ahead of a reference held back by 2: 0.5 ms ahead, the sign kept.
    EXPECT_NEAR(*out->readings[0], -0.0005, 1e-12);
}

TEST(DelayReading, NoEstimatesGiveThreeNonesAfterTheTimeOutsAndRestoreTheSwitch) {
    // Both states are tried because the switch has to return to what it was, not simply to off.
    for (bool initially : {false, true}) {
        Rig rig;
        rig.engine.enabled = initially;
        auto out = rig.readWay();
        // The reading is still open at 44,999 ms and closes one millisecond later, so the three
        // time-outs add up to 45 s of virtual time.
        rig.clock.advance(Millis(44999));
        rig.settle();
        EXPECT_FALSE(out->done);
        rig.clock.advance(Millis(1));
        rig.settle();
        ASSERT_TRUE(out->done);
        ASSERT_FALSE(out->error);
        EXPECT_EQ(out->readings, (QList<DelayReading>{std::nullopt, std::nullopt, std::nullopt}));
        EXPECT_EQ(rig.progress.size(), 3u);
        EXPECT_EQ(rig.engine.enabled, initially);
        EXPECT_EQ(rig.engine.restarts, 3);
    }
}

TEST(DelayReading, CancellingTheSecondReadingKeepsTheFirstAndRestoresTheSwitch) {
    Rig rig;
    auto out = rig.readWay();
    rig.engine.publishMs({5, 5, 5, 5, 5, 5, 5});
    rig.settle();
    ASSERT_EQ(rig.progress.size(), 1u);
    ASSERT_TRUE(rig.progress[0][0]);
    EXPECT_NEAR(*rig.progress[0][0], 0.005, 1e-12);
    // Two estimates leave the second reading short of seven, so the cancellation meets it half
    // done.
    rig.engine.publishMs({5, 5});
    rig.signal.cancel();
    rig.settle();
    ASSERT_TRUE(out->done);
    ASSERT_EQ(out->error, "capture cancelled");
    // The cancelled task returns no list, so the first reading survives only in what the progress
    // callback received.
    EXPECT_EQ(rig.progress.size(), 1u);
    EXPECT_FALSE(rig.engine.enabled);
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);

    // An already cancelled signal fails before touching the engine.
    Rig cancelled;
    cancelled.signal.cancel();
    auto early = cancelled.readOnce();
    cancelled.settle();
    EXPECT_TRUE(early->done);
    EXPECT_EQ(early->error, "capture cancelled");
    EXPECT_EQ(cancelled.engine.restarts, 0);
}

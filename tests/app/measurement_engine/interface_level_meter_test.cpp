/*
 * Drives InterfaceLevelMeter with an engine whose opening the test holds back, so what happens
 * before, during and after a start can be checked step by step. A level sent by the engine goes
 * through the meter's readings signal into the rig's vector, where the tests count and compare it.
 * Tasks move on only when settle() runs the due work, so it follows each call and each opening or
 * refusal of the gate before the outcome is checked.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/services/interface_level_meter.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// An engine whose start waits until the test lets it finish (or fail).
class GatedEngine : public AlignmentAudioEngine {
public:
    QCoro::Task<void> initialize(AudioDeviceProvider*) override { co_return; }
    QCoro::Task<void> startMeasurement(const CaptureSignal&) override {
        ++starts;
        // A fresh gate for every start: open() and refuse() settle the latest start, and a gate
        // that was completed earlier can't let a later start through.
        SharedCompletion<void> gate;
        gate_ = gate;
        co_await gate.future();
        measuring = true;
    }
    QCoro::Task<void> stopMeasurement() override {
        // Counted even when nothing is measuring, so a stop that came too early for the opening
        // still shows up in the count.
        ++stops;
        measuring = false;
        co_return;
    }
    int sampleRate() const override { return 48000; }
    QString referenceSource() const override { return "inputRight"; }
    bool inputLooksInternal() const override { return false; }
    QCoro::Task<void> dispose() override { co_return; }

    void open() { gate_.complete(); }
    void refuse(const char* why) { gate_.fail(std::make_exception_ptr(std::runtime_error(why))); }
    // Emits whether or not the engine is measuring; that lets a test send a level after the stop
    // and see that the meter drops it.
    void level(double measurement, double reference, bool clipped) {
        emitLevel({measurement, reference, true, clipped, 0.0});
    }

    int starts = 0, stops = 0;
    bool measuring = false;

private:
    SharedCompletion<void> gate_;
};

struct MeterRig {
    VirtualScheduler clock;
    GatedEngine engine;
    InterfaceLevelMeter meter{engine};
    std::vector<LevelSetupReading> readings;
    MeterRig() {
        // The lambda holds the rig's address, so a rig has to stay where it was built and can't be
        // copied or moved.
        QObject::connect(&meter, &InterfaceLevelMeter::readings, [this](const LevelSetupReading& r) { readings.push_back(r); });
    }
    void settle() { clock.runDue(); }
};

}  // namespace

TEST(InterfaceLevelMeter, ReadsBothChannelsOfTheEngineWhileMetering) {
    MeterRig rig;
    auto started = track(rig.meter.start());
    auto again = track(rig.meter.start());  // already started: completes at once
    rig.settle();
    EXPECT_TRUE(again->done);
    EXPECT_FALSE(started->done);
    rig.engine.open();
    rig.settle();
    ASSERT_TRUE(started->done);
    EXPECT_FALSE(started->error);
    // The second start() completed without reaching the engine, though the first was still waiting
    // at the gate.
    EXPECT_EQ(rig.engine.starts, 1);

    rig.engine.level(-24.0, -18.0, true);
    ASSERT_EQ(rig.readings.size(), 1u);
    EXPECT_EQ(rig.readings[0], (LevelSetupReading{-24.0, -18.0, true}));
    EXPECT_FALSE(rig.meter.noiseFloorDbfs());
    EXPECT_EQ(rig.meter.mic(), MicSelection{});

    auto stopped = track(rig.meter.stop());
    rig.settle();
    EXPECT_TRUE(stopped->done);
    EXPECT_FALSE(rig.engine.measuring);
    rig.engine.level(-10.0, -10.0, false);
    EXPECT_EQ(rig.readings.size(), 1u);

    auto disposed = track(rig.meter.dispose());
    rig.settle();
    EXPECT_TRUE(disposed->done);
    EXPECT_TRUE(rig.meter.readingsClosed());
}

TEST(InterfaceLevelMeter, StopDuringTheOpeningCancelsItAndStopsTheEngineAfterIt) {
    MeterRig rig;
    auto started = track(rig.meter.start());
    rig.settle();
    auto stopped = track(rig.meter.stop());
    rig.settle();
    EXPECT_FALSE(stopped->done);  // waits for the opening
    rig.engine.open();
    rig.settle();
    ASSERT_TRUE(started->done && stopped->done);
    EXPECT_EQ(started->error, "capture cancelled");
    EXPECT_FALSE(rig.engine.measuring);  // the second stop caught the late opening
    // One stop came while the start still waited at the gate, where it had nothing to end; the
    // other came after the gate opened and measuring had turned true.
    EXPECT_EQ(rig.engine.stops, 2);

    // A refused start is passed on and the meter can start again.
    auto refused = track(rig.meter.start());
    rig.settle();
    rig.engine.refuse("no interface");
    rig.settle();
    EXPECT_EQ(refused->error, "no interface");
    auto retried = track(rig.meter.start());
    rig.settle();
    // The cancelled start, the refused one and this retry each reached the engine.
    EXPECT_EQ(rig.engine.starts, 3);
    rig.engine.open();
    rig.settle();
    EXPECT_TRUE(retried->done);
    EXPECT_FALSE(retried->error);
}

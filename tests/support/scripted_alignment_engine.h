#pragma once

#include <QStringList>
#include <memory>
#include <optional>

#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"
#include "screens/device_control/services/async_slot.h"

namespace quorvalen::testing {

// What the scripted measurement components were asked, in order, as "<name>.<call>".
using ComponentLog = std::shared_ptr<QStringList>;

// A measurement engine that plays only what the test drives: its initialisation waits for the gate
// when one is set, and every call is written to the log.
class ScriptedAlignmentEngine final : public DelayReadingEngine {
public:
    ScriptedAlignmentEngine(QString name, ComponentLog log) : name_(std::move(name)), log_(std::move(log)) {}

    std::optional<AsyncSlot<Nothing>> initGate;
    int heldBackSamples = -1;

    QCoro::Task<void> initialize(AudioDeviceProvider*) override {
        note("initialize");
        if (initGate) co_await initGate->settled();
    }
    QCoro::Task<void> startMeasurement(const CaptureSignal&) override {
        note("start");
        co_return;
    }
    QCoro::Task<void> stopMeasurement() override {
        note("stop");
        co_return;
    }
    int sampleRate() const override { return 48000; }
    QString referenceSource() const override { return "loopback"; }
    bool inputLooksInternal() const override { return false; }
    QCoro::Task<void> dispose() override {
        note("dispose");
        closeStreams();
        co_return;
    }
    int delayEstimateEpoch() const override { return 0; }
    bool isDelayEstimationEnabled() const override { return false; }
    void setDelayEstimationEnabled(bool) override {}
    void restartDelayEstimation() override {}
    std::optional<double> referenceDelaySeconds() const override { return std::nullopt; }
    void holdReferenceBack(int samples) override { heldBackSamples = samples; }

private:
    void note(const char* call) { log_->append(name_ + "." + call); }
    QString name_;
    ComponentLog log_;
};

// A level meter that only logs its calls; its stop waits for the gate when one is set.
class ScriptedLevelMeter final : public AlignmentLevelMeter {
public:
    ScriptedLevelMeter(QString name, ComponentLog log) : name_(std::move(name)), log_(std::move(log)) {}

    std::optional<AsyncSlot<Nothing>> stopGate;

    QCoro::Task<void> start() override {
        note("start");
        co_return;
    }
    QCoro::Task<void> stop() override {
        note("stop");
        if (stopGate) co_await stopGate->settled();
    }
    MicSelection mic() const override { return {}; }
    std::optional<double> noiseFloorDbfs() const override { return std::nullopt; }
    QCoro::Task<void> dispose() override {
        note("dispose");
        closeReadings();
        co_return;
    }

private:
    void note(const char* call) { log_->append(name_ + "." + call); }
    QString name_;
    ComponentLog log_;
};

}  // namespace quorvalen::testing

#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "core/async/capture_signal.h"
#include "screens/ai_alignment/models/alignment_frames.h"
#include "screens/ai_alignment/models/capture_progress.h"
#include "screens/ai_alignment/models/delay_estimate.h"

namespace quorvalen {

class AudioDeviceProvider;

// What every measurement engine offers. The streams are the signals; after dispose they are closed
// and nothing is emitted on them any more.
class AlignmentAudioEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> initialize(AudioDeviceProvider* provider) = 0;
    // The signal is read before the first suspension; the engine keeps its own hold of it.
    virtual QCoro::Task<void> startMeasurement(const CaptureSignal& signal) = 0;
    virtual QCoro::Task<void> stopMeasurement() = 0;
    virtual int sampleRate() const = 0;
    virtual QString referenceSource() const = 0;
    virtual bool inputLooksInternal() const = 0;
    virtual QCoro::Task<void> dispose() = 0;

    bool streamsClosed() const { return closed_; }

signals:
    void frames(const quorvalen::AlignmentTfFrame& frame);
    void levels(const quorvalen::AlignmentLevelFrame& frame);

protected:
    void emitFrame(const AlignmentTfFrame& frame) {
        if (!closed_) emit frames(frame);
    }
    void emitLevel(const AlignmentLevelFrame& frame) {
        if (!closed_) emit levels(frame);
    }
    void closeStreams() { closed_ = true; }

private:
    bool closed_ = false;
};

// An engine that publishes the stages of its captures.
class StagedEngine : public AlignmentAudioEngine {
    Q_OBJECT
public:
    using AlignmentAudioEngine::AlignmentAudioEngine;

signals:
    void stages(const quorvalen::CaptureProgress& progress);

protected:
    void emitStage(const CaptureProgress& progress) {
        if (!streamsClosed()) emit stages(progress);
    }
};

// An engine that reads the delay of the measurement behind its reference.
class DelayReadingEngine : public AlignmentAudioEngine {
    Q_OBJECT
public:
    using AlignmentAudioEngine::AlignmentAudioEngine;

    virtual int delayEstimateEpoch() const = 0;
    virtual bool isDelayEstimationEnabled() const = 0;
    virtual void setDelayEstimationEnabled(bool enabled) = 0;
    virtual void restartDelayEstimation() = 0;
    virtual std::optional<double> referenceDelaySeconds() const = 0;
    virtual void holdReferenceBack(int samples) = 0;

signals:
    void delayEstimates(const quorvalen::DelayEstimate& estimate);

protected:
    void emitDelayEstimate(const DelayEstimate& estimate) {
        if (!streamsClosed()) emit delayEstimates(estimate);
    }
};

}  // namespace quorvalen

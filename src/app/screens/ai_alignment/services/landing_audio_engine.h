/*
 * Declares an engine that adapts a privately owned lab controller to the alignment engine
 * interface. The measuring flag guards start and stop, and the disposed flag blocks any later
 * start. Delay estimation calls are forwarded to the controller's analysis service, while the
 * delay in seconds is kept here because it is derived from a sample count and the rate.
 */
#pragma once

#include <memory>
#include <optional>

#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/landing/landing_controller.h"

namespace quorvalen {

// The interface kind's engine: its own lab controller measures the dual-channel transfer function with
// the generator looped back into the reference input; its frames become alignment frames, level frames
// and delay estimates.
class LandingAudioEngine : public DelayReadingEngine {
    Q_OBJECT
public:
    static constexpr int kFftSize = 8192;
    static constexpr double kAveragingTauSeconds = 0.5;
    static constexpr double kGeneratorLevel = 0.5;

    explicit LandingAudioEngine(LandingController::Dependencies dependencies, QObject* parent = nullptr);
    ~LandingAudioEngine() override;

    QCoro::Task<void> initialize(AudioDeviceProvider* provider) override;
    QCoro::Task<void> startMeasurement(const CaptureSignal& signal) override;
    QCoro::Task<void> stopMeasurement() override;
    int sampleRate() const override;
    QString referenceSource() const override { return QStringLiteral("inputRight"); }
    bool inputLooksInternal() const override { return lab_->isSelectedInputLikelyInternal(); }
    QCoro::Task<void> dispose() override;

    int delayEstimateEpoch() const override;
    bool isDelayEstimationEnabled() const override;
    void setDelayEstimationEnabled(bool enabled) override;
    void restartDelayEstimation() override;
    std::optional<double> referenceDelaySeconds() const override;
    void holdReferenceBack(int samples) override;

    bool isMeasuring() const { return measuring_; }
    bool referenceOnRightInput() const;
    // The reference is valid only as long as this engine, which owns the controller.
    LandingController& labController() { return *lab_; }

private:
    // Must stay declared before lab_: the constructor reads it from the dependencies that lab_
    // then takes over by move.
    PreferenceStore* preferences_;
    std::unique_ptr<LandingController> lab_;
    bool measuring_ = false;
    bool disposed_ = false;
    // Set by holdReferenceBack() and empty when nothing is held. Read it through
    // referenceDelaySeconds(), which also checks the input side.
    std::optional<double> heldReferenceDelay_;
};

}  // namespace quorvalen

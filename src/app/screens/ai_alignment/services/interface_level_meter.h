#pragma once

#include <memory>
#include <optional>

#include "core/async/capture_signal.h"
#include "core/async/shared_completion.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"

namespace quorvalen {

class AlignmentAudioEngine;

// The interface kind's level meter: runs the interface engine's measurement (its generator plays the
// noise) and reads both channels from the engine's level frames.
class InterfaceLevelMeter : public AlignmentLevelMeter {
    Q_OBJECT
public:
    explicit InterfaceLevelMeter(AlignmentAudioEngine& engine, QObject* parent = nullptr);
    ~InterfaceLevelMeter() override;

    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    MicSelection mic() const override { return {}; }
    std::optional<double> noiseFloorDbfs() const override { return std::nullopt; }
    QCoro::Task<void> dispose() override;

private:
    QCoro::Task<void> open(std::shared_ptr<CaptureOperation> operation, SharedCompletion<void> opened);
    QCoro::Task<void> close(SharedCompletion<void> opening, SharedCompletion<void> closed);

    AlignmentAudioEngine& engine_;
    std::shared_ptr<CaptureOperation> operation_;
    std::optional<SharedCompletion<void>> opening_;
    std::optional<SharedCompletion<void>> closing_;
    QMetaObject::Connection subscription_;
};

}  // namespace quorvalen

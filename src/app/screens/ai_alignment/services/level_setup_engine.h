#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/capture_signal.h"
#include "core/async/shared_completion.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"

namespace quorvalen {

class ByteChunkStream;
class MeterRecording;
class SweepAudioIo;
namespace platform {
class AudioPlayer;
class AudioPlayerFactory;
}  // namespace platform

// The sweep kind's level meter: measures the noise floor in silence, then loops pink noise from the
// device and reads the microphone level block by block.
class LevelSetupEngine : public AlignmentLevelMeter {
    Q_OBJECT
public:
    static constexpr int kRecordingRate = 48000;
    static constexpr int kBlockSamples = 7168;
    static constexpr int kFloorBlocks = 13;
    static constexpr double kClipPeak = 0.985;
    static constexpr const char* kNoiseAsset = "assets/audio/pink_noise.wav";

    LevelSetupEngine(std::shared_ptr<SweepAudioIo> io, std::shared_ptr<platform::AudioPlayerFactory> players,
                     QObject* parent = nullptr);
    ~LevelSetupEngine() override;

    // Throws the audio I/O's error when the recording cannot start, CaptureCancelled when stopped meanwhile.
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    MicSelection mic() const override;
    std::optional<double> noiseFloorDbfs() const override { return noiseFloor_; }
    QCoro::Task<void> dispose() override;

    bool isRunning() const { return running_; }

private:
    QCoro::Task<void> startRun(std::shared_ptr<CaptureOperation> operation);
    QCoro::Task<void> loadNoise(const CaptureSignal& signal);
    QCoro::Task<void> runStop();
    void onChunk(const QByteArray& bytes);
    void playNoise();

    std::shared_ptr<SweepAudioIo> io_;
    std::shared_ptr<MeterRecording> recording_;
    std::shared_ptr<platform::AudioPlayerFactory> players_;
    std::unique_ptr<platform::AudioPlayer> player_;
    bool running_ = false;
    bool floorPhase_ = false;
    bool clipped_ = false;
    bool noiseLoaded_ = false;
    double floorSum_ = 0.0;
    int floorCount_ = 0;
    std::optional<double> noiseFloor_;
    std::vector<double> buffer_;
    std::shared_ptr<CaptureOperation> operation_;
    std::shared_ptr<ByteChunkStream> chunks_;
    QMetaObject::Connection subscription_;
};

}  // namespace quorvalen

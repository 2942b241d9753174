#pragma once

#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "core/async/capture_signal.h"
#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/pcm_blocks.h"
#include "screens/ai_alignment/models/program_envelope.h"
#include "screens/ai_alignment/models/working_volume_reading.h"

namespace quorvalen {

class AssetBundle;
class ByteChunkStream;
class MeterRecording;
class SweepAudioIo;
namespace platform {
class AudioPlayer;
class AudioPlayerFactory;
}  // namespace platform

// Plays the working-volume music from the device and meters the microphone block by block against
// the music's stored energy envelope. Readings and run failures arrive as signals until dispose.
class MusicWorkingVolumeMeter : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecordingRate = 48000;
    static constexpr long long kBlockMicros = 149333;
    static constexpr int kFloorBlocks = 13;
    static constexpr double kClipPeak = 0.985;
    static constexpr double kUsableFromSeconds = 20.0;
    static constexpr double kUsableToSeconds = 58.0;
    static constexpr Millis kSilenceLimit{1941};  // 13 block lengths
    static constexpr const char* kMusicAsset = "assets/audio/music/electronic/neutral.mp3";
    static constexpr const char* kEnvelopeAsset = "assets/audio/working_volume/electronic_envelope.json";

    static int blockSamplesAt(int rate);

    MusicWorkingVolumeMeter(Scheduler& scheduler, std::shared_ptr<SweepAudioIo> io,
                            std::shared_ptr<platform::AudioPlayerFactory> players, std::shared_ptr<const AssetBundle> assets,
                            QObject* parent = nullptr);
    ~MusicWorkingVolumeMeter() override;

    // Starts recording and prepares the music, which plays once the floor is measured. Throws when the
    // envelope, the recording or the music cannot be had, CaptureCancelled when stopped meanwhile.
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    QCoro::Task<void> dispose();

    bool isRunning() const { return running_; }
    bool readingsClosed() const { return closed_; }
    double blockSeconds() const { return blockSeconds_; }
    std::optional<double> floorEnergy() const { return floorEnergy_; }

signals:
    void reading(const quorvalen::WorkingVolumeReading& reading);
    // A failure of the running measurement; the meter keeps its state until stopped.
    void failed(const QString& error);

private:
    QCoro::Task<void> startRun(std::shared_ptr<CaptureOperation> operation, int run);
    QCoro::Task<void> prepareMusic(const CaptureSignal& signal, int run);
    QCoro::Task<void> runStop();
    void onChunk(const QByteArray& bytes, int run);
    void onPosition(double seconds);
    void armWatchdog(int run);
    void failRun(int run, const QString& error);

    Scheduler& scheduler_;
    std::shared_ptr<SweepAudioIo> io_;
    std::shared_ptr<MeterRecording> recording_;
    std::shared_ptr<platform::AudioPlayerFactory> players_;
    std::shared_ptr<const AssetBundle> assets_;
    std::unique_ptr<platform::AudioPlayer> player_;
    std::optional<ProgramEnvelope> envelope_;
    std::optional<PcmBlocks> blocks_;
    double blockSeconds_ = double(kBlockMicros) / 1e6;
    int rate_ = kRecordingRate;
    bool restart_ = false;
    bool musicReady_ = false;
    bool running_ = false;
    bool closed_ = false;
    int run_ = 0;
    bool floorPhase_ = false;
    double floorSum_ = 0.0;
    int floorCount_ = 0;
    std::optional<double> floorEnergy_;
    TimerHandle watchdog_;
    std::shared_ptr<CaptureOperation> operation_;
    std::shared_ptr<ByteChunkStream> chunks_;
    QMetaObject::Connection chunkSubscription_, errorSubscription_, doneSubscription_;
};

}  // namespace quorvalen

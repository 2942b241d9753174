#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"

namespace quorvalen {

class AssetBundle;

// The generator's pink noise as the internal reference: blocks of 1024 PCM16 stereo frames,
// scaled by the generator level and paced at 48000 frames a second without drift.
class AudioReferenceService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAssetKey = "assets/audio/pink_noise.wav";
    static constexpr int kBlockBytes = 4096;
    static constexpr long long kPeriodMicros = 21333;

    // Returns the asset's bytes, or none when it cannot be read.
    using AssetLoader = std::function<std::optional<QByteArray>(const QString& key)>;

    AudioReferenceService(Scheduler& scheduler, AssetLoader loader, QObject* parent = nullptr);
    // The bundle must outlive the service.
    AudioReferenceService(Scheduler& scheduler, const AssetBundle& assets, QObject* parent = nullptr);
    ~AudioReferenceService() override;

    double volume() const { return volume_; }
    void setVolume(double level);
    // Loads the asset the first time and starts the blocks from its beginning; throws
    // std::runtime_error when the asset is missing or not 48000 Hz stereo 16-bit PCM.
    void start();
    void stop();
    void dispose();
    bool isRunning() const { return running_; }
    bool isLoaded() const { return loaded_; }
    // The asset's unscaled PCM16 stereo samples (empty until loaded).
    const QByteArray& pcmData() const { return pcm_; }

    // Builds the next block; none without PCM data.
    std::optional<QByteArray> nextBlock();

signals:
    // One block of PCM16 stereo frames; broadcast to every listener.
    void dataBlock(const QByteArray& block);

private:
    void load();
    void scheduleTick();

    Scheduler& scheduler_;
    AssetLoader loader_;
    double volume_ = 0.5;
    bool running_ = false;
    bool loaded_ = false;
    bool disposed_ = false;
    QByteArray pcm_;
    qsizetype position_ = 0;
    TimerHandle timer_;
    Millis startedAt_{0};
    long long ticks_ = 0;
};

}  // namespace quorvalen

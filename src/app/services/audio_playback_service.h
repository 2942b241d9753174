#pragma once

#include <QByteArray>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/operation_chain.h"
#include "core/time/scheduler.h"
#include "models/audio_device.h"

namespace quorvalen {

class AudioDevicesFfiService;
namespace platform {
class AudioPlayer;
class AudioPlayerFactory;
}  // namespace platform

// The lab's pink-noise generator: loops the PCM on the gateway when an initialised gateway
// service was given, else plays the asset through the media player. Operations on the players
// run one after another in call order; a failure reaches only its own caller.
class AudioPlaybackService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAssetKey = "assets/audio/pink_noise.wav";
    static constexpr Millis kStartConfirmationTimeout{5000};

    AudioPlaybackService(Scheduler& scheduler, std::shared_ptr<platform::AudioPlayerFactory> players,
                         QObject* parent = nullptr);
    ~AudioPlaybackService() override;

    void initialize();
    // Queued; does nothing while playing. Throws std::runtime_error with the reason on failure.
    QCoro::Task<void> start(std::optional<QByteArray> pcm16Stereo = std::nullopt);
    // Not queued. Throws std::runtime_error when the gateway refuses the output.
    void setOutputDevice(const std::optional<AudioDevice>& device, AudioDevicesFfiService* gateway);
    // The level is taken at once; applying it to the players is queued.
    QCoro::Task<void> setVolume(double level);
    // Queued; never fails. isPlaying stays true when the playback could not be stopped.
    QCoro::Task<void> forceStop();
    void dispose();

    bool isPlaying() const { return playing_; }
    double volume() const { return volume_; }
    bool gatewayPlaying() const { return gatewayPlaying_; }
    // The periods the generator's output went without sound while it played, over every player it had and the
    // gateway's playback.
    std::int64_t outputDrops() const;

private:
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> startNow(std::optional<QByteArray> pcm16Stereo);
    void startGateway(const std::optional<QByteArray>& bytes);
    QCoro::Task<void> startMediaPlayer();
    QCoro::Task<platform::AudioPlayer*> preparePlayer();
    // Releases the player, keeping its drops.
    void releasePlayer();
    void resetPlayer(bool clearCache);
    bool stopGatewayPlayback();
    QCoro::Task<void> applyVolume();
    QCoro::Task<void> forceStopNow();
    bool gatewayUsable() const;

    Scheduler& scheduler_;
    std::shared_ptr<platform::AudioPlayerFactory> players_;
    std::unique_ptr<platform::AudioPlayer> player_;
    AudioDevicesFfiService* gateway_ = nullptr;
    std::unique_ptr<std::int16_t[]> nativeCopy_;
    bool gatewayPlaying_ = false;
    bool playing_ = false;
    bool assetPrepared_ = false;
    bool disposed_ = false;
    double volume_ = 0.5;
    std::int64_t dropsBefore_ = 0;  // of the players released
    OperationChain chain_;
};

}  // namespace quorvalen

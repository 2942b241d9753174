/*
 * Plays one looping noise through either a gateway, which is handed a PCM buffer, or a media
 * player, which loads an asset. start, setVolume and forceStop hand their work to enqueue, while
 * setOutputDevice and dispose act at once, so state can change while a queued operation is
 * suspended. startNow picks the output from gateway_ at the moment it runs. playing_ is what
 * callers see; gatewayPlaying_ separately records that the gateway may be reading nativeCopy_.
 */
#include "services/audio_playback_service.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ffi/audio_devices_ffi_service.h"
#include "platform/audio_player.h"
#include "services/player_error_text.h"

namespace quorvalen {

namespace {

void playbackLog(const QString& text) { qInfo().noquote() << "audio_playback: " + text; }
void playbackWarn(const QString& text) { qWarning().noquote() << "audio_playback: " + text; }
// Rounds to the nearest whole percent, halves upward: 0.125 gives 12.5 and so "13%".
QString percent(double level) { return QString::number(std::lround(level * 100)) + "%"; }

}  // namespace

AudioPlaybackService::AudioPlaybackService(Scheduler& scheduler, std::shared_ptr<platform::AudioPlayerFactory> players,
                                           QObject* parent)
    : QObject(parent), scheduler_(scheduler), players_(std::move(players)) {}

AudioPlaybackService::~AudioPlaybackService() {
    // After this, gatewayPlaying_ is still true only if the gateway did not stop, whether in this
    // call or in an earlier dispose.
    dispose();
    // The gateway refused to stop and may still read the copy: it must outlive this object.
    if (gatewayPlaying_) (void)nativeCopy_.release();
}

bool AudioPlaybackService::gatewayUsable() const { return gateway_ && gateway_->isInitialized(); }

// Can be called repeatedly: an existing player is kept, and none is created after dispose. A new
// player receives the current volume_, so replacing a player keeps the level.
void AudioPlaybackService::initialize() {
    if (disposed_ || player_ || !players_) return;
    player_ = players_->createPlayer();
    if (!player_) return;
    player_->setVolume(volume_);
    player_->setLoopCurrentItem(true);
    playbackLog("Audio playback service initialized with volume: " + percent(volume_));
}

QCoro::Task<void> AudioPlaybackService::enqueue(std::function<QCoro::Task<void>()> operation) {
    // The predicate tells the chain whether the service is disposed or gone; it holds a QPointer
    // so that asking does not touch a deleted object.
    return chain_.run(std::move(operation), [self = QPointer<AudioPlaybackService>(this)] { return !self || self->disposed_; });
}

QCoro::Task<void> AudioPlaybackService::start(std::optional<QByteArray> pcm16Stereo) {
    return enqueue([this, pcm16Stereo] { return startNow(pcm16Stereo); });
}

QCoro::Task<void> AudioPlaybackService::startNow(std::optional<QByteArray> pcm16Stereo) {
    if (disposed_ || playing_) co_return;
    try {
        if (!gatewayUsable()) {
            co_await startMediaPlayer();
        } else {
            // Only the gateway route needs the caller's PCM; the media player route ignores it.
            if (!pcm16Stereo || pcm16Stereo->isEmpty())
                throw std::runtime_error("Pink-noise PCM data was not prepared for Windows playback");
            startGateway(pcm16Stereo);
        }
        // Reached only after the gateway accepted the buffer or the player confirmed playback, so
        // a failed start never reports playing.
        playing_ = true;
    } catch (const std::exception& error) {
        playing_ = false;
        playbackWarn("Failed to start playback: " + QString::fromUtf8(error.what()));
        throw;
    }
}

void AudioPlaybackService::startGateway(const std::optional<QByteArray>& bytes) {
    if (!gatewayUsable()) throw std::runtime_error("Native Windows audio service is unavailable");
    // A stereo frame is two 16-bit samples, 4 bytes, so any other multiple would end inside a
    // frame.
    if (!bytes || bytes->size() < 4 || bytes->size() % 4 != 0) throw std::runtime_error("Invalid PCM16 stereo data");
    // An earlier copy is freed only once the gateway no longer reads it.
    if (gatewayPlaying_ && !stopGatewayPlayback()) throw std::runtime_error("Could not stop native Windows playback");
    const qsizetype samples = bytes->size() / 2;
    // The gateway gets a raw pointer, so the samples need a buffer that outlives the caller's
    // bytes. For 4096 bytes this is 2048 samples, passed on as 1024 frames.
    auto copy = std::make_unique<std::int16_t[]>(std::size_t(samples));
    std::memcpy(copy.get(), bytes->constData(), std::size_t(bytes->size()));
    if (!gateway_->setPcmPlaybackVolume(volume_)) throw std::runtime_error("Could not configure Windows generator volume");
    const int code = gateway_->startPcm16StereoPlayback(int(bytes->size() / 4), copy.get());
    if (code != 0)
        throw std::runtime_error("Could not open the selected Windows output device (code " + std::to_string(code) + ")");
    // Kept only after a successful start; on failure the local copy is freed. Moving the
    // unique_ptr leaves the buffer's address, which the gateway holds, unchanged.
    nativeCopy_ = std::move(copy);
    gatewayPlaying_ = true;
}

// Returns true when nothing plays. On refusal, or without a gateway, the flag and buffer stay as
// they are, so a later call can try again.
bool AudioPlaybackService::stopGatewayPlayback() {
    if (!gatewayPlaying_) return true;
    if (!gateway_ || !gateway_->stopPcmPlayback()) return false;
    gatewayPlaying_ = false;
    nativeCopy_.reset();
    return true;
}

std::int64_t AudioPlaybackService::outputDrops() const {
    // Sums released players, the current player and the gateway: 3 + 2 + 1 gives 6.
    return dropsBefore_ + (player_ ? player_->outputDrops() : 0) +
           (gatewayUsable() ? gateway_->pcmPlaybackMissedPeriods() : 0);
}

void AudioPlaybackService::releasePlayer() {
    if (!player_) return;
    const auto old = std::exchange(player_, nullptr);
    old->release();
    // Read after release() so that drops counted up to that point are included; player_ is already
    // null, so outputDrops() cannot count them twice.
    dropsBefore_ += old->outputDrops();
}

void AudioPlaybackService::resetPlayer(bool clearCache) {
    releasePlayer();
    // The asset was set on the released player, so its successor must load it again.
    assetPrepared_ = false;
    if (clearCache && players_) players_->clearAssetCache();
}

// Returns a player with the asset loaded, reusing the current one when assetPrepared_ is set.
// Otherwise it tries twice, with a fresh player for the second try: an interruption keeps the
// asset cache, a failure clears it. After the second failure the player stays, unprepared, and the
// next start loads into it again.
QCoro::Task<platform::AudioPlayer*> AudioPlaybackService::preparePlayer() {
    QPointer<AudioPlaybackService> self(this);
    std::optional<QString> lastError;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (!player_) initialize();
        if (!player_) throw std::runtime_error("Audio player initialization returned no player");
        if (assetPrepared_) co_return player_.get();
        playbackLog(QStringLiteral("Preparing pink-noise asset (attempt %1)").arg(attempt));
        SharedCompletion<platform::AssetLoadResult> loaded;
        player_->setAssetSource(QString::fromUtf8(kAssetKey),
                                [loaded](platform::AssetLoadResult result) mutable { loaded.complete(result); });
        const platform::AssetLoadResult result = co_await loaded.future();
        if (!self) throw std::runtime_error("Audio playback service was destroyed");
        if (result.outcome == platform::AssetLoadOutcome::loaded) {
            assetPrepared_ = true;
            co_return player_.get();
        }
        if (result.outcome == platform::AssetLoadOutcome::interrupted) {
            playbackLog(QStringLiteral("Asset loading was interrupted (attempt %1)").arg(attempt));
            lastError = QStringLiteral("Asset loading was interrupted");
            if (attempt < 2) resetPlayer(false);
        } else {
            playbackWarn(QStringLiteral("Asset loading failed (attempt %1): %2").arg(attempt).arg(result.error));
            lastError = result.error;
            if (attempt < 2) resetPlayer(true);
        }
    }
    throw std::runtime_error(lastError ? lastError->toStdString() : std::string("Could not prepare pink-noise asset"));
}

QCoro::Task<void> AudioPlaybackService::startMediaPlayer() {
    QPointer<AudioPlaybackService> self(this);
    platform::AudioPlayer* player = co_await preparePlayer();
    player->seekToStart();
    SharedCompletion<void> outcome;
    // The handler stays set after startup, so a later error also clears playing_ and lets the next
    // start run.
    player->setErrorHandler([this, self, outcome](const platform::PlayerError& error) mutable {
        if (self) playing_ = false;
        playbackWarn("Playback error: " + error.detail);
        outcome.fail(std::make_exception_ptr(std::runtime_error(playerErrorText(error).toStdString())));
    });
    player->setPlayingChangedHandler([outcome](bool playing) mutable {
        if (playing) outcome.complete();
    });
    player->play();
    // Covers a player that is already playing when play() returns and might report no further
    // change.
    if (player->isPlaying()) outcome.complete();
    TimerHandle timeout = scheduler_.singleShot(kStartConfirmationTimeout, [outcome]() mutable {
        outcome.fail(std::make_exception_ptr(std::runtime_error(
            "Playback start confirmation timed out (" + std::to_string(kStartConfirmationTimeout.count()) + " ms)")));
    });
    try {
        co_await outcome.future();
    } catch (...) {
        timeout.cancel();
        throw;
    }
    timeout.cancel();
    // Playback may have ended, or dispose may have removed the player, between the confirmation
    // and this coroutine resuming.
    if (!self || !player_ || !player_->isPlaying())
        throw std::runtime_error("Playback start was not confirmed by player state");
}

void AudioPlaybackService::setOutputDevice(const std::optional<AudioDevice>& device, AudioDevicesFfiService* gateway) {
    playbackLog("Output device selected: " + (device ? device->name : QStringLiteral("default")));
    // Stored before the device is selected, so it stays in place even when the selection throws.
    // Without a device, the gateway's own output choice is left alone.
    gateway_ = gateway;
    if (device && gatewayUsable() && !gateway_->setOutputDevice(device->name))
        throw std::runtime_error("Could not select Windows output device: " + device->name.toStdString());
}

QCoro::Task<void> AudioPlaybackService::setVolume(double level) {
    volume_ = std::clamp(level, 0.0, 1.0);
    return enqueue([this] { return applyVolume(); });
}

// Reads volume_ when it runs, not when it was queued: if calls for 0.2 and 0.8 are both still
// waiting, both apply 0.8. A gateway refusal leaves the player at its former level.
QCoro::Task<void> AudioPlaybackService::applyVolume() {
    if (gatewayUsable() && !gateway_->setPcmPlaybackVolume(volume_))
        throw std::runtime_error("Could not set native Windows playback volume");
    if (player_) player_->setVolume(volume_);
    playbackLog("Volume set to: " + percent(volume_));
    co_return;
}

QCoro::Task<void> AudioPlaybackService::forceStop() {
    return enqueue([this] { return forceStopNow(); });
}

QCoro::Task<void> AudioPlaybackService::forceStopNow() {
    try {
        // Both outputs are stopped, whichever was started. A gateway refusal jumps to the handler,
        // skipping the player and leaving playing_ unchanged.
        if (gatewayPlaying_ && !stopGatewayPlayback()) throw std::runtime_error("Could not stop native Windows playback");
        if (player_ && !disposed_) player_->stop();
        playing_ = false;
    } catch (const std::exception& error) {
        // The playback still runs: it is not reported as stopped.
        playbackWarn("Error force stopping playback: " + QString::fromUtf8(error.what()));
    }
    co_return;
}

void AudioPlaybackService::dispose() {
    if (disposed_) return;
    // Set first, so that queued starts return early and initialize creates no further player.
    disposed_ = true;
    stopGatewayPlayback();
    releasePlayer();
    playing_ = false;
    assetPrepared_ = false;
}

}  // namespace quorvalen

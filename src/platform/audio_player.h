#pragma once

// The media player plug-in: plays application assets (files under the asset folder by key) and local files.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorvalen::platform {

enum class AssetLoadOutcome {
    loaded,
    interrupted,  // the load was cut off (another load, a release); trying again may work
    failed,       // the player reported an error
};

struct AssetLoadResult {
    AssetLoadOutcome outcome = AssetLoadOutcome::failed;
    QString error;
};

// Why a player stopped or could not start: the output device is missing or went away, or anything else.
enum class PlayerFailure {
    noDevice,
    deviceLost,
    other,
};

struct PlayerError {
    PlayerFailure failure = PlayerFailure::other;
    QString detail;  // for the log, in English
};

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual void setVolume(double volume) = 0;           // 0..1
    virtual void setLoopCurrentItem(bool loop) = 0;      // repeat the current item endlessly
    // Loads an asset ("assets/audio/pink_noise.wav") as the source; done is called once.
    virtual void setAssetSource(const QString& assetKey, std::function<void(AssetLoadResult)> done) = 0;
    // Loads a local file (an absolute path) as the source; done is called once.
    virtual void setFileSource(const QString& path, std::function<void(AssetLoadResult)> done) = 0;
    virtual void seekToStart() = 0;
    // Moves the playback to a position in the current item, in milliseconds from its start.
    virtual void seekTo(qint64 positionMs) = 0;
    // The playback position in the current item, in milliseconds; 0 without one.
    virtual qint64 positionMs() const = 0;
    // Called with the position in milliseconds whenever it moves.
    virtual void setPositionHandler(std::function<void(qint64)> handler) = 0;
    // Starts playing and returns at once; a failure arrives through the error handler.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The periods the output device went without sound from this player while it played (its callback came
    // too late), since the player was made; 0 for a player that cannot tell.
    virtual std::int64_t outputDrops() const = 0;
    // Called whenever isPlaying changes.
    virtual void setPlayingChangedHandler(std::function<void(bool)> handler) = 0;
    // Called when the player fails while playing or starting.
    virtual void setErrorHandler(std::function<void(const PlayerError&)> handler) = 0;
    // Stops and frees the player; a load still waiting ends as interrupted, and no other handler
    // is called afterwards.
    virtual void release() = 0;
};

class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
    // Forgets the prepared copies of assets, so the next load reads them again.
    virtual void clearAssetCache() = 0;
};

}  // namespace quorvalen::platform

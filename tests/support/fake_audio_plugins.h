#pragma once

#include <QList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio_player.h"
#include "platform/audio_recorder.h"

namespace quorvalen::testing {

struct FakeRecorderState {
    bool permission = true;
    bool permissionThrows = false;
    QList<platform::RecorderInputDevice> devices;
    bool listThrows = false;
    int disposed = 0;
    std::vector<platform::RecordConfig> starts;
    std::function<bool(const platform::RecordConfig&)> accepts = [](const platform::RecordConfig&) { return true; };
    platform::Pcm16StreamHandlers handlers;
};

class FakeRecorderFactory : public platform::AudioRecorderFactory {
public:
    std::shared_ptr<FakeRecorderState> state = std::make_shared<FakeRecorderState>();
    std::unique_ptr<platform::AudioRecorder> createRecorder() override;
};

struct FakePlayerState {
    int created = 0;
    int released = 0;
    int cacheClears = 0;
    double volume = -1;
    bool loop = false;
    std::vector<QString> loads;
    // Outcomes of successive loads; loaded once they run out.
    std::vector<platform::AssetLoadResult> loadOutcomes;
    bool deferLoad = false;
    std::function<void(platform::AssetLoadResult)> pendingLoad;
    int seeks = 0;
    // Position the player reports, and every position seekTo was given.
    qint64 position = 0;
    std::vector<qint64> seekTargets;
    std::function<void(qint64)> positionChanged;
    int plays = 0;
    int stops = 0;
    bool playing = false;
    // What play() does: confirm at once (default), stay silent, or report an error.
    enum class PlayBehaviour { confirm, silent, fail } play = PlayBehaviour::confirm;
    std::function<void(bool)> playingChanged;
    std::function<void(const platform::PlayerError&)> errorHandler;
    // The output drops each player reports, in the order they were made.
    std::vector<std::int64_t> drops;
};

class FakePlayerFactory : public platform::AudioPlayerFactory {
public:
    std::shared_ptr<FakePlayerState> state = std::make_shared<FakePlayerState>();
    std::unique_ptr<platform::AudioPlayer> createPlayer() override;
    void clearAssetCache() override { ++state->cacheClears; }
};

}  // namespace quorvalen::testing

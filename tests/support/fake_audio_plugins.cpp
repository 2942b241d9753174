/*
 * Stands in for the platform recorder and player without touching any audio device. Each object
 * made here keeps its data in the state of the factory that made it, so a test scripts outcomes
 * and reads back calls through that state, even after the object is gone. Objects from one factory
 * share one state, so a handler set on a later player replaces the one an earlier player set.
 */
#include "support/fake_audio_plugins.h"

#include <stdexcept>

namespace quorvalen::testing {

namespace {

class FakeRecorder : public platform::AudioRecorder {
public:
    explicit FakeRecorder(std::shared_ptr<FakeRecorderState> s) : s_(std::move(s)) {}
    bool hasPermission() override {
        if (s_->permissionThrows) throw std::runtime_error("no permission service");
        return s_->permission;
    }
    QList<platform::RecorderInputDevice> listInputDevices() override {
        if (s_->listThrows) throw std::runtime_error("list failed");
        return s_->devices;
    }
    platform::RecorderStartResult startPcm16Stream(const platform::RecordConfig& config,
                                                   platform::Pcm16StreamHandlers handlers) override {
        s_->starts.push_back(config);
        // A refused start is already in `starts`, and handlers from an earlier recording stay as
        // they were.
        if (!s_->accepts(config)) return {false, QStringLiteral("format refused")};
        s_->handlers = std::move(handlers);
        return {true, {}};
    }
    void stop() override {
        // The handlers are emptied before onDone runs, so a stop() made from inside the callback
        // finds nothing to call and onDone runs once per recording.
        if (s_->handlers.onDone) std::exchange(s_->handlers, {}).onDone();
    }
    void dispose() override { ++s_->disposed; }

private:
    std::shared_ptr<FakeRecorderState> s_;
};

class FakePlayer : public platform::AudioPlayer {
public:
    // The count before the increment becomes the index: the first player gets 0, the second 1.
    explicit FakePlayer(std::shared_ptr<FakePlayerState> s) : s_(std::move(s)), index_(std::size_t(s_->created++)) {}
    void setVolume(double v) override { s_->volume = v; }
    void setLoopCurrentItem(bool loop) override { s_->loop = loop; }
    void setAssetSource(const QString& key, std::function<void(platform::AssetLoadResult)> done) override {
        s_->loads.push_back(key);
        platform::AssetLoadResult result{platform::AssetLoadOutcome::loaded, {}};
        if (!s_->loadOutcomes.empty()) {
            // Outcomes are used up from the front, also by deferred loads.
            result = s_->loadOutcomes.front();
            s_->loadOutcomes.erase(s_->loadOutcomes.begin());
        }
        if (s_->deferLoad) {
            // The outcome is fixed when the load is asked for, so the argument given to
            // `pendingLoad` is ignored. A second deferred load replaces the first.
            s_->pendingLoad = [done, result](platform::AssetLoadResult) { done(result); };
            return;
        }
        done(result);
    }
    void setFileSource(const QString& path, std::function<void(platform::AssetLoadResult)> done) override {
        setAssetSource(path, std::move(done));
    }
    // Only counted; the reported position stays where it was.
    void seekToStart() override { ++s_->seeks; }
    void seekTo(qint64 positionMs) override {
        s_->seekTargets.push_back(positionMs);
        s_->position = positionMs;
    }
    qint64 positionMs() const override { return s_->position; }
    void setPositionHandler(std::function<void(qint64)> handler) override { s_->positionChanged = std::move(handler); }
    void play() override {
        ++s_->plays;
        if (s_->play == FakePlayerState::PlayBehaviour::confirm) {
            // Set before the handler runs, so a handler that asks isPlaying() gets true.
            s_->playing = true;
            if (s_->playingChanged) s_->playingChanged(true);
        } else if (s_->play == FakePlayerState::PlayBehaviour::fail) {
            if (s_->errorHandler) s_->errorHandler({platform::PlayerFailure::other, QStringLiteral("decoder missing")});
        }
    }
    // Does not call the playing handler; a test that needs that news calls `playingChanged`
    // itself.
    void stop() override {
        ++s_->stops;
        s_->playing = false;
    }
    bool isPlaying() const override { return s_->playing; }
    // With `drops` holding only {5}, the first player reports 5 and the second 0.
    std::int64_t outputDrops() const override { return index_ < s_->drops.size() ? s_->drops[index_] : 0; }
    void setPlayingChangedHandler(std::function<void(bool)> handler) override { s_->playingChanged = std::move(handler); }
    void setErrorHandler(std::function<void(const platform::PlayerError&)> handler) override {
        s_->errorHandler = std::move(handler);
    }
    void release() override {
        ++s_->released;
        s_->playingChanged = nullptr;
        s_->positionChanged = nullptr;
        s_->errorHandler = nullptr;
        s_->playing = false;
    }

private:
    std::shared_ptr<FakePlayerState> s_;
    std::size_t index_;  // in the order the players were made
};

}  // namespace

std::unique_ptr<platform::AudioRecorder> FakeRecorderFactory::createRecorder() {
    return std::make_unique<FakeRecorder>(state);
}

std::unique_ptr<platform::AudioPlayer> FakePlayerFactory::createPlayer() { return std::make_unique<FakePlayer>(state); }

}  // namespace quorvalen::testing

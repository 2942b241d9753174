#pragma once

#include <QAudioDecoder>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_player.h"
#include "portaudio_output.h"

namespace quorvalen::plugins {

// Finds asset files by key: compiled-in resources are copied to a private folder (the cache),
// files under the asset folders are used where they are.
class AssetFileCache {
public:
    explicit AssetFileCache(QStringList roots);
    // A local file holding the asset, or an empty text.
    QString fileFor(const QString& key);
    void clear();

private:
    QStringList roots_;
    QHash<QString, QString> files_;
    std::unique_ptr<QTemporaryDir> folder_;
};

// Decodes the whole item with QtMultimedia's decoder into stereo float samples and plays them into the default
// output device through PortAudio; the device thread only copies from those samples.
class QtAudioPlayer : public platform::AudioPlayer {
public:
    explicit QtAudioPlayer(std::shared_ptr<AssetFileCache> cache);
    ~QtAudioPlayer() override;

    void setVolume(double volume) override;
    void setLoopCurrentItem(bool loop) override;
    void setAssetSource(const QString& assetKey, std::function<void(platform::AssetLoadResult)> done) override;
    void setFileSource(const QString& path, std::function<void(platform::AssetLoadResult)> done) override;
    void seekToStart() override;
    void seekTo(qint64 positionMs) override;
    qint64 positionMs() const override;
    void setPositionHandler(std::function<void(qint64)> handler) override;
    void play() override;
    void stop() override;
    bool isPlaying() const override;
    void setPlayingChangedHandler(std::function<void(bool)> handler) override;
    void setErrorHandler(std::function<void(const QString&)> handler) override;
    void release() override;

    static constexpr unsigned long kBufferFrames = 512;
    static constexpr int kSampleRate = 48000;

private:
    void finishLoad(platform::AssetLoadResult result);
    void load(const QString& file, std::function<void(platform::AssetLoadResult)> done);
    void dropDecoder();
    void takeDecodedBuffer();
    void stopPlaying(bool report);
    void poll();
    static void render(void* self, float* out, unsigned long frames);

    std::shared_ptr<AssetFileCache> cache_;
    bool released_ = false;
    std::unique_ptr<QAudioDecoder> decoder_;
    std::vector<float> decoding_;  // the item being decoded
    int decodingRate_ = 0;
    // The playing item: written only while no stream is open.
    std::vector<float> samples_;
    std::int64_t frames_ = 0;
    int sampleRate_ = kSampleRate;
    quorvalen::portaudio::OutputStream output_;
    QTimer poll_;
    bool playing_ = false;
    qint64 reportedMs_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Shared with the device thread.
    std::atomic<std::int64_t> position_{0};
    std::atomic<std::int64_t> seek_{-1};
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> loop_{false};
    std::atomic<bool> reachedEnd_{false};
    std::function<void(platform::AssetLoadResult)> pendingLoad_;
    std::function<void(bool)> playingChanged_;
    std::function<void(const QString&)> errorHandler_;
    std::function<void(qint64)> positionChanged_;
};

// Makes QtMultimedia use its FFmpeg back-end unless QT_MEDIA_BACKEND names one: the GStreamer
// back-end of Qt 6.4 crashes when the GStreamer base plug-ins are not installed. Takes effect only
// before the first QtMultimedia object is created.
void preferFfmpegMediaBackend();

class QtAudioPlayerFactory : public platform::AudioPlayerFactory {
public:
    // Without roots, the folder "data" beside the executable.
    explicit QtAudioPlayerFactory(QStringList roots = {});
    std::unique_ptr<platform::AudioPlayer> createPlayer() override;
    void clearAssetCache() override { cache_->clear(); }

private:
    std::shared_ptr<AssetFileCache> cache_;
};

}  // namespace quorvalen::plugins

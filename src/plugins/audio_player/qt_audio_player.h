#pragma once

#include <QAudioOutput>
#include <QHash>
#include <QMediaPlayer>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/audio_player.h"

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

private:
    void finishLoad(platform::AssetLoadResult result);
    void load(const QString& file, std::function<void(platform::AssetLoadResult)> done);

    std::shared_ptr<AssetFileCache> cache_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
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

#include "qt_audio_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QUrl>
#include <algorithm>

namespace quorvalen::plugins {

AssetFileCache::AssetFileCache(QStringList roots) : roots_(std::move(roots)) {}

QString AssetFileCache::fileFor(const QString& key) {
    if (key.isEmpty() || key.contains("..")) return {};
    if (auto it = files_.constFind(key); it != files_.constEnd() && QFileInfo::exists(*it)) return *it;
    for (const QString& root : roots_) {
        const QString path = QDir(root).filePath(key);
        if (QFileInfo(path).isFile()) return files_[key] = path;
    }
    QFile resource(":/" + key);
    if (!resource.open(QIODevice::ReadOnly)) return {};
    if (!folder_) folder_ = std::make_unique<QTemporaryDir>();
    const QString copy = QDir(folder_->path()).filePath(QString(key).replace('/', '_'));
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(resource.readAll()) < 0) return {};
    return files_[key] = copy;
}

void AssetFileCache::clear() {
    files_.clear();
    folder_.reset();
}

QtAudioPlayer::QtAudioPlayer(std::shared_ptr<AssetFileCache> cache)
    : cache_(std::move(cache)), player_(std::make_unique<QMediaPlayer>()), output_(std::make_unique<QAudioOutput>()) {
    player_->setAudioOutput(output_.get());
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(), [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::LoadedMedia) finishLoad({platform::AssetLoadOutcome::loaded, {}});
        if (s == QMediaPlayer::InvalidMedia)
            finishLoad({platform::AssetLoadOutcome::failed, player_->errorString()});
    });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                     [this](QMediaPlayer::Error, const QString& text) {
                         if (pendingLoad_) {
                             finishLoad({platform::AssetLoadOutcome::failed, text});
                         } else if (errorHandler_) {
                             errorHandler_(text);
                         }
                     });
    QObject::connect(player_.get(), &QMediaPlayer::playbackStateChanged, player_.get(),
                     [this](QMediaPlayer::PlaybackState state) {
                         if (playingChanged_) playingChanged_(state == QMediaPlayer::PlayingState);
                     });
    QObject::connect(player_.get(), &QMediaPlayer::positionChanged, player_.get(), [this](qint64 ms) {
        if (positionChanged_) positionChanged_(ms);
    });
}

QtAudioPlayer::~QtAudioPlayer() { release(); }

void QtAudioPlayer::finishLoad(platform::AssetLoadResult result) {
    if (auto done = std::exchange(pendingLoad_, nullptr)) done(std::move(result));
}

void QtAudioPlayer::setVolume(double volume) {
    if (output_) output_->setVolume(float(std::clamp(volume, 0.0, 1.0)));
}

void QtAudioPlayer::setLoopCurrentItem(bool loop) {
    if (player_) player_->setLoops(loop ? QMediaPlayer::Infinite : 1);
}

void QtAudioPlayer::setAssetSource(const QString& assetKey, std::function<void(platform::AssetLoadResult)> done) {
    // A load still waiting is cut off by the new one.
    finishLoad({platform::AssetLoadOutcome::interrupted, {}});
    if (!player_) {
        done({platform::AssetLoadOutcome::interrupted, QStringLiteral("player released")});
        return;
    }
    const QString file = cache_->fileFor(assetKey);
    if (file.isEmpty()) {
        done({platform::AssetLoadOutcome::failed, "Asset not found: " + assetKey});
        return;
    }
    load(file, std::move(done));
}

void QtAudioPlayer::setFileSource(const QString& path, std::function<void(platform::AssetLoadResult)> done) {
    finishLoad({platform::AssetLoadOutcome::interrupted, {}});
    if (!player_) {
        done({platform::AssetLoadOutcome::interrupted, QStringLiteral("player released")});
        return;
    }
    if (!QFileInfo(path).isFile()) {
        done({platform::AssetLoadOutcome::failed, "File not found: " + path});
        return;
    }
    load(path, std::move(done));
}

void QtAudioPlayer::load(const QString& file, std::function<void(platform::AssetLoadResult)> done) {
    pendingLoad_ = std::move(done);
    // The same path again: clear the source first so that a rewritten file is read anew.
    if (player_->source() == QUrl::fromLocalFile(file)) player_->setSource(QUrl());
    player_->setSource(QUrl::fromLocalFile(file));
    if (player_->mediaStatus() == QMediaPlayer::LoadedMedia) finishLoad({platform::AssetLoadOutcome::loaded, {}});
}

void QtAudioPlayer::seekToStart() {
    if (player_) player_->setPosition(0);
}

void QtAudioPlayer::seekTo(qint64 positionMs) {
    if (player_) player_->setPosition(std::max<qint64>(0, positionMs));
}

qint64 QtAudioPlayer::positionMs() const { return player_ ? player_->position() : 0; }

void QtAudioPlayer::setPositionHandler(std::function<void(qint64)> handler) { positionChanged_ = std::move(handler); }

void QtAudioPlayer::play() {
    if (!player_) return;
    // With no output device at all, Qt's FFmpeg backend renders into a sink that is not there and crashes.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (errorHandler_) errorHandler_(QStringLiteral("No audio output device"));
        return;
    }
    player_->play();
}

void QtAudioPlayer::stop() {
    if (player_) player_->stop();
}

bool QtAudioPlayer::isPlaying() const {
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

void QtAudioPlayer::setPlayingChangedHandler(std::function<void(bool)> handler) { playingChanged_ = std::move(handler); }

void QtAudioPlayer::setErrorHandler(std::function<void(const QString&)> handler) { errorHandler_ = std::move(handler); }

void QtAudioPlayer::release() {
    if (!player_) return;
    playingChanged_ = nullptr;
    errorHandler_ = nullptr;
    positionChanged_ = nullptr;
    finishLoad({platform::AssetLoadOutcome::interrupted, QStringLiteral("player released")});
    QObject::disconnect(player_.get(), nullptr, nullptr, nullptr);
    player_->stop();
    player_.reset();
    output_.reset();
}

void preferFfmpegMediaBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QtAudioPlayerFactory::QtAudioPlayerFactory(QStringList roots) {
    if (roots.isEmpty()) roots = {QDir(QCoreApplication::applicationDirPath()).filePath("data")};
    cache_ = std::make_shared<AssetFileCache>(std::move(roots));
}

std::unique_ptr<platform::AudioPlayer> QtAudioPlayerFactory::createPlayer() {
    return std::make_unique<QtAudioPlayer>(cache_);
}

}  // namespace quorvalen::plugins

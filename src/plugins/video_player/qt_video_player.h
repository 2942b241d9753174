#pragma once

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QStringList>
#include <QVideoSink>
#include <memory>

#include "platform/video_player.h"

namespace quorvalen::plugins {

class AssetFileCache;

// A QMediaPlayer whose frames arrive in a QVideoSink and are kept as the picture to paint. Without
// a volume above zero no audio output is made.
class QtVideoPlayer : public platform::VideoPlayer {
public:
    static constexpr int kLoadTimeoutMs = 10000;

    QtVideoPlayer(std::shared_ptr<AssetFileCache> cache, QString assetPath);
    ~QtVideoPlayer() override;

    QCoro::Task<platform::VideoStepError> initialize() override;
    QCoro::Task<platform::VideoStepError> setLooping(bool looping) override;
    QCoro::Task<platform::VideoStepError> setVolume(double volume) override;
    QCoro::Task<platform::VideoStepError> play() override;
    QSize videoSize() const override;
    void paint(QPainter& painter, const QRectF& box) override;
    void setFrameHandler(std::function<void()> handler) override { frameHandler_ = std::move(handler); }
    QCoro::Task<platform::VideoStepError> dispose() override;

    // The frames shown so far.
    int frameCount() const { return frames_; }

private:
    void takeFrame(const QVideoFrame& frame);
    void release();

    std::shared_ptr<AssetFileCache> cache_;
    QString assetPath_;
    std::unique_ptr<QMediaPlayer> player_;
    // The context of this player's own connections to the media player and the sink.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QVideoSink> sink_;
    std::unique_ptr<QAudioOutput> output_;
    std::function<void()> frameHandler_;
    QImage frame_;
    QSize size_;
    int frames_ = 0;
    bool looping_ = false;
    bool loading_ = false;
    bool disposed_ = false;
};

class QtVideoPlayerFactory : public platform::VideoPlayerFactory {
public:
    // Without roots, the folder "data" beside the executable.
    explicit QtVideoPlayerFactory(QStringList roots = {});
    std::unique_ptr<platform::VideoPlayer> createPlayer(const QString& assetPath) override;

private:
    std::shared_ptr<AssetFileCache> cache_;
};

}  // namespace quorvalen::plugins

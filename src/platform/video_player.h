#pragma once

// A muted video player for short looping clips, made from an asset path. Each asynchronous step
// gives an error text, or none when it succeeded.

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace quorvalen::platform {

using VideoStepError = std::optional<QString>;

class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    virtual QCoro::Task<VideoStepError> initialize() = 0;
    virtual QCoro::Task<VideoStepError> setLooping(bool looping) = 0;
    virtual QCoro::Task<VideoStepError> setVolume(double volume) = 0;
    virtual QCoro::Task<VideoStepError> play() = 0;
    // Zero until known.
    virtual QSize videoSize() const = 0;
    // Draws the current frame into the box.
    virtual void paint(QPainter& painter, const QRectF& box) = 0;
    // Called on the UI thread whenever a new frame is ready to be painted.
    virtual void setFrameHandler(std::function<void()> handler) = 0;
    virtual QCoro::Task<VideoStepError> dispose() = 0;
};

class VideoPlayerFactory {
public:
    virtual ~VideoPlayerFactory() = default;
    // A player for an application asset ("assets/video/stage/kivo.mp4"); nothing is read before
    // initialize().
    virtual std::unique_ptr<VideoPlayer> createPlayer(const QString& assetPath) = 0;
};

}  // namespace quorvalen::platform

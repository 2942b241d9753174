#pragma once

// A muted video player for short looping clips, made from an asset path. Each asynchronous step
// gives an error text, or none when it succeeded.

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QSize>
#include <QString>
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
    virtual QCoro::Task<VideoStepError> dispose() = 0;
};

}  // namespace quorvalen::platform

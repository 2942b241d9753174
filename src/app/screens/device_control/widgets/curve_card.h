#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/device_control/models/channel_state.h"

class QPainter;

namespace quorvalen {

class FrameAnimation;

// Draws a channel's cut response on a logarithmic 20 Hz to 20 kHz axis, +6 dB at the top to -30 dB at
// the bottom, grown from 20 Hz up to the reveal fraction.
class CurvePainter {
public:
    CurvePainter(ChannelState channel, double reveal, QColor grid, QColor curve)
        : channel_(std::move(channel)), reveal_(reveal), grid_(std::move(grid)), curve_(std::move(curve)) {}

    static double xFor(double hz, double width);
    static double yFor(double db, double height);
    // The points of the curve that the reveal fraction shows.
    std::vector<QPointF> points(const QSizeF& size) const;
    void paint(QPainter& painter, const QSizeF& size) const;

    // Repaint when anything differs from the last drawing.
    bool operator==(const CurvePainter& other) const = default;

private:
    ChannelState channel_;
    double reveal_;
    QColor grid_;
    QColor curve_;
};

// The 140-high dark card with the curve of one channel; the curve grows in over 350 ms the first
// time the card is shown and is redrawn at once after that.
class CurveCard : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kGrowth{350};

    CurveCard(Scheduler& scheduler, QWidget* parent = nullptr);
    void setChannel(const ChannelState& channel);
    const ChannelState& channel() const { return channel_; }
    double reveal() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    FrameAnimation* growth_;
    ChannelState channel_;
    bool grown_ = false;
};

}  // namespace quorvalen

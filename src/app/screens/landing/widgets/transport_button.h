#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;

// One transport button of the lab's top bar: 44 x 38 inside a touch margin, filled in its colour
// while active; while active and usable it pulses a glow. Without a tap action it is inert.
class TransportButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 38;
    static constexpr int kMarginX = 2;
    static constexpr int kMarginY = 5;
    static constexpr Millis kPulsePeriod{1200};
    static constexpr Millis kSettle{300};
    static constexpr Millis kLookChange{170};

    // Fill, border and icon colours of one state.
    struct Look {
        QColor fill, border, icon;
    };

    TransportButton(Scheduler& scheduler, QWidget* parent = nullptr);

    void setState(bool active, bool transitioning, bool tappable, LineIconKind icon, const QColor& color);
    bool isActive() const { return active_; }
    bool isTransitioning() const { return transitioning_; }
    bool isPulsing() const;
    // 0.4 .. 1.0.
    double pulse() const;
    // The colours drawn now: eased from the previous state's over kLookChange.
    Look currentLook() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The button with the glow of pulse t (0.4 .. 1.0) when glows; runs on a thread of the pool.
    void paintButton(QPainter& p, const Look& look, bool glows, double t) const;
    void syncPulse();
    Look targetLook() const;

    FrameAnimation* pulse_;
    FrameAnimation* settle_;
    FrameAnimation* look_;
    std::optional<Look> from_;
    double settleFrom_ = 1.0;
    bool active_ = false;
    bool transitioning_ = false;
    LineIconKind icon_ = LineIconKind::play;
    QColor color_;
};

}  // namespace quorvalen

#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include "core/time/scheduler.h"
#include "screens/device_control/models/channel_state.h"

namespace quorvalen {

class FrameAnimation;

// The 8-unit dot of a channel badge: solid, or pulsing with a glow while the channel is muted.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kPulseCycle{2200};

    StatusDot(Scheduler& scheduler, QWidget* parent = nullptr);
    void set(bool muted, const QColor& color);
    bool muted() const { return muted_; }
    // 0 to 1 and back over the cycle; 1 while not muted.
    double pulse() const;
    // The dot's opacity: 0.4 + 0.6 p while muted, 1 otherwise.
    double opacity() const { return muted_ ? 0.4 + 0.6 * pulse() : 1.0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Scheduler& scheduler_;
    FrameAnimation* pulse_ = nullptr;
    bool muted_ = false;
    QColor color_;
};

// The chip that names a channel: error colour while muted, accent when selected, else neutral, with
// a warning mark when some of its settings are not confirmed. A tap selects it.
class ChannelBadge : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Millis kChange{200};

    ChannelBadge(Scheduler& scheduler, QWidget* parent = nullptr);
    void set(const ChannelState& channel, bool selected, bool unverified);

    QColor color() const { return to_.color; }
    double fillAlpha() const { return to_.fill; }
    double frameAlpha() const { return to_.frame; }
    double frameWidth() const { return to_.width; }
    bool unverifiedShown() const { return unverified_; }
    StatusDot* dot() const { return dot_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QColor color;
        double fill = 0.08;
        double frame = 0.3;
        double width = 1.0;
    };
    Look current() const;

    StatusDot* dot_;
    FrameAnimation* change_;
    Look from_;
    Look to_;
    bool unverified_ = false;
};

}  // namespace quorvalen

#pragma once

#include <QColor>
#include <QWidget>

#include "core/time/scheduler.h"

class QPainter;

namespace quorvalen {

class FrameAnimation;

// clamp((v - start) / (end - start), 0, 1).
double progressWithin(double v, double start, double end);

// Five breathing bars that settle into a check mark once the capture has settled.
class SettlingSignal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 24;
    static constexpr int kHeight = 18;
    static constexpr Millis kBreath{2000};
    static constexpr Millis kSettle{520};
    static constexpr double kStillBreath = 0.4;

    explicit SettlingSignal(Scheduler& scheduler, bool settled, QWidget* parent = nullptr);
    void setSettled(bool settled);
    bool isSettled() const { return settled_; }
    double breath() const;
    double settleValue() const;
    bool isBreathing() const;

    // One frame of the sign at the given breath and settle value.
    static void paint(QPainter& painter, const QSizeF& size, double breath, double settle, const QColor& accent,
                      const QColor& success);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followState();

    FrameAnimation* breath_;
    FrameAnimation* settle_;
    bool settled_;
    double paintedBreath_ = -1;
    double paintedSettle_ = -1;
};

}  // namespace quorvalen

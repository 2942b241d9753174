#pragma once

#include <QObject>
#include <optional>

#include "core/time/scheduler.h"

namespace quorvalen {

class FrameAnimation;

// A number that follows its target: the first target shows at once, later ones are reached from the
// value shown over the duration along the curve, or at once while animations are off.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    using Curve = double (*)(double);

    AnimatedValue(Scheduler& scheduler, Millis duration, Curve curve, QObject* parent = nullptr);
    void setTarget(double target);
    double value() const { return shown_; }
    std::optional<double> target() const { return target_; }

signals:
    void changed(double value);

private:
    void step();

    FrameAnimation* clock_;
    Curve curve_;
    double from_ = 0;
    double shown_ = 0;
    std::optional<double> target_;
};

}  // namespace quorvalen

#pragma once

#include <QEasingCurve>

namespace quorvalen {

// The standard curves of the stage's animations, over 0..1.
QEasingCurve cubicCurve(double x1, double y1, double x2, double y2);
// Qt sets a bezier curve up at its first value: a kept curve is settled once, so that threads only read it.
bool settle(const QEasingCurve& curve);
double ease(double t);
double easeInOut(double t);
double easeOutExpo(double t);
double easeInCubic(double t);
double easeIn(double t);

}  // namespace quorvalen

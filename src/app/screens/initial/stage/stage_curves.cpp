/*
 * Maps progress over 0..1 to eased values, through Qt bezier curves kept as function statics or
 * through plain powers. Each kept curve is settled by a second static declared after it, so that
 * evaluation is finished before a caller reads the curve.
 */
#include "screens/initial/stage/stage_curves.h"

#include <QPointF>

#include <cmath>

namespace quorvalen {

QEasingCurve cubicCurve(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

bool settle(const QEasingCurve& curve) {
    curve.valueForProgress(0.5);
    return true;
}

double ease(double t) {
    static const QEasingCurve curve = cubicCurve(0.25, 0.1, 0.25, 1.0);
    static const bool settled = settle(curve);
    Q_UNUSED(settled);
    return curve.valueForProgress(t);
}

double easeInOut(double t) {
    static const QEasingCurve curve = cubicCurve(0.42, 0, 0.58, 1.0);
    static const bool settled = settle(curve);
    Q_UNUSED(settled);
    return curve.valueForProgress(t);
}

double easeIn(double t) {
    static const QEasingCurve curve = cubicCurve(0.42, 0, 1.0, 1.0);
    static const bool settled = settle(curve);
    Q_UNUSED(settled);
    return curve.valueForProgress(t);
}

// The power alone reaches 0.999 at t = 1, so the end is pinned to exactly 1; t = 0.5 gives about
// 0.969.
double easeOutExpo(double t) { return t >= 1 ? 1 : 1 - std::pow(2, -10 * t); }

double easeInCubic(double t) { return t * t * t; }

}  // namespace quorvalen

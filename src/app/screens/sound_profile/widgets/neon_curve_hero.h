#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <array>

#include "core/time/scheduler.h"

class QPainter;

namespace quorvalen {

class FrameAnimation;

// Paints the hero's neon curve drawn up to progress (0..1) of its length, lighting a marker at each
// guide it has passed.
struct NeonCurvePainter {
    static constexpr std::array<double, 4> kGuides{0.12, 0.38, 0.66, 0.86};

    double progress = 1;
    QColor color;

    // The seven points of the curve on a canvas of the size.
    static std::array<QPointF, 7> pointsFor(const QSizeF& canvas);
    // A Catmull-Rom spline through the points, the ends repeating their end point.
    static QPainterPath smoothThrough(const std::array<QPointF, 7>& points);
    // How many markers are lit at the progress.
    static int litMarkers(double progress);
    void paint(QPainter& painter, const QSizeF& canvas) const;
};

// The intro's hero: the neon curve drawing itself over 1.4 s when it first appears, whole at once
// without animations. Draws in its theme's strong ink.
class NeonCurveHero : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kBuild{1400};

    explicit NeonCurveHero(Scheduler& scheduler, QWidget* parent = nullptr);
    // The eased progress of the curve.
    double progress() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    FrameAnimation* build_;
    bool started_ = false;
    bool startedAnimated_ = false;
};

}  // namespace quorvalen

/*
 * Draws the small line of a curve kind and lets it glide when its levels change. setLevels hands
 * each level to its own Glide, whose animation asks for a repaint on each tick, and paintEvent
 * builds the path afresh from the values reached so far. A glide can thus be redirected halfway
 * without a jump.
 */
#include "screens/ai_alignment/widgets/config_step/curve_sketch.h"

#include <QPainter>

#include "screens/ai_alignment/widgets/motion_for.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

QPainterPath curveSketchPath(const QString& kind, double bassLevel, double trebleLevel, double w, double h) {
    const double m = h / 2;
    // At h = 36 the middle is 18: a bass level of 1 puts the left end at 18 - 0.45 * 36 = 1.8, and
    // a level of 0 still lifts it to 12.6.
    const double left = kind == QLatin1String("flat") ? m : m - (0.15 + 0.3 * bassLevel) * h;
    const double right = kind == QLatin1String("ex_effect") ? m - (0.1 + 0.2 * trebleLevel) * h : m;
    QPainterPath path(QPointF(0, left));
    path.cubicTo(QPointF(0.3 * w, left), QPointF(0.3 * w, m), QPointF(0.5 * w, m));
    path.cubicTo(QPointF(0.7 * w, m), QPointF(0.7 * w, right), QPointF(w, right));
    return path;
}

// Not clamped: 4.5 dB gives 0.5, and 7 dB would give about 1.33.
double bassLevelOf(double boostDb) { return (boostDb - 3.0) / 3.0; }
double trebleLevelOf(double trebleDb) { return (trebleDb - 1.0) / 2.0; }

double CurveSketch::Glide::value() const { return from + (to - from) * animation->value(); }

void CurveSketch::Glide::moveTo(double target, bool animate) {
    if (target == to) return;
    // Read before to and the animation change, since value() depends on both; the new glide starts
    // at the point now drawn.
    from = animate ? value() : target;
    to = target;
    animation->stop();
    animation->setValue(animate ? 0.0 : 1.0);
    if (animate) animation->animateTo(1.0);
}

CurveSketch::CurveSketch(Scheduler& scheduler, QString kind, QWidget* parent)
    : QWidget(parent), kind_(std::move(kind)), bass_{new FrameAnimation(scheduler, kGlide, this)},
      treble_{new FrameAnimation(scheduler, kGlide, this)} {
    setObjectName(QStringLiteral("ai_curve_sketch_") + kind_);
    setFixedHeight(kHeight);
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the animation at its end, value() equals the target.
    bass_.animation->setValue(1.0);
    treble_.animation->setValue(1.0);
    for (FrameAnimation* glide : {bass_.animation, treble_.animation})
        connect(glide, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void CurveSketch::setLevels(double bass, double treble) {
    // The first drawing shows the levels at once.
    const bool animate = drawn_ && motionFor(this, kGlide).count() > 0;
    bass_.moveTo(bass, animate);
    treble_.moveTo(treble, animate);
    drawn_ = true;
    update();
}

void CurveSketch::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

double CurveSketch::drawnBass() const { return bass_.value(); }
double CurveSketch::drawnTreble() const { return treble_.value(); }

void CurveSketch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, kStroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curveSketchPath(kind_, bass_.value(), treble_.value(), width(), height()));
}

}  // namespace quorvalen

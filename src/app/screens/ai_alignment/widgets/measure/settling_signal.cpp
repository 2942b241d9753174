/*
 * Draws a small sign that moves between breathing bars and a check mark. Two animations drive it:
 * one loops the breath, the other runs the settle value between 0 and 1, and both ask for a
 * repaint through the same check against the last painted values. followState() is the one place
 * that turns the settled flag into running, stopped or fixed animations. The static paint()
 * depends on its arguments alone, so any moment of the change can be drawn without a widget.
 */
#include "screens/ai_alignment/widgets/measure/settling_signal.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/motion/motion_settings.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

// Cuts a phase out of a longer run: v = 0.65 within 0.45 to 0.85 gives 0.5, and values outside
// give 0 or 1. start and end must differ, because their distance is the divisor.
double progressWithin(double v, double start, double end) { return std::clamp((v - start) / (end - start), 0.0, 1.0); }

SettlingSignal::SettlingSignal(Scheduler& scheduler, bool settled, QWidget* parent)
    : QWidget(parent), breath_(new FrameAnimation(scheduler, kBreath, this)),
      settle_(new FrameAnimation(scheduler, kSettle, this)), settled_(settled) {
    setObjectName("ai_settling_signal");
    setFixedSize(kWidth, kHeight);
    setAccessibleName({});
    // Set before followState(), so a sign created as settled starts at the finished check mark and
    // does not play the change.
    settle_->setValue(settled ? 1 : 0);
    auto repaint = [this] {
        // Compares the eased value, the same one paintEvent() stores; comparing the raw one would
        // ask for needless frames.
        if (breath() != paintedBreath_ || settleValue() != paintedSettle_) update();
    };
    connect(breath_, &FrameAnimation::ticked, this, repaint);
    connect(settle_, &FrameAnimation::ticked, this, repaint);
    followState();
}

void SettlingSignal::setSettled(bool settled) {
    if (settled == settled_) return;
    settled_ = settled;
    followState();
}

double SettlingSignal::breath() const { return breath_->value(); }

double SettlingSignal::settleValue() const { return easeOutCubic(settle_->value()); }

bool SettlingSignal::isBreathing() const { return breath_->isRunning(); }

void SettlingSignal::followState() {
    // Without animations both values jump to a resting state: the bars stand at a fixed breath,
    // and settle goes straight to its end.
    if (!MotionSettings::animationsEnabled()) {
        breath_->stop();
        breath_->setValue(kStillBreath);
        settle_->stop();
        settle_->setValue(settled_ ? 1 : 0);
        update();
        return;
    }
    if (settled_) breath_->stop();
    else breath_->repeat();
    settle_->animateTo(settled_ ? 1 : 0);
    update();
}

void SettlingSignal::paint(QPainter& p, const QSizeF& size, double breath, double settle, const QColor& accent,
                           const QColor& success) {
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    // The phases overlap on purpose of the numbers: bars flatten and recolour over 0 to 0.55, fade
    // over 0.45 to 0.85, and the check draws from 0.4 to 1. At settle 0.5 the bars are still at
    // 0.875 opacity while the check has begun.
    const double a = 1 - progressWithin(settle, 0.45, 0.85);
    if (a > 0) {
        const double b = progressWithin(settle, 0, 0.55);
        const QColor color = lerpColor(accent, success, b);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 5; ++i) {
            // A raised cosine between 0 and 1, each bar 0.16 of a cycle behind its left neighbour.
            // At breath 0.5 the first bar has e = 1 and fills the height; at breath 0 it has e = 0
            // and is 5 high.
            const double e = (1 - std::cos(2 * M_PI * (breath - 0.16 * i))) / 2;
            double barHeight = (h - 5) * e + 5;
            if (barHeight != 3) barHeight = barHeight * (1 - b) + 3 * b;
            double opacity = 0.55 + 0.45 * e;
            if (opacity != 1) opacity = opacity * (1 - b) + b;
            // Five bars 3 wide with gaps of 2 take 23, which is centred in w. For w = 24 the bar
            // centres are 2, 7, 12, 17 and 22.
            const double x = 5 * i + (w - 23) / 2 + 1.5;
            p.setOpacity(opacity * a);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(x - 1.5, (h - barHeight) / 2, 3, barHeight), 1.5, 1.5);
        }
        p.setOpacity(1);
    }
    const double r = progressWithin(settle, 0.4, 1);
    if (r <= 0) return;
    const QPointF centre(w / 2, h / 2);
    const double radius = h / 2;
    QColor disc = success;
    disc.setAlphaF(24.0 / 255 * r);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(centre, radius, radius);
    // The radius is half a pen width smaller, so the outline stays inside the disc and the
    // widget's edge.
    QColor ring = success;
    ring.setAlphaF(120.0 / 255 * r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ring, 1));
    p.drawEllipse(centre, radius - 0.5, radius - 0.5);
    QPainterPath check;
    check.moveTo(centre + radius * QPointF(-0.47, 0.05));
    check.lineTo(centre + radius * QPointF(-0.14, 0.38));
    check.lineTo(centre + radius * QPointF(0.48, -0.34));
    QPen pen(success, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const double length = check.length();
    if (r < 1 && length > 0) {
        // Halved because the pen is 2 wide: a path of 20 at r = 0.5 gets a dash of 5 pen widths,
        // which is 10. The gap is longer than the path, so no second dash shows.
        pen.setDashPattern({length * r / 2, length});  // dash lengths are in pen widths
    }
    p.setPen(pen);
    p.drawPath(check);
}

void SettlingSignal::paintEvent(QPaintEvent*) {
    paintedBreath_ = breath();
    paintedSettle_ = settleValue();
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter p(this);
    paint(p, QSizeF(size()), paintedBreath_, paintedSettle_, colors.accent, colors.success);
}

}  // namespace quorvalen

/*
 * Draws a button from three animations: look_ eases the colours between states, pulse_ drives the
 * glow, and settle_ brings the pulse value back to 1.0 after it stops. setState is the entry
 * point: it captures the old look, stores the new state, then starts or stops the animations.
 * Their ticks only request repaints, and paintEvent derives what it draws from the values at that
 * moment.
 */
#include "screens/landing/widgets/transport_button.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "theme/app_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/pool_thread_painting.h"

namespace quorvalen {

namespace {

// Cubic ease whose halves meet at 0.5: 0.25 gives 0.0625 and 0.75 gives 0.9375.
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

QColor transportAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

TransportButton::TransportButton(Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent),
      // Forward and back: one period each way.
      pulse_(new FrameAnimation(scheduler, kPulsePeriod * 2, this)),
      settle_(new FrameAnimation(scheduler, kSettle, this)),
      look_(new FrameAnimation(scheduler, kLookChange, this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    settle_->setValue(1.0);
    look_->setValue(1.0);
    connect(look_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    connect(pulse_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    connect(settle_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

QSize TransportButton::sizeHint() const { return {kWidth + 2 * kMarginX, kHeight + 2 * kMarginY}; }

void TransportButton::setState(bool active, bool transitioning, bool tappable, LineIconKind icon, const QColor& color) {
    const bool lookChanges = active != active_ || tappable != isEnabled();
    if (lookChanges && findThemeData(this)) {
        // Captured before the fields change, because currentLook() reads them. A change during a
        // running ease thus starts from the blended colours rather than jumping. Until theme data
        // is found nothing is captured, and a new look appears without easing.
        from_ = currentLook();
        look_->setValue(0.0);
    }
    active_ = active;
    transitioning_ = transitioning;
    icon_ = icon;
    color_ = color;
    setEnabled(tappable);
    if (lookChanges && from_) playFromStart(*look_);
    syncPulse();
    update();
}

bool TransportButton::isPulsing() const { return pulse_->isRunning(); }

double TransportButton::pulse() const {
    if (pulse_->isRunning()) {
        const double v = pulse_->value();
        // The first half of the run rises and the second falls: v of 0.25 and 0.75 both give 0.7,
        // and 0.5 gives the peak of 1.0.
        return 0.4 + 0.6 * easeInOut(v < 0.5 ? 2 * v : 2 - 2 * v);
    }
    return settleFrom_ + (1.0 - settleFrom_) * settle_->value();
}

void TransportButton::syncPulse() {
    if (!active_ || transitioning_) {
        if (pulse_->isRunning()) {
            // Read before the stop, since pulse() switches to the settle formula once pulse_ no
            // longer runs.
            settleFrom_ = pulse();
            pulse_->stop();
            settle_->setValue(0.0);
            settle_->animateTo(1.0);
        }
        return;
    }
    // A running pulse is left alone, so repeated setState calls do not restart its phase.
    if (!pulse_->isRunning()) pulse_->repeat();
}

TransportButton::Look TransportButton::targetLook() const {
    const AppThemeData& theme = themeDataOf(this);
    const bool usable = isEnabled();
    if (active_ && usable) return {color_, color_, theme.colors.onFilled};
    if (active_) return {transportAlpha(color_, 140), transportAlpha(color_, 100), transportAlpha(theme.colors.onFilled, 180)};
    if (usable) return {Qt::transparent, theme.scheme.outline, theme.iconButtonForeground};
    return {Qt::transparent, theme.colors.dim, theme.colors.dim};
}

TransportButton::Look TransportButton::currentLook() const {
    const Look to = targetLook();
    // Before the first capture and after an ease has ended, the target applies directly.
    if (!from_ || !look_->isRunning()) return to;
    const double t = easeOutCubic(look_->value());
    return {lerpColor(from_->fill, to.fill, t), lerpColor(from_->border, to.border, t), lerpColor(from_->icon, to.icon, t)};
}

// Each antialiased ring is a call of many spans, which the raster engine would hand to its thread pool one by
// one; drawn from a thread of the pool, the button pays for one hand-off.
void TransportButton::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing);
    // Colours and pulse are worked out here, so paintButton receives finished values.
    const Look look = currentLook();
    const bool glows = active_ && isEnabled() && !transitioning_;
    const double t = glows ? pulse() : 0.0;
    paintPreferringPool(canvas, [&](QPainter& p) { paintButton(p, look, glows, t); });
}

void TransportButton::paintButton(QPainter& p, const Look& look, bool glows, double t) const {
    const QRectF box = QRectF(rect()).adjusted(kMarginX + 0.5, kMarginY + 0.5, -kMarginX - 0.5, -kMarginY - 0.5);
    const QColor& fill = look.fill;
    const QColor& border = look.border;
    const QColor& iconColor = look.icon;
    if (glows) {
        const double blur = t * 12, spread = t * 2;
        // The glow as rings fading outwards over the blur radius.
        for (int i = 4; i >= 1; --i) {
            // At t = 1 the outermost ring grows by 6.2 with alpha 12 and the innermost by 3.05
            // with alpha 48. Intersecting with the widget's rectangle keeps rings that outgrow the
            // margin visible along its edge.
            const double grow = spread + blur * i / 4.0 * 0.35;
            QColor glow = transportAlpha(color_, int(t * 120 * (5 - i) / 10.0));
            p.setPen(QPen(glow, 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow).intersected(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)),
                              6 + grow, 6 + grow);
        }
    }
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);
    const QRectF iconBox(box.center().x() - 10, box.center().y() - 10, 20, 20);
    paintLineIcon(p, icon_, iconBox, iconColor);
}

}  // namespace quorvalen

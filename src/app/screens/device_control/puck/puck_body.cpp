/*
 * Paints a circle that breathes with a glow animation supplied from outside, which must live as
 * long as this widget paints. setState() stores the flags and starts the drag enlargement; glow
 * ticks repaint through the kept backdrop, scale ticks update the whole widget. paintEvent() turns
 * glow and flags into a rounded strength and hands KeptPaint a key with the drawing for it.
 */
#include "screens/device_control/puck/puck_body.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

PuckBody::PuckBody(Scheduler& scheduler, FrameAnimation* glow, QWidget* parent)
    : QWidget(parent), glow_(glow), scale_(new FrameAnimation(scheduler, Millis(140), this)),
      ring_(new ProgressRing(scheduler, 16, this)) {
    setObjectName("puck_body");
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = kSize + 2 * kMargin;
    setFixedSize(side, side);
    ring_->setObjectName("puck_progress");
    // Centred by hand, as there is no layout: the side is 46 + 2 * 18 = 82, so the ring sits at
    // 33.
    ring_->move((side - 16) / 2, (side - 16) / 2);
    ring_->hide();
    // Only what can be seen, over the kept pixels under it.
    connect(glow_, &FrameAnimation::ticked, this,
            [this] { backdrop_.repaintFrame(shownPart_.isNull() ? rect() : shownPart_ & rect()); });
    connect(scale_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void PuckBody::setState(bool connected, bool connecting, bool dragging) {
    // Only a changed drag flag starts the animation, so connection updates during a drag do not
    // restart it.
    if (dragging != dragging_) scale_->animateTo(dragging ? 1.0 : 0.0);
    connected_ = connected;
    connecting_ = connecting;
    dragging_ = dragging;
    ring_->setVisible(connecting);
    update();
}

// Connected, the strength spans 0 to 1; otherwise it stays within 0.2 to 0.8.
double PuckBody::strength(bool connected, double glow) { return connected ? glow : 0.2 + 0.6 * glow; }

double PuckBody::glowValue() const {
    const double v = glow_->value();
    return v < 0.5 ? 2 * v : 2 - 2 * v;
}

// Rounding lets close strengths share one kept face: 0.503 * 128 = 64.4 becomes 64, so 0.5.
double PuckBody::breathStep(double strength) { return std::round(strength * kBreathSteps) / kBreathSteps; }

void PuckBody::paintEvent(QPaintEvent* event) {
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    const QColor signal = connected_ ? colors.success : colors.danger;
    const double v = breathStep(strength(connected_, glowValue()));
    const double scale = 1.0 + 0.12 * easeOutCubic(scale_->value());
    const QPointF centre = QRectF(rect()).center();
    const double radius = kSize / 2.0 * scale;

    ring_->setColor(signal);
    QPainter canvas(this);
    backdrop_.beginPaint(canvas, *event);
    // The breathing repaints the face on every frame: each step of the breath is drawn once and kept.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(int(connected_))
                            .arg(int(connecting_))
                            .arg(std::lround(v * kBreathSteps))
                            .arg(scale, 0, 'g', 17)
                            .arg(signal.rgba())
                            .arg(colors.puckBody.rgba());
    // Whatever varies in this drawing must be part of the key, or a face kept from an earlier
    // state would be shown.
    faces_.paint(canvas, *this, key, [&](QPainter& painter) {
        // Glow: a soft halo standing for the shadow's blur and spread.
        const double halo = radius + 2 * v + (12 + 16 * v) / 2;
        // At radius 23 the halo reaches 29 for v = 0 and 39 for v = 1, against half a side of 41.
        // The first stop lies on the circle's edge, so the fade starts there.
        QRadialGradient gradient(centre, halo);
        gradient.setColorAt(radius / halo, withAlphaF(signal, 0.18 + 0.42 * v));
        gradient.setColorAt(1.0, withAlphaF(signal, 0.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, halo, halo);

        // The base with the signal colour at 30 % laid over it by the amount 0.7 v.
        painter.setBrush(lerpColor(colors.puckBody, signal, 0.3 * 0.7 * v));
        painter.setPen(QPen(withAlphaF(signal, 0.55 + 0.45 * v), 1.6));
        // Half the 1.6 pen is taken off, so the stroke's outer edge lies on the radius.
        painter.drawEllipse(centre, radius - 0.8, radius - 0.8);

        // While connecting, the ring takes the icon's place.
        if (!connecting_) {
            const double icon = 20 * scale;
            paintLineIcon(painter, connected_ ? LineIconKind::bluetoothConnected : LineIconKind::bluetoothOff,
                          QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon),
                          lerpColor(signal, QColor(Qt::white), 0.35 * v));
        }
    });
}

}  // namespace quorvalen

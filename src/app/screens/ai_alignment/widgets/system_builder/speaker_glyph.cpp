/*
 * Draws loudspeakers with QPainter and shows them in a small widget that grows in and then
 * breathes. SpeakerPainter turns family, phase, activity and colours into a picture, which its
 * image() keeps in a cache shared by the glyphs. SpeakerGlyph holds the phase and the appearance
 * animation and paints the kept picture, faded and scaled, so neither fading nor breathing has to
 * redraw the shapes once a step is in the cache. While it appears it repaints itself; after that
 * an active glyph leaves the painting of a breath to its caller.
 */
#include "screens/ai_alignment/widgets/system_builder/speaker_glyph.h"

#include <QHash>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {


// Ease-out-back, its overshoot kept at 1.
double easeOutBackClamped(double t) {
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1;
    const double u = t - 1;
    // At t = 0 this is 1 - 2.70158 + 1.70158 = 0. At t = 0.5 it would be about 1.09 and is cut to
    // 1; the curve first reaches 1 near t = 0.37 and stays there.
    return std::min(1.0, 1 + c3 * u * u * u + c1 * u * u);
}

// Layers the body, a glow, the rim and three rings, then the dome on top. The breath s scales the
// dome alone; with r = 40, s = 1 and dome = 0.62 its radius is 17.36.
void horn(QPainter& painter, QPointF c, double r, double s, double dome, const QColor& tone, const QColor& rim,
          const QColor& body, bool active) {
    const QRectF outer(c.x() - 0.81 * r, c.y() - 0.96 * r, 1.62 * r, 1.92 * r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawRoundedRect(outer, 0.22 * r, 0.22 * r);
    QRadialGradient glow(c, 0.81 * r);
    glow.setColorAt(0, withAlphaF(tone, 0.55));
    glow.setColorAt(1, withAlphaF(tone, 0.1));
    painter.setBrush(glow);
    painter.drawRoundedRect(outer, 0.22 * r, 0.22 * r);
    painter.setBrush(Qt::NoBrush);
    // The lower bound on the pen width keeps the rim visible on small glyphs, where 0.06 r falls
    // below one pixel.
    painter.setPen(QPen(withAlphaF(rim, 0.55), std::max(0.06 * r, 1.0)));
    painter.drawRoundedRect(outer, 0.22 * r, 0.22 * r);
    const double ringOpacity[] = {0.38, 0.54, 0.70};
    for (int n = 1; n <= 3; ++n) {
        // Gives 0.78, 0.56 and 0.34, so the rings go inwards while their opacity rises.
        const double m = 1 - 0.22 * n;
        const QRectF ring(c.x() - 0.81 * r * m, c.y() - 0.96 * r * m, 1.62 * r * m, 1.92 * r * m);
        painter.setPen(QPen(withAlphaF(tone, ringOpacity[n - 1]), std::max(0.06 * r, 1.2)));
        painter.drawRoundedRect(ring, 0.18 * r * m, 0.18 * r * m);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(tone, active ? 0.95 : 0.75));
    const double radius = 0.7 * r * s * dome;
    painter.drawEllipse(c, radius, radius);
}

// The rim and the ring inside it stay still; the breath s moves the cone and its centre cap.
void cone(QPainter& painter, QPointF c, double r, double s, const QColor& tone, const QColor& rim, const QColor& body,
          bool active) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawEllipse(c, r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlphaF(rim, 0.55), std::max(0.06 * r, 1.0)));
    painter.drawEllipse(c, r, r);
    painter.setPen(QPen(withAlphaF(tone, 0.22), std::max(0.16 * r, 1.5)));
    painter.drawEllipse(c, 0.84 * r, 0.84 * r);
    // Has the radius of the ellipse it fills, so the tone has faded into the body colour just at
    // the edge.
    QRadialGradient coneFill(c, 0.7 * r * s);
    coneFill.setColorAt(0, withAlphaF(tone, 0.6));
    coneFill.setColorAt(1, body);
    painter.setPen(Qt::NoPen);
    painter.setBrush(coneFill);
    painter.drawEllipse(c, 0.7 * r * s, 0.7 * r * s);
    painter.setBrush(withAlphaF(tone, active ? 0.95 : 0.55));
    painter.drawEllipse(c, 0.26 * r * s, 0.26 * r * s);
}

}  // namespace

SpeakerColors SpeakerColors::of(const QuorvalenTheme& colors) {
    // Filled by position, so the order has to follow the fields: accent, strongBorder, body,
    // muted, highlight.
    return {colors.accent, colors.borderStrong, colors.background, colors.bandInactive, colors.highlight};
}

void SpeakerPainter::paint(QPainter& painter, QSizeF size) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2;
    // Swings between 0.955 and 1.045: phase 0.25 gives the largest size, 0.75 the smallest, and 0
    // and 0.5 the resting size.
    const double s = 1 + 0.045 * std::sin(2 * std::numbers::pi * phase);
    const QColor tone = active ? colors.accent : lerpColor(colors.accent, colors.muted, 0.55);
    const QColor rim = active ? colors.highlight : colors.strongBorder;
    if (active) {
        painter.setPen(Qt::NoPen);
        // The halo fades from 0.18 to nothing while it grows from r to 1.1 r.
        painter.setBrush(withAlphaF(colors.accent, (1 - phase) * 0.18));
        const double halo = (1 + 0.1 * phase) * r;
        painter.drawEllipse(c, halo, halo);
    }
    switch (family) {
        case TransducerFamily::cone: cone(painter, c, r, s, tone, rim, colors.body, active); break;
        case TransducerFamily::compressionDriver: horn(painter, c, r, s, 0.62, tone, rim, colors.body, active); break;
        case TransducerFamily::tweeter: horn(painter, c, r, s, 0.46, tone, rim, colors.body, active); break;
    }
}

QImage SpeakerPainter::image(int size, double pixelRatio) const {
    // The modulo joins the end of a breath to its start: phase 0.995 rounds to step 64 and becomes
    // step 0.
    const int step = int(std::lround(phase * kPhaseSteps)) % kPhaseSteps;
    // Holds whatever the drawing depends on. A new field that changes what paint() draws has to
    // join the key, or a picture made for another value would be returned.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6%7%8%9%10")
                            .arg(int(family))
                            .arg(active)
                            .arg(step)
                            .arg(size)
                            .arg(int(std::lround(pixelRatio * 100)))
                            .arg(colors.accent.rgba(), 0, 16)
                            .arg(colors.strongBorder.rgba(), 0, 16)
                            .arg(colors.body.rgba(), 0, 16)
                            .arg(colors.muted.rgba(), 0, 16)
                            .arg(colors.highlight.rgba(), 0, 16);
    static QHash<QString, QImage> drawn;
    if (const auto found = drawn.constFind(key); found != drawn.constEnd()) return *found;
    // A few sizes and themes at most; starting over bounds what is kept.
    if (drawn.size() > 1024) drawn.clear();
    // Rounded up so that the pixels cover the whole square: size 33 at ratio 1.25 needs 41.25 and
    // gets 42. With the ratio set on the image, paint() goes on working in logical units.
    const int pixels = int(std::ceil(size * pixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Painted at the phase of the step, not at the caller's, so the kept picture is the same
    // whichever phase asked for it first.
    SpeakerPainter stepped = *this;
    stepped.phase = double(step) / kPhaseSteps;
    stepped.paint(painter, QSizeF(size, size));
    // Ends the painting before the image is copied into the cache.
    painter.end();
    drawn.insert(key, image);
    return image;
}

// A later place appears more slowly rather than later: index 2 takes 420 + 180 = 600 ms from the
// same start.
SpeakerGlyph::SpeakerGlyph(Scheduler& scheduler, const TransducerClass& transducer, int index, double phase, bool active,
                           int size, QWidget* parent)
    : QWidget(parent),
      family_(transducer.family),
      identity_(transducer.id + QLatin1Char('-') + QString::number(index)),
      phase_(phase),
      active_(active),
      appear_(new FrameAnimation(scheduler, kAppear + kAppearPerIndex * index, this)) {
    setObjectName("ai_speaker_glyph");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGlyphSize(size);
    // The last tick still repaints, at full size, before the connection is dropped.
    connect(appear_, &FrameAnimation::ticked, this, [this] {
        update();
        if (appear_->value() >= 1.0) disconnect(appear_, nullptr, this, nullptr);
    });
    playFromStart(*appear_, motionFor(this, appear_->period()).count() > 0);
}

void SpeakerGlyph::setPhase(double phase, bool active) {
    // An inactive glyph rests at phase 0, so pulses that reach it end at the next line without a
    // repaint.
    const double shown = active ? phase : 0.0;
    if (shown == phase_ && active == active_) return;
    phase_ = shown;
    active_ = active;
    update();
}

bool SpeakerGlyph::setBreath(double phase) {
    // While the glyph appears, its opacity and scale change as well, so it goes through update();
    // false keeps the caller from also painting it as a frame.
    if (!active_ || appear_->value() < 1.0) {
        setPhase(phase, true);
        return false;
    }
    // Has to round as SpeakerPainter::image() does, or changes of picture would be missed. Phases
    // 0.500 and 0.505 both give step 32; 0.510 gives 33.
    const auto step = [](double p) { return int(std::lround(p * SpeakerPainter::kPhaseSteps)) % SpeakerPainter::kPhaseSteps; };
    const bool changed = step(phase) != step(phase_);
    // Nothing is scheduled here: on true, the caller has to paint the frame.
    phase_ = phase;
    return changed;
}

void SpeakerGlyph::setGlyphSize(int size) { setFixedSize(size, size); }

double SpeakerGlyph::appearance() const { return easeOutBackClamped(appear_->value()); }

void SpeakerGlyph::paintEvent(QPaintEvent* event) {
    const double t = appearance();
    if (t <= 0.0) return;
    QPainter painter(this);
    // Called before the opacity and the transform are set, so it meets the painter in plain widget
    // coordinates.
    backdrop_.beginPaint(painter, *event);
    painter.setOpacity(t);
    // The two translations around the scaling keep the centre in place; an appearance of 0.5 draws
    // at 0.7 of the size.
    const double scale = 0.4 + 0.6 * t;
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Asks for the picture at full widget size and lets the painter scale it, so the growth does
    // not fill the cache with sizes in between.
    const SpeakerPainter speaker{family_, active_ ? phase_ : 0.0, active_, SpeakerColors::of(QuorvalenTheme::of(this))};
    painter.drawImage(QPointF(0, 0), speaker.image(width(), devicePixelRatioF()));
}

}  // namespace quorvalen

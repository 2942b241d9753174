/*
 * Draws a curve through seven fixed points that traces itself from left to right under an
 * animation clock. The widget starts the clock when shown, repaints on its ticks, and hands the
 * eased value with the theme's highlight colour to a painter struct that keeps nothing between
 * frames. Each frame rebuilds the path and lays blurred glow layers down before the sharp strokes
 * and dots that cover them.
 */
#include "screens/sound_profile/widgets/neon_curve_hero.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/motion/motion_settings.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {

// Offsets from the middle line, positive upwards, in units of 0.36 of the canvas height: on a
// canvas 100 high, 0.55 lands at y = 50 - 19.8 = 30.2.
constexpr std::array<double, 7> kHeights{0.55, 0.6, 0.35, -0.2, -0.1, 0.15, 0.45};
// Steps of the drawn part of the curve.
constexpr int kSamples = 160;

// Rounds the size up so that a fractional canvas loses no edge pixels, and clears the image, whose
// pixels start out undefined.
QImage layerFor(const QSizeF& canvas) {
    QImage layer(QSize(int(std::ceil(canvas.width())), int(std::ceil(canvas.height()))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

}  // namespace

std::array<QPointF, 7> NeonCurvePainter::pointsFor(const QSizeF& canvas) {
    std::array<QPointF, 7> points;
    const double w = canvas.width();
    const double h = canvas.height();
    for (size_t i = 0; i < points.size(); ++i) points[i] = QPointF(double(i) * w / 6, h / 2 - 0.36 * h * kHeights[i]);
    return points;
}

QPainterPath NeonCurvePainter::smoothThrough(const std::array<QPointF, 7>& points) {
    const auto at = [&](int i) { return points[size_t(std::clamp(i, 0, 6))]; };
    QPainterPath path(points[0]);
    // Each handle lies a sixth of the chord between the neighbouring points away from its end.
    // Both segments at a joint use the same chord, so the curve passes through it without a kink.
    // Clamping in at() covers the indices -1 and 7.
    for (int i = 0; i < 6; ++i)
        path.cubicTo(at(i) + (at(i + 1) - at(i - 1)) / 6, at(i + 1) - (at(i + 2) - at(i)) / 6, at(i + 1));
    return path;
}

// At progress 0.4 the guides 0.12 and 0.38 are passed, giving 2. As kGuides ascends, the count
// also says that the first so many guides are the lit ones, which paint relies on.
int NeonCurvePainter::litMarkers(double progress) {
    return int(std::count_if(kGuides.begin(), kGuides.end(), [progress](double f) { return progress >= f; }));
}

void NeonCurvePainter::paint(QPainter& painter, const QSizeF& canvas) const {
    const double w = canvas.width();
    const double h = canvas.height();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ProfileNeon::withAlpha(color, 0.05), 1));
    painter.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
    for (double f : kGuides) painter.drawLine(QPointF(f * w, 0), QPointF(f * w, h));
    if (progress <= 0) return;

    const QPainterPath whole = smoothThrough(pointsFor(canvas));
    // pointAtPercent accepts only 0 to 1.
    const double shown = std::min(progress, 1.0);
    QPainterPath drawn(whole.pointAtPercent(0));
    // Uses the same number of steps however little is shown, so a short trace is sampled more
    // finely. The tip is pointAtPercent(progress), the same mapping the markers use, so a marker
    // lights just as the tip reaches it.
    for (int i = 1; i <= kSamples; ++i) drawn.lineTo(whole.pointAtPercent(shown * i / kSamples));

    // Spans the whole canvas rather than the drawn part, so colours stay in place while the curve
    // grows.
    QLinearGradient spectrum(0, 0, w, 0);
    const std::vector<QColor>& colors = ProfileNeon::spectrum();
    for (size_t i = 0; i < colors.size(); ++i) spectrum.setColorAt(double(i) / double(colors.size() - 1), colors[i]);

    QImage glow = layerFor(canvas);
    {
        // The inner scope ends this painter before blurImage reads the image.
        QPainter layer(&glow);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.strokePath(drawn, QPen(QBrush(spectrum), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.drawImage(QPointF(0, 0), blurImage(glow, 8));
    painter.strokePath(drawn, QPen(QBrush(spectrum), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(drawn, QPen(ProfileNeon::withAlpha(color, 0.55), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    const int lit = litMarkers(progress);
    if (lit == 0) return;
    QImage halos = layerFor(canvas);
    {
        QPainter layer(&halos);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        for (int j = 0; j < lit; ++j) {
            // Marker j takes spectrum colour j, so the spectrum needs at least as many colours as
            // there are guides.
            layer.setBrush(ProfileNeon::withAlpha(colors[size_t(j)], 0.6));
            layer.drawEllipse(whole.pointAtPercent(kGuides[size_t(j)]), 7, 7);
        }
    }
    painter.drawImage(QPointF(0, 0), blurImage(halos, 6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int j = 0; j < lit; ++j) painter.drawEllipse(whole.pointAtPercent(kGuides[size_t(j)]), 3.5, 3.5);
}

NeonCurveHero::NeonCurveHero(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), build_(new FrameAnimation(scheduler, kBuild, this)) {
    setObjectName("sound_profile_intro_hero");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    build_->setValue(0);
    connect(build_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

double NeonCurveHero::progress() const { return NeonEasing::easeInOutCubic(build_->value()); }

void NeonCurveHero::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Built once when it first appears, and afresh when the animation setting changed since.
    const bool animated = MotionSettings::animationsEnabled();
    // A show event comes again after each hide, so the flags keep the curve from replaying every
    // time.
    if (started_ && animated == startedAnimated_) return;
    started_ = true;
    startedAnimated_ = animated;
    playFromStart(*build_);
}

void NeonCurveHero::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    QPainter painter(this);
    NeonCurvePainter{progress(), QuorvalenTheme::of(this).highlight}.paint(painter, size());
}

}  // namespace quorvalen

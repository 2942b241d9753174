/*
 * Shows a level by uncovering a lit copy of an image over a dimmed one. setInputs() gives the
 * target level and the hot and weak flags; one animation eases the drawn level towards the target,
 * another runs the flicker. The image is looked up when the widget is shown or its palette or
 * parent changes, then filtered once into its variants and scaled again only when the pixel size
 * changes. Frames are requested only when a drawn value differs from the last painted one.
 */
#include "screens/ai_alignment/widgets/neon_logo.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "rta_app.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_theme.h"
#include "theme/brand_images.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

// Rows red, green, blue as luminance weights; the alpha row scales the alpha.
struct LumaFilter {
    double red, green, blue, alpha;
};

constexpr LumaFilter kUnlit{0.35, 0.35, 0.35, 0.6};
constexpr LumaFilter kUnlitHot{0.6, 0.06, 0.05, 0.8};
constexpr LumaFilter kLitHot{1.3, 0.15, 0.12, 1.0};

QImage filtered(const QImage& art, const LumaFilter& filter) {
    // Not premultiplied, so colour and alpha can be scaled independently. Writing through
    // scanLine() detaches the copy and leaves the source image as it was.
    QImage out = art.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const double luma = 0.2126 * qRed(px) + 0.7152 * qGreen(px) + 0.0722 * qBlue(px);
            // Clamping matters for weights above 1: a white pixel under kLitHot has red 1.3 * 255
            // = 331.5, held at 255, with green 38 and blue 31.
            auto channel = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
            line[x] = qRgba(channel(filter.red * luma), channel(filter.green * luma), channel(filter.blue * luma),
                            channel(filter.alpha * qAlpha(px)));
        }
    }
    return out;
}

void drawArt(QPainter& p, const QRectF& target, const QImage& image, double opacity) {
    p.setOpacity(std::clamp(opacity, 0.0, 1.0));
    p.drawImage(target, image);
}

}  // namespace

NeonArt NeonArt::from(const QImage& art) {
    return {art, filtered(art, kUnlit), filtered(art, kUnlitHot), filtered(art, kLitHot)};
}

NeonArt NeonArt::scaledTo(const QSize& size) const {
    auto scale = [&](const QImage& image) {
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    return {scale(art), scale(unlit), scale(unlitHot), scale(litHot)};
}

double fractionOf(double dbfs) {
    // std::clamp would pass a NaN through, so it is caught first. In range, -15 dBFS gives 45 / 60
    // = 0.75.
    if (std::isnan(dbfs)) return 0.0;
    return std::clamp((dbfs + 60.0) / 60.0, 0.0, 1.0);
}

double flickerAt(double t) {
    static constexpr std::array<std::pair<double, double>, 4> kDim{
        {{0.08, 0.11}, {0.42, 0.44}, {0.47, 0.51}, {0.83, 0.85}}};
    // Spans are half open: 0.08 is dim, 0.11 is full again.
    for (const auto& [from, to] : kDim)
        if (t >= from && t < to) return 0.35;
    return 1.0;
}

NeonLogo::NeonLogo(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      level_(new FrameAnimation(scheduler, kLevelMotion, this)),
      flicker_(new FrameAnimation(scheduler, kFlickerPeriod, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A finished animation from the start, so shownLevel() equals the target until a new level
    // arrives.
    level_->setValue(1.0);
    connect(level_, &FrameAnimation::ticked, this, &NeonLogo::repaintIfChanged);
    connect(flicker_, &FrameAnimation::ticked, this, &NeonLogo::repaintIfChanged);
}

void NeonLogo::setInputs(double level, bool hot, bool weak) {
    // A NaN must go before the comparison below: it is unequal to everything, itself included, and
    // would restart the motion on each call.
    level = std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0);
    if (level != target_) {
        // Must run before target_ changes, since shownLevel() reads it. Halfway from 0.2 to 0.8
        // the drawn level is 0.5, and a new target of 1 continues from there without a jump.
        from_ = shownLevel();
        target_ = level;
        playFromStart(*level_, motionFor(this, kLevelMotion).count() > 0);
    }
    hot_ = hot;
    weak_ = weak;
    driveFlicker();
    repaintIfChanged();
}

double NeonLogo::shownLevel() const { return from_ + (target_ - from_) * level_->value(); }

bool NeonLogo::isFlickering() const { return flicker_->isRunning(); }

// Full brightness whenever the flicker is stopped, so the sign cannot stay stuck in a dim span.
double NeonLogo::flickerFactor() const { return flicker_->isRunning() ? flickerAt(flicker_->value()) : 1.0; }

void NeonLogo::driveFlicker() {
    // Depends on the art too, which is why adoptArt() calls this again once an image is there.
    if (weak_ && hasArt() && MotionSettings::animationsEnabled()) {
        flicker_->repeat();
    } else if (flicker_->isRunning()) {
        flicker_->stop();
        flicker_->setValue(0.0);
    }
}

void NeonLogo::repaintIfChanged() {
    if (shownLevel() == paintedLevel_ && hot_ == paintedHot_ && flickerFactor() == paintedFlicker_) return;
    update();
}

void NeonLogo::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) resolveArt();
}

void NeonLogo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    resolveArt();
}

void NeonLogo::resolveArt() {
    // Without theme data there is no brand to ask; a later parent, palette or show event tries
    // again.
    if (!findThemeData(this)) return;
    const QString key = BrandImages::of(this).wordmark;
    if (key == artKey_) return;
    const QImage image = BrandImages::load(this, key);
    if (image.isNull()) return;  // asked again on the next theme or show
    // Stored only after a successful load, since a stored key ends the lookup early and would
    // block the retry.
    artKey_ = key;
    adoptArt(image);
}

void NeonLogo::adoptArt(const QImage& art) {
    art_ = NeonArt::from(art);
    // A new image may be needed at an unchanged widget size, so the scaled set is dropped to make
    // paintEvent() rebuild it.
    sized_ = {};
    // Outside the 0 to 1 range of drawn levels, so the next comparison sees a change.
    paintedLevel_ = -1.0;
    driveFlicker();
    update();
}

void NeonLogo::paintEvent(QPaintEvent*) {
    if (art_.isNull()) return;  // the box keeps its room until the art arrives
    paintedLevel_ = shownLevel();
    paintedHot_ = hot_;
    paintedFlicker_ = flickerFactor();
    // Device pixels, not widget units: 300 x 66 at a ratio of 2 needs images of 600 x 132 to stay
    // sharp.
    const QSize pixels = size() * devicePixelRatioF();
    if (sized_.art.size() != pixels) {
        sized_ = art_.scaledTo(pixels);
        for (QImage* image : {&sized_.art, &sized_.unlit, &sized_.unlitHot, &sized_.litHot})
            image->setDevicePixelRatio(devicePixelRatioF());
    }
    QPainter p(this);
    paintFrame(p, QRectF(rect()), sized_, paintedLevel_, paintedHot_, paintedFlicker_);
}

void NeonLogo::paintFrame(QPainter& p, const QRectF& target, const NeonArt& art, double level, bool hot,
                          double flicker) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawArt(p, target, hot ? art.unlitHot : art.unlit, 1.0);
    if (level <= 0) return;
    p.save();
    // Clips instead of scaling, so the lit letters lie exactly over the dim ones. At level 0.25 a
    // target 300 wide shows its left 75 lit.
    p.setClipRect(QRectF(target.left(), target.top(), target.width() * level, target.height()));
    const QImage& lit = hot ? art.litHot : art.art;
    drawArt(p, target, lit, flicker);
    // The same image is added on top as a glow that grows with the square of the level: at 0.5 its
    // opacity is 0.55 * 0.25 = 0.1375, at 1 it is 0.55, both times the flicker factor.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    drawArt(p, target, lit, 0.55 * level * level * flicker);
    p.restore();
}

}  // namespace quorvalen

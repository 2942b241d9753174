/*
 * Paints a loudspeaker from concentric discs and circles, and animates it with one clock value,
 * the kick, that runs from 0 to 1 and stays at 1 at rest. The widget stacks a paint layer and a
 * text label in one grid cell inside a face that is wrapped in a dark theme. Each clock tick
 * repaints the layer, which asks the widget for a fresh painter struct and draws with it. Changes
 * of size or playing state also restyle the label, whose font, ink and glow depend on them.
 */
#include "screens/sound_profile/widgets/neon_speaker.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/always_dark_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {

// Room the rings need around the speaker: they reach 1.44 × its radius.
constexpr double kRingReach = 1.44;

// Clears the brush because fillDisc leaves its own on the shared painter, which would fill the
// circle.
void strokeCircle(QPainter& painter, QPointF centre, double radius, double width, const QColor& color) {
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

// A circle outline blurred with sigma, drawn through a layer as large as the canvas.
void glowCircle(QPainter& painter, const QSizeF& canvas, QPointF centre, double radius, double width,
                const QColor& color, double sigma) {
    QImage layer(QSize(int(std::ceil(canvas.width())), int(std::ceil(canvas.height()))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // Has to be gone before the blur reads the layer, hence the inner scope.
        QPainter shape(&layer);
        shape.setRenderHint(QPainter::Antialiasing);
        strokeCircle(shape, centre, radius, width, color);
    }
    painter.drawImage(QPointF(0, 0), blurImage(layer, sigma));
}

QColor blend(const QColor& a, const QColor& b, double t) { return ProfileNeon::along({a, b}, t); }

// Without a pen the disc ends exactly at the radius instead of half a pen width beyond it.
void fillDisc(QPainter& painter, QPointF centre, double radius, const QBrush& brush) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(centre, radius, radius);
}

// The painter's layer: repaints on every tick of the kick and nothing around it.
class SpeakerLayer : public QWidget {
public:
    explicit SpeakerLayer(const NeonSpeaker* speaker) : speaker_(speaker) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        speaker_->painter().paint(painter, size());
    }

private:
    // Not owned: the speaker passes itself in and hosts this layer within its face.
    const NeonSpeaker* speaker_;
};

}  // namespace

// Three full sine periods under an amplitude that falls linearly to zero. At kick 1/12 the sine is
// 1, so the swing is 11/12 × 0.045, about 0.041, and the cone is drawn some 4% larger; negative
// values shrink it.
double NeonSpeakerPainter::coneMotion(double kick) {
    if (kick >= 1) return 0;
    return std::sin(2 * std::numbers::pi * 3 * kick) * (1 - kick) * 0.045;
}

// Ring i starts at 0.18 × i and lives for 0.64, so the last one, from 0.36 to 1, ends with the
// kick. At kick 0.5 the three phases are about 0.78, 0.5 and 0.22.
std::optional<double> NeonSpeakerPainter::ringPhase(int ring, double kick) {
    const double f = (kick - 0.18 * ring) / 0.64;
    if (f <= 0 || f >= 1) return std::nullopt;
    return f;
}

void NeonSpeakerPainter::paintRings(QPainter& painter, const QSizeF& canvas, QPointF centre, double radius) const {
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> f = ringPhase(i, kick);
        if (!f) continue;
        // Growth ends at 1.44 × the radius, the same figure as kRingReach, which sizes the
        // widget's box. Raising one without the other would let the rings be cut off at the edge.
        const double grown = radius * (1 + 0.44 * NeonEasing::easeOut(*f));
        // Opacity falls linearly while the growth is eased: halfway through, the glow is at 0.275
        // and the outline at 0.45. The glow goes first so that the sharp outline lies over it.
        glowCircle(painter, canvas, centre, grown, 4, ProfileNeon::withAlpha(color, 0.55 * (1 - *f)), 4);
        strokeCircle(painter, centre, grown, 1.5, ProfileNeon::withAlpha(color, 0.9 * (1 - *f)));
    }
}

// Works from back to front, each disc covering the middle of what was drawn before: rings, basket,
// rim, surround, cone, cap. All measures are fractions of the radius, so the picture scales with
// the size, apart from a few fixed line widths.
void NeonSpeakerPainter::paint(QPainter& painter, const QSizeF& canvas) const {
    const QPointF c(canvas.width() / 2, canvas.height() / 2);
    const double r = size / 2;
    // Scales the rim's opacity and the tint of the cone and the cap, so an idle speaker keeps a
    // faint trace of its colour.
    const double lit = isPlaying ? 1 : 0.35;
    if (kick < 1) paintRings(painter, canvas, c, r);

    QRadialGradient basket(c, r);
    basket.setColorAt(0, QColor::fromRgba(0xFF2E2E36));
    basket.setColorAt(1, QColor::fromRgba(0xFF0D0D11));
    fillDisc(painter, c, r, basket);
    if (isPlaying) glowCircle(painter, canvas, c, 0.96 * r, 0.1 * r, ProfileNeon::withAlpha(color, 0.7), 0.12 * r);
    // The lower limit takes over below a radius of about 43; at radius 52 the rim is 1.82 wide.
    strokeCircle(painter, c, 0.96 * r, std::max(0.035 * r, 1.5), ProfileNeon::withAlpha(color, lit));
    // Covers 0.79 to 0.89 of the radius, just outside the resting cone at 0.78. An outward swing
    // overlaps it, which works because the cone is drawn later.
    strokeCircle(painter, c, 0.84 * r, 0.1 * r, QColor::fromRgba(0xFF1B1B21));

    const double g = coneMotion(kick);
    const double h = 0.78 * r * (1 + g);
    QRadialGradient cone(c, h);
    cone.setColorAt(0, QColor::fromRgba(0xFF3C3C47));
    cone.setColorAt(0.7, QColor::fromRgba(0xFF17171C));
    cone.setColorAt(1, blend(QColor::fromRgba(0xFF101014), color, 0.12 * lit));
    fillDisc(painter, c, h, cone);
    for (double ring : {0.5, 0.66}) strokeCircle(painter, c, ring * h, 1, ProfileNeon::withAlpha(ringInk, 0.05));

    // Shares the cone's swing so that both move as one piece. For size 104 at rest, the cone's
    // radius is 40.56 and the cap's 16.64.
    const double k = 0.32 * r * (1 + g);
    // Moving the gradient's centre up and to the left makes the cap look domed and lit from that
    // side.
    const QPointF capLight = c + QPointF(-0.3 * k, -0.3 * k);
    QRadialGradient cap(capLight, k);
    cap.setColorAt(0, blend(QColor::fromRgba(0xFF3A3A44), color, 0.55 * lit));
    cap.setColorAt(1, QColor::fromRgba(0xFF121216));
    fillDisc(painter, c, k, cap);
}

NeonSpeaker::NeonSpeaker(Scheduler& scheduler, const QColor& color, const QString& label, QWidget* parent)
    : QWidget(parent), color_(color), kick_(new FrameAnimation(scheduler, kKick, this)), face_(new QWidget),
      label_(new QLabel(label)) {
    // Starts at rest, so a new speaker shows no rings.
    kick_->setValue(1);
    auto* layer = new SpeakerLayer(this);
    connect(kick_, &FrameAnimation::ticked, layer, qOverload<>(&QWidget::update));
    auto* stack = new QGridLayout(face_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(layer, 0, 0);
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shares the layer's cell and is added after it, so the text lies on top.
    stack->addWidget(label_, 0, 0, Qt::AlignCenter);
    auto* glow = new QGraphicsDropShadowEffect(label_);
    glow->setOffset(0, 0);
    glow->setColor(color_);
    label_->setGraphicsEffect(glow);
    // Theme lookups start from face_ and not from this widget, so that they find the dark theme
    // wrapped around it here.
    auto* dark = new AlwaysDarkTheme(face_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dark);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Has to follow the setup of the label's effect, because setSize calls restyleLabel, which
    // uses that effect.
    setSize(size_);
    restyleLabel();
}

void NeonSpeaker::setSize(double size) {
    size_ = size;
    // Rounded up to whole pixels: size 104 needs 149.76 and gets a box of 150.
    const int box = int(std::ceil(kRingReach * size));
    setFixedSize(box, box);
    restyleLabel();
    update();
}

void NeonSpeaker::setPlaying(bool playing) {
    if (playing == playing_) {
        // A repeated flag leaves a running kick alone, unless animations have been turned off
        // meanwhile; then it is brought to rest.
        if (!MotionSettings::animationsEnabled()) kick_->setValue(1);
        return;
    }
    playing_ = playing;
    if (playing && MotionSettings::animationsEnabled()) {
        // Rewinds first, so that each start plays the whole kick.
        kick_->setValue(0);
        kick_->animateTo(1);
    } else {
        kick_->setValue(1);
    }
    restyleLabel();
}

void NeonSpeaker::restAt(bool playing) {
    playing_ = playing;
    kick_->setValue(1);
    restyleLabel();
}

double NeonSpeaker::kick() const { return kick_->value(); }

// Returns a snapshot of the current state; the layer takes a new one at every paint, so it has
// nothing to keep in step.
NeonSpeakerPainter NeonSpeaker::painter() const {
    // The dark theme's strong ink: white.
    return {color_, playing_, size_, QuorvalenTheme::of(face_).highlight, kick_->value()};
}

void NeonSpeaker::restyleLabel() {
    const QColor ink = ProfileNeon::withAlpha(QuorvalenTheme::of(face_).highlight, playing_ ? 1.0 : 0.8);
    QFont font = label_->font();
    // Size 104 gives 20.8, rounded to 21 pixels. The lower limit of 1 is there because a pixel
    // size must be above zero.
    font.setPixelSize(std::max(1, int(std::lround(0.2 * size_))));
    font.setWeight(QFont::ExtraBold);
    label_->setFont(font);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, ink);
    label_->setPalette(palette);
    // The cast relies on the constructor having installed exactly this kind of effect; replacing
    // it there means changing this line too.
    static_cast<QGraphicsDropShadowEffect*>(label_->graphicsEffect())->setBlurRadius(0.1 * size_);
}

}  // namespace quorvalen

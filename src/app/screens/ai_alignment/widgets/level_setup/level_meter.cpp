/*
 * Draws a level meter: a logo lit by the measured level, with an outline laid over the span of the
 * target window. LevelMeter::setInputs turns the level into a share of the scale, passes it to the
 * logo and tells the frame whether the level is inside. The frame then animates a glow between 0
 * and 1, from which its stroke, line opacity and halo follow.
 */
#include "screens/ai_alignment/widgets/level_setup/level_meter.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/neon_logo.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {
constexpr double kRadius = 6.0;
constexpr double kArtWidth = 540.0;
constexpr double kArtHeight = 119.0;
}  // namespace

WindowFrame::WindowFrame(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), change_(new FrameAnimation(scheduler, kChange, this)), halo_(new QGraphicsDropShadowEffect(this)) {
    // The frame lies over the logo, so it lets mouse events through.
    setObjectName("ai_level_window");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    halo_->setOffset(0, 0);
    halo_->setBlurRadius(12);
    setGraphicsEffect(halo_);
    connect(change_, &FrameAnimation::ticked, this, &WindowFrame::follow);
    follow();
}

void WindowFrame::setInWindow(bool inWindow) {
    if (inWindow == inWindow_) return;
    inWindow_ = inWindow;
    // When motionFor gives no duration the value jumps instead of moving. The follow() after it
    // updates halo and outline at once, without waiting for a tick.
    moveOrJumpTo(*change_, inWindow ? 1 : 0, motionFor(this, kChange).count() > 0);
    follow();
}

double WindowFrame::glow() const { return change_->value(); }

double WindowFrame::strokeWidth() const { return 1.5 + glow(); }

void WindowFrame::follow() {
    QColor halo = QuorvalenTheme::of(this).success;
    // The halo's alpha runs from 0 to 70, so half a glow gives 35; at zero glow the effect is
    // switched off altogether.
    halo.setAlpha(int(std::lround(70 * glow())));
    halo_->setColor(halo);
    halo_->setEnabled(glow() > 0);
    update();
}

void WindowFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor line = QuorvalenTheme::of(this).success;
    line.setAlpha(int(std::lround(110 + (255 - 110) * glow())));
    const double stroke = strokeWidth();
    p.setPen(QPen(line, stroke));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half the stroke is taken off each side to keep the outline
    // inside the widget.
    const double inset = stroke / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
}

LevelMeter::LevelMeter(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), logo_(new NeonLogo(scheduler, this)), frame_(new WindowFrame(scheduler, this)) {
    logo_->setObjectName("ai_level_logo");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int LevelMeter::meterWidth(int available, bool landscape) {
    double width = std::min(available, kMaxWidth);
    // In landscape the height limit sets the width: 48 * 540 / 119 is about 217.8, cut to 217.
    // Portrait allows the full 360.
    if (landscape) width = std::min(width, kMaxLandscapeLogoHeight * kArtWidth / kArtHeight);
    return std::max(0, int(width));
}

bool LevelMeter::landscape() const {
    const QWidget* top = window();
    return top && top->width() > top->height();
}

QSize LevelMeter::sizeHint() const {
    const int width = meterWidth(kMaxWidth, landscape());
    return {width, heightForWidth(width)};
}

int LevelMeter::heightForWidth(int width) const {
    return int(std::lround(meterWidth(width, landscape()) * kArtHeight / kArtWidth));
}

void LevelMeter::setInputs(const LevelSetupWindow& window, std::optional<double> level, bool clipped, bool inWindow) {
    window_ = window;
    const double share = level ? fractionOf(*level) : 0.0;
    // Clipping makes the meter hot even below the top edge, but without a level it is neither hot
    // nor weak.
    hot_ = level && (*level > window.topDbfs || clipped);
    weak_ = level && share > 0 && *level < window.floorDbfs;
    logo_->setInputs(share, hot_, weak_);
    frame_->setInWindow(inWindow);
    place();
}

void LevelMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The height follows from the width, so the resize this may trigger arrives at the same height
    // again.
    setFixedHeight(heightForWidth(width()));
    place();
}

void LevelMeter::place() {
    const int width = meterWidth(this->width(), landscape());
    const int height = int(std::lround(width * kArtHeight / kArtWidth));
    const int left = (this->width() - width) / 2;
    logo_->setGeometry(left, 0, width, height);
    // Both edges are rounded from the logo's width and then shifted by its left margin. With a 360
    // px logo, fractions of 0.5 and 0.75 would put the frame from 180 to 270, 90 px wide.
    const int from = int(std::lround(width * fractionOf(window_.floorDbfs)));
    const int to = int(std::lround(width * fractionOf(window_.topDbfs)));
    frame_->setGeometry(left + from, 0, std::max(0, to - from), height);
    frame_->raise();
}

}  // namespace quorvalen

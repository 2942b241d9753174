/*
 * Draws the chip that names a channel, and the dot inside it that pulses while the channel is
 * muted. ChannelBadge::set() turns the channel's state into a target look, hands the dot its
 * colour and starts a timed blend; ticks then repaint the chip, and paintEvent() draws whatever
 * current() has reached. The dot has an animation of its own, so its pulse does not depend on the
 * chip's blend.
 */
#include "screens/device_control/widgets/channel_badge.h"

#include <QPainter>

#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"
#include "widgets/line_icon.h"

namespace quorvalen {

StatusDot::StatusDot(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setObjectName("status_dot");
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusDot::set(bool muted, const QColor& color) {
    if (muted && !pulse_) {
        // Made at first use; runs for as long as the dot exists.
        pulse_ = new FrameAnimation(scheduler_, kPulseCycle, this);
        connect(pulse_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
        pulse_->repeat();
    }
    if (muted == muted_ && color == color_) return;
    muted_ = muted;
    color_ = color;
    update();
}

// Folds the running value into a triangle: 0.25 gives 0.5, 0.5 gives the peak of 1 and 0.75 gives
// 0.5 again. Both ends of the cycle are 0, so the repeat shows no jump.
double StatusDot::pulse() const {
    if (!muted_ || !pulse_) return 1.0;
    const double v = pulse_->value();
    return v < 0.5 ? 2 * v : 2 - 2 * v;
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (muted_) {
        const double p = pulse();
        // With twice the pixels and a ratio of 2, drawing still uses widget units while the blur
        // works on 40 by 40 pixels, which is why its sigma is doubled too.
        QImage glow(size() * 2, QImage::Format_ARGB32_Premultiplied);
        glow.setDevicePixelRatio(2);
        glow.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is read for blurring.
            QPainter g(&glow);
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(Qt::NoPen);
            g.setBrush(withAlphaF(color_, 0.5 * p));
            g.drawEllipse(centre, 4, 4);
        }
        QImage blurred = blurImage(glow, sigmaForBlurRadius(6) * 2);
        blurred.setDevicePixelRatio(2);
        painter.drawImage(QPointF(0, 0), blurred);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(color_, opacity()));
    painter.drawEllipse(centre, 4, 4);
}

ChannelBadge::ChannelBadge(Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent), dot_(new StatusDot(scheduler, this)), change_(new FrameAnimation(scheduler, kChange, this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    change_->setValue(1);
    connect(change_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

ChannelBadge::Look ChannelBadge::current() const {
    const double t = change_->value();
    if (!from_.color.isValid()) return to_;
    return {lerpColor(from_.color, to_.color, t), from_.fill + (to_.fill - from_.fill) * t,
            from_.frame + (to_.frame - from_.frame) * t, from_.width + (to_.width - from_.width) * t};
}

void ChannelBadge::set(const ChannelState& channel, bool selected, bool unverified) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    Look next;
    // Muted wins over selected for the colour, but fill, frame and width still follow the
    // selection, so a selected muted channel keeps its stronger outline.
    next.color = channel.muted ? colors.danger : selected ? colors.accent : colors.textSecondary;
    next.fill = selected ? 0.16 : 0.08;
    next.frame = selected ? 0.7 : 0.3;
    next.width = selected ? 1.4 : 1.0;
    setText(channel.label());
    unverified_ = unverified;
    dot_->set(channel.muted, next.color);
    // The frame alpha needs no test of its own, since it changes only with the selection, as the
    // fill does.
    const bool changed = next.color != to_.color || next.fill != to_.fill || next.width != to_.width;
    if (changed) {
        const bool first = !to_.color.isValid();
        // A change during a blend starts from the look on screen: a fill half way from 0.08 to
        // 0.16 goes on from 0.12. current() reads to_, so this must come before to_ is replaced.
        from_ = first ? next : current();
        to_ = next;
        playFromStart(*change_, !first);
    }
    updateGeometry();
    update();
}

QSize ChannelBadge::sizeHint() const {
    const QFont font = AppTypography::chipNormal(QColor()).font(this->font());
    // These widths must match the positions in paintEvent(). A label 40 wide asks for 84, or 104
    // with the mark's gap of 4 and icon of 16.
    return {10 + 20 + 2 + QFontMetrics(font).horizontalAdvance(text()) + (unverified_ ? 20 : 0) + 12, 32};
}

void ChannelBadge::paintEvent(QPaintEvent*) {
    const Look look = current();
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so half its width is kept free to stop the widget's edge
    // from cutting the outline.
    const double inset = look.width / 2;
    const QRectF chip = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(withAlphaF(look.color, look.frame), look.width));
    painter.setBrush(withAlphaF(look.color, look.fill));
    painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    dot_->move(10, (height() - dot_->height()) / 2);
    const QFont font = AppTypography::chipNormal(look.color).font(this->font());
    painter.setFont(font);
    painter.setPen(look.color);
    const int textLeft = 10 + dot_->width() + 2;
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    painter.drawText(QRectF(textLeft, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (unverified_)
        paintLineIcon(painter, LineIconKind::errorOutline, QRectF(textLeft + textWidth + 4, (height() - 16) / 2.0, 16, 16),
                      colors.warning);
}

}  // namespace quorvalen

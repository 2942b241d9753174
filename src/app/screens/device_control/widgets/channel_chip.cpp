/*
 * Draws a pill button whose colours blend from the look on screen to the one given to setLook(),
 * with the animation's ticks driving the repaints.
 */
#include "screens/device_control/widgets/channel_chip.h"

#include <QPainter>

#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

QFont chipFont(QFont font) {
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

}  // namespace

ChannelChip::ChannelChip(const QString& text, Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent), transition_(new FrameAnimation(scheduler, kTransition, this)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    transition_->setValue(1);
    connect(transition_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void ChannelChip::setLook(const Look& look) {
    if (hasLook_ && look == target_) return;
    // Read before target_ changes, because shownLook() blends towards it; a look that arrives in
    // mid-change then goes on from the colours on screen without a jump.
    from_ = hasLook_ ? shownLook() : look;
    target_ = look;
    playFromStart(*transition_, hasLook_);
    hasLook_ = true;
    update();
}

ChannelChip::Look ChannelChip::shownLook() const {
    const double t = transition_->value();
    return {lerpColor(from_.ink, target_.ink, t), lerpColor(from_.fill, target_.fill, t),
            lerpColor(from_.border, target_.border, t)};
}

QSize ChannelChip::sizeHint() const {
    const QFontMetrics metrics(chipFont(font()));
    // The label gets 12 on each side, but short labels share a minimum width: text 30 wide gives
    // 58, text 40 wide gives 64.
    return {std::max(58, metrics.horizontalAdvance(text()) + 24), 34};
}

void ChannelChip::paintEvent(QPaintEvent*) {
    const Look look = shownLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(look.fill);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    if (hasFocus()) {
        painter.setPen(QPen(look.ink, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks by the same 3 as the inset, so the focus line stays parallel to the
        // pill's round ends.
        painter.drawRoundedRect(pill.adjusted(3, 3, -3, -3), pill.height() / 2 - 3, pill.height() / 2 - 3);
    }
    painter.setFont(chipFont(font()));
    painter.setPen(look.ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace quorvalen

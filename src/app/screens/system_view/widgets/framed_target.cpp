/*
 * A square, framed button around an optional sign widget, with tap, long press and keyboard use. A
 * press starts the ink animation and, if a handler is set, the long-press timer; the release
 * cancels the timer, fades the ink and taps unless the long press has already fired. pressed_ and
 * longPressed_ link these steps, and paintEvent draws the ink from pressed_ and the animation's
 * value.
 */
#include "screens/system_view/widgets/framed_target.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

FramedTarget::FramedTarget(Scheduler& scheduler, QString tooltip, std::function<void()> onTap,
                           std::function<void()> onLongPress, QWidget* sign, double side, bool faded, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      onTap_(std::move(onTap)),
      onLongPress_(std::move(onLongPress)),
      sign_(sign),
      side_(side),
      faded_(faded),
      ink_(new FrameAnimation(scheduler, kInk, this)),
      opacity_(new QGraphicsOpacityEffect(this)) {
    const int size = int(std::lround(side));
    setFixedSize(size, size);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setGraphicsEffect(opacity_);
    if (sign_) {
        sign_->setParent(this);
        // The sign covers part of the target, so presses on it have to reach the target itself.
        sign_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setTooltipText(tooltip);
    connect(ink_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    applyOpacity();
}

void FramedTarget::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    // The effect keeps its last opacity until applyOpacity runs, so a changed handler or faded
    // flag has to be applied at once.
    applyOpacity();
}

void FramedTarget::setOnLongPress(std::function<void()> onLongPress) { onLongPress_ = std::move(onLongPress); }

void FramedTarget::setFaded(bool faded) {
    faded_ = faded;
    applyOpacity();
}

void FramedTarget::setTooltipText(const QString& tooltip) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void FramedTarget::applyOpacity() { opacity_->setOpacity(isDimmed() ? 0.4 : 1.0); }

QSize FramedTarget::sizeHint() const { return size(); }

void FramedTarget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!sign_) return;
    // A sign without a valid size hint keeps the size it already has.
    const QSize hint = sign_->sizeHint().isValid() ? sign_->sizeHint() : sign_->size();
    sign_->resize(hint);
    sign_->move((width() - hint.width()) / 2, (height() - hint.height()) / 2);
}

void FramedTarget::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width of 1.5, so the outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, side_ / 4, side_ / 4);
    if (pressed_ || ink_->isRunning()) {
        painter.save();
        painter.setClipPath(shape);
        QColor ink = colors.textPrimary;
        // While pressed the ink has its full 0.14 and grows from a fifth of the diagonal to all of
        // it. After the release it keeps the full radius and fades, to 0.07 at half the animation.
        // The diagonal as radius covers the box wherever the press landed.
        ink.setAlphaF(0.14 * (pressed_ ? 1.0 : 1.0 - ink_->value()));
        const double radius = std::hypot(width(), height()) * (pressed_ ? std::max(0.2, ink_->value()) : 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(inkAt_, radius, radius);
        painter.restore();
    }
    painter.setPen(QPen(colors.frameOutline, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void FramedTarget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    longPressed_ = false;
    inkAt_ = event->position();
    // Set back to 0 first, so a quick second press starts its ink from the beginning.
    ink_->setValue(0);
    ink_->animateTo(1);
    longPressTimer_.cancel();
    if (onLongPress_) {
        QPointer<FramedTarget> self(this);
        longPressTimer_ = scheduler_.singleShot(kLongPress, [self] {
            // The target may be gone or already released when the timer fires.
            if (!self || !self->pressed_) return;
            self->longPressed_ = true;
            if (self->onLongPress_) self->onLongPress_();
        });
    }
    update();
}

void FramedTarget::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a press of its own goes to the base class and cannot tap.
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    longPressTimer_.cancel();
    ink_->setValue(0);
    ink_->animateTo(1);
    update();
    // Moving off the target before the release cancels the tap. The handler comes last, after the
    // press state has been cleared.
    if (!longPressed_ && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void FramedTarget::keyPressEvent(QKeyEvent* event) {
    // Without a tap handler these keys pass on to the base class like any other.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onTap_) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quorvalen

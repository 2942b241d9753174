/*
 * Fades and slides a widget into place by redrawing its picture through a graphics effect. slideIn
 * starts a frame animation, whose ticks feed eased progress to the effect, and removes both at the
 * end.
 */
#include "widgets/slide_in_effect.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "widgets/frame_animation.h"

namespace quorvalen {

void SlideInEffect::setProgress(double t) {
    progress_ = t;
    update();
}

void SlideInEffect::draw(QPainter* painter) {
    if (progress_ >= 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
    painter->save();
    painter->setOpacity(progress_);
    // The shift shrinks as progress grows: with a slide of 12 pixels plus 0.1 of a 200-pixel
    // height, the distance is 32, so at progress 0.25 the picture lies 24 pixels low.
    painter->drawPixmap(offset + QPointF(0, slide_.of(sourceBoundingRect().height()) * (1 - progress_)), picture);
    painter->restore();
}

void slideIn(QWidget* widget, Scheduler& scheduler, Millis duration, SlideDistance slide, bool animate) {
    auto* animation = new FrameAnimation(scheduler, duration, widget);
    playFromStart(*animation, animate);
    // An animation already at its end needs no effect, so the widget is left untouched.
    if (animation->value() >= 1) {
        animation->deleteLater();
        return;
    }
    auto* effect = new SlideInEffect(slide, widget);
    // Progress starts as 1 in a new effect, so it is set to 0 first, or the widget could be drawn
    // in place before the first tick.
    effect->setProgress(0);
    widget->setGraphicsEffect(effect);
    QObject::connect(animation, &FrameAnimation::ticked, widget,
                     [widget, animation, effect = QPointer<SlideInEffect>(effect)] {
                         // A widget deletes its effect when another one is set, hence the guarded
                         // pointer.
                         if (!effect) return;
                         effect->setProgress(easeOutCubic(animation->value()));
                         if (animation->value() >= 1) {
                             widget->setGraphicsEffect(nullptr);
                             animation->deleteLater();
                         }
                     });
}

}  // namespace quorvalen

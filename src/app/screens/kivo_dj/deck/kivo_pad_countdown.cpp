/*
 * Runs an animation from 1 to 0 over the given time and paints its value as the width of a bar.
 */
#include "screens/kivo_dj/deck/kivo_pad_countdown.h"

#include <QPainter>
#include <cmath>

#include "widgets/frame_animation.h"

namespace quorvalen {

// Negative seconds become 0, which shows an empty bar at once; the animation still gets a length
// of at least 1 ms.
KivoPadCountdown::KivoPadCountdown(Scheduler& scheduler, double seconds, QWidget* parent)
    : QWidget(parent), durationMs_(int(std::max(0L, std::lround(seconds * 1000)))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    remaining_ = new FrameAnimation(scheduler, Millis(std::max(1, durationMs_)), this);
    connect(remaining_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    if (durationMs_ == 0) {
        remaining_->setValue(0);
        return;
    }
    remaining_->setValue(1);
    remaining_->animateTo(0);
}

double KivoPadCountdown::remaining() const { return remaining_->value(); }

void KivoPadCountdown::paintEvent(QPaintEvent*) {
    const double w = remaining() * width();
    if (w <= 0) return;
    QPainter painter(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At 200 px with 0.25 left the bar is 50 wide, starting at 0, or at 150 in right-to-left
    // layouts.
    painter.fillRect(QRectF(rtl ? width() - w : 0, 0, w, height()), barColour());
}

}  // namespace quorvalen

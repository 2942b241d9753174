/*
 * Draws a horizontal slider and turns left-button drags of its thumb into values. A press inside
 * the halo starts a drag, moves go through valueAt() and report to onChanged, and the release
 * reports once to onChangeEnd if the value moved. fractionOf() and valueAt() are the two
 * directions of one mapping over trackLeft() and trackWidth(), so painting and hit testing agree
 * on where the thumb is. While dragging_ is set, setValue() is ignored, so outside updates cannot
 * pull the thumb from under the pointer.
 */
#include "screens/device_control/widgets/thumb_slider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"

namespace quorvalen {

ThumbSlider::ThumbSlider(QWidget* parent) : QWidget(parent) {
    setObjectName("param_slider_track");
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ThumbSlider::divisionsFor(double min, double max, double step) {
    if (step <= 0) return 0;
    const double count = std::round((max - min) / step);
    // At least one division, so both ends stay reachable. The count is whole and the stops are
    // spread evenly: 0 to 10 with step 3 gives 3 divisions, 3.33 apart.
    return int(std::clamp(count, 1.0, 100000.0));
}

void ThumbSlider::setRange(double min, double max, double step) {
    min_ = min;
    // std::clamp() in setValue() needs its lower bound not to exceed the upper one.
    max_ = std::max(max, min);
    divisions_ = divisionsFor(min_, max_, step);
    update();
}

void ThumbSlider::setValue(double value) {
    if (dragging_) return;
    const double limited = std::clamp(value, min_, max_);
    if (limited == value_) return;
    value_ = limited;
    update();
}

void ThumbSlider::setAccent(const QColor& accent) {
    if (accent == accent_) return;
    accent_ = accent;
    update();
}

double ThumbSlider::fractionOf(double value) const {
    // An empty range would divide by zero below; the thumb then rests at the left end.
    if (max_ <= min_) return 0;
    return std::clamp((value - min_) / (max_ - min_), 0.0, 1.0);
}

double ThumbSlider::valueAt(double x) const {
    double fraction = std::clamp((x - trackLeft()) / trackWidth(), 0.0, 1.0);
    // Snaps to the nearest stop: on 0 to 10 with 20 divisions, a fraction of 0.33 becomes 7 / 20,
    // so the value is 3.5.
    if (divisions_ > 0) fraction = std::round(fraction * divisions_) / divisions_;
    return min_ + fraction * (max_ - min_);
}

QPointF ThumbSlider::thumbCenter() const {
    return {trackLeft() + fractionOf(value_) * trackWidth(), height() / 2.0};
}

void ThumbSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF centre = thumbCenter();
    const QPointF at = event->position();
    if (std::hypot(at.x() - centre.x(), at.y() - centre.y()) > kHaloRadius) return;
    dragging_ = true;
    moved_ = false;
    // Kept for the whole drag, so a thumb grabbed 5 px off its centre does not jump by 5 px on the
    // first move.
    grabOffset_ = at.x() - centre.x();
    update();
}

void ThumbSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const double next = valueAt(event->position().x() - grabOffset_);
    if (next == value_) return;
    value_ = next;
    moved_ = true;
    update();
    if (onChanged) onChanged(value_);
}

void ThumbSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    update();
    // dragging_ is already false here, so a setValue() made from the callback takes effect.
    if (moved_ && onChangeEnd) onChangeEnd(value_);
}

void ThumbSlider::changeEvent(QEvent* event) {
    // A drag cut short by disabling ends without a commit.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) dragging_ = false;
    QWidget::changeEvent(event);
}

void ThumbSlider::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const QColor active = isEnabled() ? (accent_.isValid() ? accent_ : colors.accent) : colors.textMuted;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    // Longer than the travel by half the track height at each end, so the thumb's centre stays
    // clear of the round caps.
    const QRectF track(trackLeft() - kTrackHeight / 2.0, cy - kTrackHeight / 2.0, trackWidth() + kTrackHeight,
                       kTrackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.trackInactive);
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    const QPointF centre = thumbCenter();
    QRectF filled = track;
    filled.setRight(centre.x());
    painter.setBrush(isEnabled() ? active : withAlphaF(active, 0.5));
    painter.drawRoundedRect(filled, kTrackHeight / 2.0, kTrackHeight / 2.0);
    if (dragging_) {
        painter.setBrush(withAlphaF(active, 0.14));
        painter.drawEllipse(centre, kHaloRadius, kHaloRadius);
    }
    painter.setBrush(active);
    painter.drawEllipse(centre, kThumbRadius, kThumbRadius);
}

}  // namespace quorvalen

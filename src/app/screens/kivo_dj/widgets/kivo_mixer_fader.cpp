/*
 * Draws a fader and turns mouse and arrow-key input into callbacks. Presses and drags go through
 * report(), which maps the place along the axis to a value with scale_ and hands it to onChange_;
 * arrows go through step() to onStep_. Neither path writes value_, so the knob moves only when the
 * owner calls setValue().
 */
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace quorvalen {

namespace {

constexpr double kEnd = 10;  // the travel starts and ends 10 px inside the control

}  // namespace

KivoMixerFader::KivoMixerFader(MixerScale scale, double value, std::function<void(double)> onChange,
                               std::function<void(int)> onStep, const QString& label, Qt::Orientation axis,
                               QWidget* parent)
    : QWidget(parent),
      scale_(scale),
      value_(value),
      onChange_(std::move(onChange)),
      onStep_(std::move(onStep)),
      axis_(axis) {
    ensureAccessible();
    setAccessibleName(label);
    // Focus comes by the Tab key, not by a click, so dragging with the mouse leaves the keyboard
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(axis == Qt::Horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  axis == Qt::Horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    // A horizontal fader keeps its drags from the swipe of a surrounding page.
    if (axis == Qt::Horizontal) setProperty(kTakesHorizontalDrags, true);
}

// Does not call onChange_, so an owner can pass a reported value back in without starting a loop.
void KivoMixerFader::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    update();
}

void KivoMixerFader::step(int direction) {
    // The size of direction is dropped: above 0 it becomes 1, otherwise, 0 included, -1.
    if (onStep_) onStep_(direction > 0 ? 1 : -1);
}

QSize KivoMixerFader::sizeHint() const { return axis_ == Qt::Horizontal ? QSize(160, 48) : QSize(48, 160); }

double KivoMixerFader::length() const { return axis_ == Qt::Horizontal ? width() : height(); }

void KivoMixerFader::report(const QPointF& local) {
    const double l = length();
    // Squeezed to no travel there is no value under the finger.
    if (l <= 2 * kEnd || !onChange_) return;
    // Widget y grows downwards, so a vertical fader measures from its bottom edge. At length 160
    // the travel is 140 px, and a touch 45 px along gives (45 - 10) / 140 = 0.25.
    const double a = axis_ == Qt::Horizontal ? local.x() : l - local.y();
    onChange_(scale_.positionAt((a - kEnd) / (l - 2 * kEnd)));
}

void KivoMixerFader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    report(event->position());
}

void KivoMixerFader::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no button() of its own; buttons() tells what is held down during the drag.
    if (event->buttons() & Qt::LeftButton) report(event->position());
}

void KivoMixerFader::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right: step(+1); break;
        case Qt::Key_Down:
        case Qt::Key_Left: step(-1); break;
        // Keys not used here go to QWidget, so that a parent can still handle them.
        default: QWidget::keyPressEvent(event);
    }
}

void KivoMixerFader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double l = length();
    const double cross = (axis_ == Qt::Horizontal ? height() : width()) / 2.0;
    // Along the axis from the travel's start; a vertical fader runs upwards.
    const auto at = [&](double along) {
        return axis_ == Qt::Horizontal ? QPointF(along, cross) : QPointF(cross, l - along);
    };
    // The clamp keeps the marks on the track for values beyond the scale. Position 0.5 at length
    // 160 lands at 10 + 0.5 * 140 = 80.
    const auto alongOf = [&](double position) { return kEnd + std::clamp(position, 0.0, 1.0) * (l - 2 * kEnd); };
    painter.setPen(QPen(QColor::fromRgba(0xFF999999), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(at(kEnd), at(l - kEnd));
    const QPointF zero = at(alongOf(scale_.zeroPosition()));
    painter.setPen(QPen(QColor::fromRgba(0xFFDEDEDE), 2));
    if (axis_ == Qt::Horizontal) painter.drawLine(zero + QPointF(0, -8), zero + QPointF(0, 8));
    else painter.drawLine(zero + QPointF(-8, 0), zero + QPointF(8, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFFDEDEDE));
    // The radius equals kEnd, so at either end of the travel the knob just reaches the control's
    // edge. It is drawn after the zero mark and covers it when the value is zero.
    painter.drawEllipse(at(alongOf(scale_.positionOf(value_))), 10, 10);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(0xFF00D4FF), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

}  // namespace quorvalen

#include "widgets/line_chart.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <QPointer>

#include "widgets/pool_thread_painting.h"

namespace quorvalen {

LineChart::LineChart(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

LineChart::~LineChart() { longPressTimer_.cancel(); }

void LineChart::setData(LineChartData data) {
    data_ = std::move(data);
    update();
}

void LineChart::setCornerRadius(double radius) {
    cornerRadius_ = std::max(0.0, radius);
    update();
}

// The frame's blit through the rounded clip is a call of many spans, which the raster engine would split over its
// threads: drawn from a thread of the pool, the paint costs one hand-off.
void LineChart::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    paintPreferringPool(canvas, [this](QPainter& painter) {
        if (cornerRadius_ > 0.0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipPath(clip);
        }
        painter_.paint(painter, QSizeF(size()), data_);
    });
}

void LineChart::emitTouch(LineChartTouchKind kind, std::optional<QPointF> position) {
    emit touched(LineChartTouchEvent{kind, position});
}

void LineChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press while a gesture still runs means its release never came.
    if (phase_ != Phase::idle) cancelGesture();
    phase_ = Phase::pressed;
    pressPosition_ = lastPosition_ = event->position();
    emitTouch(LineChartTouchKind::tapDown, pressPosition_);
    if (phase_ != Phase::pressed) return;
    emitTouch(LineChartTouchKind::panDown, pressPosition_);
    if (phase_ != Phase::pressed) return;
    QPointer<LineChart> self(this);
    longPressTimer_ = scheduler_.singleShot(kLongPressDelay, [self] {
        if (self) self->onLongPressTimer();
    });
    event->accept();
}

void LineChart::onLongPressTimer() {
    if (phase_ != Phase::pressed) return;
    phase_ = Phase::longPressing;
    emitTouch(LineChartTouchKind::tapCancel, std::nullopt);
    emitTouch(LineChartTouchKind::panCancel, std::nullopt);
    if (phase_ == Phase::longPressing) emitTouch(LineChartTouchKind::longPressStart, lastPosition_);
}

void LineChart::mouseMoveEvent(QMouseEvent* event) {
    if (phase_ == Phase::idle) return;
    lastPosition_ = event->position();
    switch (phase_) {
    case Phase::pressed:
        if (QLineF(pressPosition_, lastPosition_).length() < kDragSlop) return;
        longPressTimer_.cancel();
        phase_ = Phase::panning;
        emitTouch(LineChartTouchKind::tapCancel, std::nullopt);
        if (phase_ != Phase::panning) return;
        emitTouch(LineChartTouchKind::panStart, lastPosition_);
        if (phase_ != Phase::panning) return;
        emitTouch(LineChartTouchKind::panUpdate, lastPosition_);
        return;
    case Phase::panning:
        emitTouch(LineChartTouchKind::panUpdate, lastPosition_);
        return;
    case Phase::longPressing:
        emitTouch(LineChartTouchKind::longPressMoveUpdate, lastPosition_);
        return;
    case Phase::idle:
        return;
    }
}

void LineChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || phase_ == Phase::idle) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    longPressTimer_.cancel();
    const Phase ended = phase_;
    phase_ = Phase::idle;
    const QPointF at = event->position();
    switch (ended) {
    case Phase::pressed:
        emitTouch(LineChartTouchKind::tapUp, at);
        emitTouch(LineChartTouchKind::panCancel, std::nullopt);
        break;
    case Phase::panning:
        emitTouch(LineChartTouchKind::panEnd, at);
        break;
    case Phase::longPressing:
        emitTouch(LineChartTouchKind::longPressEnd, at);
        break;
    case Phase::idle:
        break;
    }
}

void LineChart::cancelGesture() {
    longPressTimer_.cancel();
    const Phase ended = phase_;
    phase_ = Phase::idle;
    switch (ended) {
    case Phase::pressed:
        emitTouch(LineChartTouchKind::tapCancel, std::nullopt);
        emitTouch(LineChartTouchKind::panCancel, std::nullopt);
        break;
    case Phase::panning:
        emitTouch(LineChartTouchKind::panCancel, std::nullopt);
        break;
    case Phase::longPressing:
        // A long press has no cancel of its own: it ends where it was.
        emitTouch(LineChartTouchKind::longPressEnd, lastPosition_);
        break;
    case Phase::idle:
        break;
    }
}

void LineChart::hideEvent(QHideEvent* event) {
    cancelGesture();
    QWidget::hideEvent(event);
}

bool LineChart::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
    case QEvent::TouchCancel:
        cancelGesture();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

}  // namespace quorvalen

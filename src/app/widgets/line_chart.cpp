#include "widgets/line_chart.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <QPointer>
#include <QImage>
#include <cmath>

#include "widgets/pool_thread_painting.h"

namespace quorvalen {

// Paints the chart's see-through corner pixels over what lies under them; its mask is those pixels.
class LineChartCorners : public QWidget {
public:
    LineChartCorners(LineChart& chart, QWidget* parent) : QWidget(parent), chart_(chart) {
        setObjectName(QStringLiteral("line_chart_corners"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter canvas(this);
        chart_.paintRounded(canvas);
    }

private:
    LineChart& chart_;
};

namespace {

// The pixels of a plot of this size whose rounded corners of this radius cover them less than fully, at the
// ratio's device pixels: a pixel counts when any of its device pixels is not fully covered.
QRegion seeThroughCornerPixels(const QSize& size, double radius, qreal ratio) {
    const QSize device = size * ratio;
    QImage coverage(device, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
        p.fillPath(path, QColor(0, 0, 0, 255));
    }
    const int side = std::min({static_cast<int>(std::ceil(radius)) + 1, size.width(), size.height()});
    const int r = static_cast<int>(ratio);
    QRegion pixels;
    const auto scan = [&](int x0, int y0) {
        for (int y = y0; y < y0 + side; ++y) {
            int run = -1;
            for (int x = x0; x <= x0 + side; ++x) {
                bool open = false;
                for (int dy = 0; x < x0 + side && dy < r && !open; ++dy) {
                    const uchar* line = coverage.constScanLine(y * r + dy);
                    for (int dx = 0; dx < r && !open; ++dx) open = line[x * r + dx] != 255;
                }
                if (open && run < 0) run = x;
                if (!open && run >= 0) {
                    pixels += QRect(run, y, x - run, 1);
                    run = -1;
                }
            }
        }
    };
    scan(0, 0);
    scan(size.width() - side, 0);
    scan(0, size.height() - side);
    scan(size.width() - side, size.height() - side);
    return pixels;
}

}  // namespace

LineChart::LineChart(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The mask leaves out corner pixels only for painting: a press there is still the chart's.
    setAttribute(Qt::WA_MouseNoMask);
}

LineChart::~LineChart() {
    longPressTimer_.cancel();
    delete corners_.data();
}

void LineChart::setData(LineChartData data) {
    data_ = std::move(data);
    updateShape();
    // Hidden or without a size, the chart is drawn whole when it shows.
    if (!isVisible() || width() <= 0 || height() <= 0) return;
    showChanged(painter_.render(QSizeF(size()), devicePixelRatioF(), data_));
}

void LineChart::setCornerRadius(double radius) {
    cornerRadius_ = std::max(0.0, radius);
    updateShape();
    update();
}

void LineChart::showChanged(const QRegion& changed) {
    if (changed.isEmpty()) return;
    update(changed);
    if (corners_ && corners_->isVisible()) {
        const QRegion corners = changed & cornerPixels_;
        if (!corners.isEmpty()) corners_->update(corners);
    }
}

void LineChart::updateShape() {
    const qreal ratio = devicePixelRatioF();
    // Whole device pixels per pixel: the mask is in pixels.
    const bool opaque = data_.background.alpha() == 255 && ratio == std::round(ratio) && parentWidget();
    const Shape shape{size(), cornerRadius_, ratio, opaque};
    if (shape == shape_) return;
    shape_ = shape;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    const bool rounded = opaque && cornerRadius_ > 0.0 && !size().isEmpty();
    cornerPixels_ = rounded ? seeThroughCornerPixels(size(), cornerRadius_, ratio) : QRegion();
    if (!rounded || cornerPixels_.isEmpty()) {
        if (!mask().isEmpty()) clearMask();
    } else {
        setMask(QRegion(rect()) - cornerPixels_);
        if (!corners_) corners_ = new LineChartCorners(*this, parentWidget());
        corners_->setMask(cornerPixels_);
    }
    placeCorners();
}

void LineChart::placeCorners() {
    if (!corners_) return;
    QWidget* parent = parentWidget();
    if (corners_->parentWidget() != parent) corners_->setParent(parent);
    if (!parent) return;
    corners_->setGeometry(geometry());
    const QObjectList& siblings = parent->children();
    QWidget* above = nullptr;
    for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size() && !above; ++i) {
        auto* sibling = qobject_cast<QWidget*>(siblings[i]);
        if (sibling && sibling != corners_) above = sibling;
    }
    if (above) corners_->stackUnder(above);
    else corners_->raise();
    corners_->setVisible(isVisibleTo(parent) && !cornerPixels_.isEmpty());
}

void LineChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateShape();
    placeCorners();
}

void LineChart::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeCorners();
}

void LineChart::paintRounded(QPainter& canvas) {
    painter_.render(QSizeF(size()), canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0, data_);
    if (painter_.frame().isNull()) return;
    if (cornerRadius_ > 0.0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setClipPath(clip, Qt::IntersectClip);
    }
    canvas.drawImage(QPointF(0, 0), painter_.frame());
}

void LineChart::paintEvent(QPaintEvent*) {
    if (devicePixelRatioF() != shape_.ratio) {
        // Another screen: the mask is made for its pixels, then the chart is painted again.
        QMetaObject::invokeMethod(this, [this] {
            updateShape();
            update();
        }, Qt::QueuedConnection);
    }
    QPainter canvas(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        // Opaque pixels: a copy of the frame where asked; the corners are the corners' widget's.
        painter_.render(QSizeF(size()), canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0, data_);
        if (painter_.frame().isNull()) return;
        canvas.setCompositionMode(QPainter::CompositionMode_Source);
        canvas.drawImage(QPointF(0, 0), painter_.frame());
        return;
    }
    // The frame's blit through the rounded clip is a call of many spans, which the raster engine would split over
    // its threads: drawn from a thread of the pool, the paint costs one hand-off.
    paintPreferringPool(canvas, [this](QPainter& painter) { paintRounded(painter); });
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
    case QEvent::ParentChange:
        // Without a parent there is nowhere to paint the corners: what is opaque is decided again.
        shape_ = Shape{};
        updateShape();
        break;
    case QEvent::ZOrderChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        placeCorners();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

}  // namespace quorvalen

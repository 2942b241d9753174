#pragma once

#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <optional>

#include "core/time/scheduler.h"
#include "widgets/line_chart_data.h"
#include "widgets/line_chart_painter.h"

namespace quorvalen {

enum class LineChartTouchKind {
    tapDown,
    tapUp,
    tapCancel,
    panDown,
    panStart,
    panUpdate,
    panEnd,
    panCancel,
    longPressStart,
    longPressMoveUpdate,
    longPressEnd,
};

// One raw touch event of the plot, at its local position when it has one.
struct LineChartTouchEvent {
    LineChartTouchKind kind = LineChartTouchKind::tapDown;
    std::optional<QPointF> position;
};

// Draws a LineChartData and reports the raw gestures of the left mouse button: a press gives tap
// down and pan down; moving past the slop wins the pan (tap cancel, pan start, updates, pan end);
// holding still for the long-press time wins the long press (tap and pan cancel); a release before
// either is the tap (tap up, pan cancel). A lost grab, a hide or cancelGesture() cancels the
// gesture in progress. Nothing animates: new data is drawn as it is, and only the pixels it changed are
// painted again. On an opaque background the chart is an opaque widget, so nothing under it is painted for a
// frame of it; with rounded corners the pixels the rounding leaves see-through are left out of its mask and
// painted by a widget just above it in the same parent, over what lies under them.
class LineChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDragSlop = 4.0;
    static constexpr Millis kLongPressDelay{500};

    explicit LineChart(Scheduler& scheduler, QWidget* parent = nullptr);
    ~LineChart() override;

    void setData(LineChartData data);
    const LineChartData& data() const { return data_; }
    // Rounds the drawn area's corners; 0 draws a plain rectangle.
    void setCornerRadius(double radius);

    // Ends the gesture in progress with the cancel events of what it still holds.
    void cancelGesture();
    bool gestureActive() const { return phase_ != Phase::idle; }

    // The pixels of the plot the rounded corners leave see-through (none while the chart is see-through itself).
    const QRegion& seeThroughCorners() const { return cornerPixels_; }

signals:
    void touched(const quorvalen::LineChartTouchEvent& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Phase { idle, pressed, panning, longPressing };

    friend class LineChartCorners;

    void emitTouch(LineChartTouchKind kind, std::optional<QPointF> position);
    void onLongPressTimer();
    // The frame through the rounded clip, over what the painter's device already holds.
    void paintRounded(QPainter& canvas);
    // Opaque or see-through, the mask and the corners' widget, after what decides them changed.
    void updateShape();
    // The corners' widget over the chart: same place, directly above it, shown with it.
    void placeCorners();
    void showChanged(const QRegion& changed);

    struct Shape {
        QSize size;
        double radius = 0.0;
        qreal ratio = 0.0;
        bool opaque = false;
        bool operator==(const Shape&) const = default;
    };

    Scheduler& scheduler_;
    LineChartData data_;
    LineChartPainter painter_;
    double cornerRadius_ = 0.0;
    Shape shape_;
    QRegion cornerPixels_;
    QPointer<QWidget> corners_;
    Phase phase_ = Phase::idle;
    QPointF pressPosition_;
    QPointF lastPosition_;
    TimerHandle longPressTimer_;
};

}  // namespace quorvalen

Q_DECLARE_METATYPE(quorvalen::LineChartTouchEvent)

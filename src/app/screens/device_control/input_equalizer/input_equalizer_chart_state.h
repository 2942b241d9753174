#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace quorvalen {

class InputEqualizerLayout;

// What the chart shows, replaced as a whole whenever the view rebuilds.
struct InputEqualizerChartInputs {
    const InputEqualizerLayout* bandLayout = nullptr;
    std::vector<int> gains;
    std::map<int, int> onTheWay;
    std::set<int> notConfirmed;
    std::set<int> strayBands;
    int chosenBand = 0;
    std::function<void(int band)> onChoose;
    // Absent while editing is not allowed: no knob drag starts and a running one is dropped.
    std::function<void(int band, int tenths)> onCommit;
};

namespace chart {
// The plot inside a chart of this size: left 34, top 18, right W - 14, bottom H - 36.
QRectF plotOf(QSizeF size);
// The gain's height in the plot: +120 tenths at the top edge, -120 at the bottom.
double yOf(const QRectF& plot, double tenths);
}  // namespace chart

// The chart's pointer in progress: picking a band, or dragging the chosen band's knob.
class InputEqualizerChartState {
public:
    struct Drag {
        int pointer = 0;
        int band = 0;
        double startY = 0;
        int startGain = 0;
        int gain = 0;
        bool noLongerMeant = false;
    };

    static double bandCenterX(const InputEqualizerLayout& bandLayout, int band, double chartWidth);

    const InputEqualizerChartInputs& inputs() const { return inputs_; }
    // Takes new inputs; a drag becomes no longer meant when onCommit went, the band layout or the chosen
    // band changed.
    void setInputs(InputEqualizerChartInputs inputs);

    const std::optional<QPointF>& pointerAt() const { return pointerAt_; }
    const std::optional<Drag>& drag() const { return drag_; }
    // The drag when one runs and is still meant.
    const Drag* meantDrag() const { return drag_ && !drag_->noLongerMeant ? &*drag_ : nullptr; }

    int nearestBand(QSizeF size, double x) const;
    bool isOnChosenKnob(QPointF at, QSizeF size) const;
    int draggedGain(double y, QSizeF size) const;

    void down(int pointer, QPointF at, QSizeF size);
    void move(int pointer, QPointF at, QSizeF size);
    void up(int pointer);
    void cancel(int pointer);

    // The band and value the tag over the pointer shows, and whether the value is pending.
    struct Shown {
        int band;
        int tenths;
        bool pending;
    };
    Shown tagValue() const;
    // The chosen band's value for the bubble over its knob.
    Shown bubbleValue() const;
    // The bubble's top: 70 above the knob, or hanging 22 below it when that would leave the chart.
    static double bubbleTop(double knobY);
    // The tag's top: 92 above the pointer, within -36 .. height.
    static double tagTop(double pointerY, double height);
    // Horizontal alignment -1 (left edge) .. 1 (right edge) of a box placed at x.
    static double alignmentAt(double x, double width);
    // Items of the pending layer: every band on the way (the chosen one's replaced by a meant drag's gain,
    // which comes last).
    std::vector<std::pair<int, int>> pendingByBand() const;

private:
    void point(QPointF at, QSizeF size);
    void lift();

    InputEqualizerChartInputs inputs_;
    std::optional<QPointF> pointerAt_;
    std::optional<Drag> drag_;
};

}  // namespace quorvalen

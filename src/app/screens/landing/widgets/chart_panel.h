#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/landing/charts/chart_cursor.h"
#include "screens/landing/widgets/chart_axes_overlay.h"
#include "widgets/line_chart.h"

namespace quorvalen {

class AlwaysDarkTheme;
class ChartCursorOverlay;
class ChartTitleChip;

// The magnitude-axis gestures of a panel; the drags are attached only when one drag is given.
struct ChartPanelAxisActions {
    std::function<void()> onDoubleTap;
    // Vertical movement since the last update (pixels, down positive) and the frame's inner height.
    std::function<void(double dy, double height)> onMaxDrag;
    std::function<void(double dy, double height)> onMinDrag;
    std::function<void()> onPanEnd;

    bool hasDrag() const { return static_cast<bool>(onMaxDrag) || static_cast<bool>(onMinDrag); }
};

struct ChartPanelInputs {
    QString title;
    LineChartData data;
    // A height that is not positive counts as 0; below 180 the title chip is compact.
    double height = 0.0;
    ChartAxisOverlayScale leftAxis;
    std::optional<ChartAxisOverlayScale> rightAxis;
    // Part of the chart's key: a new revision gives a fresh chart.
    std::optional<QString> revision;
    std::optional<ChartCursorOverlayData> cursorOverlay;
};

// The drag zone of the current vertical drag and the touch-to-chart-x rule.
struct ChartPanelState {
    enum class DragZone { none, upper, lower };
    DragZone dragZone = DragZone::none;

    // minX + clamp(x / width, 0, 1) * (maxX - minX); none without a position or a width.
    static std::optional<double> chartXAt(const std::optional<QPointF>& position, const LineChartData& data, double width);
};

// One lab chart in a rounded dark frame: the line chart, the axes overlay, the cursor overlay, the
// title chip and an optional top overlay. Touches on the plot go to the touch action with the
// chart x under them; a drag that starts mostly vertical is the axis drag of its half of the plot
// (the chart's own gesture is cancelled), any other drag is the chart's pan.
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    using TouchAction = std::function<void(const LineChartTouchEvent& event, std::optional<double> chartX)>;

    ChartPanel(Scheduler& scheduler, const QString& keyPrefix, QWidget* parent = nullptr);
    ~ChartPanel() override;

    void setInputs(ChartPanelInputs inputs);
    // Only the cursor overlay changes; the chart keeps its data.
    void setCursorOverlay(std::optional<ChartCursorOverlayData> overlay);
    void setAxisActions(ChartPanelAxisActions actions);
    void setOnChartTouch(TouchAction action);
    // Takes the widget, laid 24 px in from the sides and 6 px from the top.
    void setTopOverlay(QWidget* overlay);

    const QString& keyPrefix() const { return keyPrefix_; }
    const ChartPanelInputs& inputs() const { return inputs_; }
    const ChartPanelState& state() const { return state_; }
    LineChart* chart() const { return chart_; }
    ChartAxesOverlay* axesOverlay() const { return axes_; }
    ChartCursorOverlay* cursorOverlay() const { return cursor_; }
    QWidget* frameContent() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createChart();
    void layoutContent();
    QString chartKey() const;
    void onChartTouched(const LineChartTouchEvent& event);

    Scheduler& scheduler_;
    QString keyPrefix_;
    ChartPanelInputs inputs_;
    ChartPanelAxisActions axisActions_;
    TouchAction onChartTouch_;
    ChartPanelState state_;
    AlwaysDarkTheme* dark_ = nullptr;
    QWidget* box_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<LineChart> chart_;
    ChartAxesOverlay* axes_ = nullptr;
    ChartCursorOverlay* cursor_ = nullptr;
    ChartTitleChip* title_ = nullptr;
    QPointer<QWidget> topOverlay_;
    // Pointer tracking for the axis drag.
    bool pressed_ = false;
    bool decided_ = false;
    bool axisDrag_ = false;
    QPointF pressPosition_;
    double lastY_ = 0.0;
};

}  // namespace quorvalen

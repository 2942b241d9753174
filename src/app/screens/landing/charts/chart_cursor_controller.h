#pragma once

#include <QObject>
#include <optional>

#include "widgets/line_chart.h"

namespace quorvalen {

// The lab's one cursor: its frequency, shared by every chart, moved by the charts' touches.
class ChartCursorController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<double>& frequencyHz() const { return frequencyHz_; }
    const std::optional<double>& restoreFrequencyHz() const { return restoreFrequencyHz_; }
    bool touchOpen() const { return touchOpen_; }

    // Opens, moves, ends or cancels the touch by the event's kind; a frequency that is not finite
    // and positive does not move the cursor.
    void handleTouch(LineChartTouchKind kind, std::optional<double> frequencyHz);
    // Ends any touch and removes the cursor.
    void close();
    // Notifies only when the value changes.
    void set(std::optional<double> frequencyHz);

signals:
    void changed();

private:
    void moveTo(std::optional<double> frequencyHz);

    std::optional<double> frequencyHz_;
    std::optional<double> restoreFrequencyHz_;
    bool touchOpen_ = false;
};

}  // namespace quorvalen

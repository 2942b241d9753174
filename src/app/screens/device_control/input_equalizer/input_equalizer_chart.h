#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"
#include "screens/device_control/input_equalizer/gain_label.h"
#include "screens/device_control/input_equalizer/input_equalizer_chart_state.h"
#include "screens/system_view/system_view_format.h"

class QLabel;

namespace quorvalen {

class FrameAnimation;

// The interactive input-equalizer chart: a touch or slide picks the nearest band, a drag of the chosen
// knob ends in one commit. It never talks to the processor. The chart layer is cached and repainted only
// when its inputs change; the pending layer above it repaints on every spin step.
class InputEqualizerChart : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kSpin{900};

    InputEqualizerChart(Scheduler& scheduler, SystemViewFormat format, GainLabel gainLabel, QWidget* parent = nullptr);

    static double bandCenterX(const InputEqualizerLayout& bandLayout, int band, double chartWidth) {
        return InputEqualizerChartState::bandCenterX(bandLayout, band, chartWidth);
    }

    void setInputs(InputEqualizerChartInputs inputs);
    void setFormats(SystemViewFormat format, GainLabel gainLabel);
    const InputEqualizerChartState& state() const { return state_; }
    bool isSpinning() const;
    QWidget* pendingLayer() const { return pending_; }
    // How many times the chart layer was drawn (its cache refilled).
    int chartPaints() const { return chartPaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void syncSpin();
    void chartChanged();
    void placeLabels();
    std::optional<int> dragGain() const;
    // After a pointer event: the chart layer is redrawn only when the dragged gain changed.
    void pointerChanged(std::optional<int> dragGainBefore);

    InputEqualizerChartState state_;
    SystemViewFormat format_;
    GainLabel gainLabel_;
    FrameAnimation* spin_;
    QWidget* pending_;
    QWidget* tag_;
    QLabel* tagText_;
    QWidget* bubble_;
    QLabel* bubbleGain_;
    QLabel* bubbleBand_;
    QPixmap cache_;
    bool dirty_ = true;
    int chartPaints_ = 0;
};

}  // namespace quorvalen

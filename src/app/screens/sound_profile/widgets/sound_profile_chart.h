#pragma once

#include <QWidget>
#include <utility>
#include <vector>

#include "screens/sound_profile/models/graphic_eq_band.h"
#include "widgets/line_chart_data.h"
#include "widgets/line_chart_painter.h"

namespace quorvalen {

class FrameAnimation;
class Scheduler;

// The profile curve on a log-frequency axis (20 Hz to 20 kHz, −7 to +7 dB) in the dark colours: region
// zones, grid, the lit area to 0 dB, a gradient curve with a shadow and dots, the 0 dB line and the axis
// labels. The curve grows from 0 dB over 900 ms when it first appears. No touch response.
class SoundProfileChart : public QWidget {
public:
    static constexpr int kHeight = 250;
    static constexpr int kLeftTicks = 34;
    static constexpr int kBottomTicks = 36;
    static constexpr int kAxisName = 16;
    static constexpr double kMinDb = -7;
    static constexpr double kMaxDb = 7;

    SoundProfileChart(Scheduler& scheduler, QWidget* parent = nullptr);
    ~SoundProfileChart() override;
    void setBands(std::vector<GraphicEqBand> bands);
    double growth() const;

    // The line-chart data at growth t (0..1).
    LineChartData chartData(double t) const;
    static std::vector<LineChartZone> regionZones();
    static LineChartArea litArea();
    // Bottom labels as (log10 of the frequency, text).
    static std::vector<std::pair<double, QString>> frequencyTicks();
    // 20, 63, 200, 630, 2k, 6.3k, 20k.
    static QString formatFrequency(double hz);
    // The plot inside the reserved label strips.
    QRectF plotRect() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<GraphicEqBand> bands_;
    FrameAnimation* growth_;
    LineChartPainter painter_;
    bool started_ = false;
};

}  // namespace quorvalen

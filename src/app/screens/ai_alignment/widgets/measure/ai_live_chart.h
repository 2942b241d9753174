#pragma once

#include <QWidget>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/alignment_frames.h"
#include "widgets/line_chart_data.h"

class QLabel;

namespace quorvalen {

class LineChart;
struct QuorvalenTheme;

// The live curve of the measuring step: the magnitude smoothed over third octaves over the coherence,
// on a log axis of 20 Hz..20 kHz and -60..20 dB.
class AiLiveChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinDb = -60.0;
    static constexpr double kMaxDb = 20.0;
    static constexpr int kSmoothingFraction = 3;

    // What the chart draws for a frame, in the given colours.
    static LineChartData chartData(const AlignmentTfFrame& frame, const QuorvalenTheme& colors);
    // 20, 100, 1k, 10k, 20k.
    static QString frequencyLabel(double hz);

    explicit AiLiveChart(Scheduler& scheduler, QWidget* parent = nullptr);
    void setFrame(const AlignmentTfFrame& frame);
    LineChart* chart() const { return chart_; }
    bool showsEmptyText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect plotRect() const;
    void applyData();

    LineChart* chart_;
    QLabel* empty_;
    AlignmentTfFrame frame_;
};

}  // namespace quorvalen

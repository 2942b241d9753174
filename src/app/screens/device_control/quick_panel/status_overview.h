#pragma once

#include <QColor>
#include <QLabel>
#include <vector>

#include "screens/device_control/input_row/processor_input_row.h"
#include "screens/device_control/models/channel_state.h"
#include "screens/device_control/widgets/framed_card.h"
#include "screens/device_control/widgets/processor_tab.h"

class QGraphicsOpacityEffect;

namespace quorvalen {

class BandStrip;
class FrameAnimation;
class OverviewMetric;
class SystemCanvas;

// A short text on a fully rounded pill of its colour.
class StatusPill : public QLabel {
    Q_OBJECT
public:
    explicit StatusPill(QWidget* parent = nullptr);
    void set(const QString& text, const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// The colour of a metric: alert, else caution, else dim.
QColor statusMetricColor(const QWidget* widget, bool caution, bool alert);

// One channel of the status page: its label and band strip, then gain, delay, an inverted polarity
// and a mute; a muted row is framed in the alert colour and dimmed.
class StatusRow : public FramedCard {
    Q_OBJECT
public:
    static constexpr Millis kChange{220};
    static constexpr double kMutedOpacity = 0.45;

    StatusRow(Scheduler& scheduler, QWidget* parent = nullptr);
    void set(const ChannelState& channel);
    double opacity() const;
    double targetOpacity() const { return muted_ ? kMutedOpacity : 1.0; }

private:
    QLabel* label_;
    BandStrip* band_;
    OverviewMetric* gain_;
    OverviewMetric* delay_;
    OverviewMetric* polarity_;
    OverviewMetric* mute_;
    FrameAnimation* dim_;
    QGraphicsOpacityEffect* opacity_;
    bool muted_ = false;
    bool first_ = true;
};

// The status page of the quick panel: model name and master pill, the input row, the system canvas
// over its ruler and one row per channel. Follows the controller.
class StatusOverview : public ProcessorTab {
    Q_OBJECT
public:
    StatusOverview(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                   ProcessorInputRow::Parts inputRow, QWidget* parent = nullptr);

    // "master -20.0 dB".
    static QString masterText(const QWidget* widget, double db);
    // An open alignment session holds the input row.
    void setHeld(bool held);
    bool held() const { return held_; }
    SystemCanvas* canvas() const { return canvas_; }
    ProcessorInputRow* inputRow() const { return inputRow_; }
    const std::vector<StatusRow*>& rows() const { return rows_; }

protected:
    void refresh() override;

private:
    QLabel* model_;
    StatusPill* master_;
    ProcessorInputRow* inputRow_;
    SystemCanvas* canvas_;
    std::vector<StatusRow*> rows_;
    QVBoxLayout* rowsColumn_;
    bool held_ = true;
};

}  // namespace quorvalen

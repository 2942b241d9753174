#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/device_control/quick_panel/system_painters.h"

namespace quorvalen {

class FrameAnimation;

// The 132-high rounded drawing of the whole system; each new canvas reveals its curves over 900 ms.
class SystemCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 132;
    static constexpr Millis kReveal{900};

    SystemCanvas(Scheduler& scheduler, QWidget* parent = nullptr);
    void setSnapshot(std::shared_ptr<const ProcessorSnapshot> snapshot);
    // The painter of the current frame.
    SystemPainter painter() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameAnimation* reveal_;
    std::shared_ptr<const ProcessorSnapshot> snapshot_;
};

// The frequency ruler under the canvas.
class SpectrumRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 12;
    explicit SpectrumRuler(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One channel's 20-high band strip; repaints only when its painter differs.
class BandStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;
    explicit BandStrip(QWidget* parent = nullptr);
    void setChannel(const ChannelState& channel);
    const std::optional<BandPainter>& painter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<BandPainter> painter_;
};

}  // namespace quorvalen

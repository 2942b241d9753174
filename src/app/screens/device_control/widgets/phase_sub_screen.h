#pragma once

#include <QAbstractButton>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/device_control/widgets/processor_tab.h"

class QGridLayout;

namespace quorvalen {

class FrameAnimation;

// One channel's polarity: label, a swap sign that turns half a turn when inverted and "0°" or
// "180°"; a tap writes the opposite polarity.
class PolarityCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Millis kTurn{240};
    static constexpr int kMaxWidth = 200;
    static constexpr int kHeight = 120;

    PolarityCard(Scheduler& scheduler, QWidget* parent = nullptr);
    void set(const QString& label, bool inverted);
    bool inverted() const { return inverted_; }
    QString polarityText() const;
    // 0 upright, pi when inverted, between the two while it turns.
    double iconAngle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameAnimation* turn_;
    bool inverted_ = false;
    bool placed_ = false;
};

// The phase tab: a grid of polarity cards, as many columns as fit.
class PhaseSubScreen : public ProcessorTab {
    Q_OBJECT
public:
    static constexpr int kGap = 10;

    PhaseSubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                   QWidget* parent = nullptr);
    int columns() const { return columns_; }
    // Columns that fit a width with cards at most kMaxWidth wide, kGap apart.
    static int columnsFor(int width);

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCards();

    QWidget* grid_;
    std::vector<PolarityCard*> cards_;
    int columns_ = 1;
};

}  // namespace quorvalen

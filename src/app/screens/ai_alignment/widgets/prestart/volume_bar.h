#pragma once

#include <QWidget>

#include "core/time/scheduler.h"

namespace quorvalen {

class FrameAnimation;

// The phone's media volume as a bar: a round track, the fill from the left in the warning colour
// (its width follows the level over 120 ms) and a mark at the level that lets the alignment start.
class VolumeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;
    static constexpr int kTrack = 14;
    static constexpr double kMark = 0.9;
    static constexpr Millis kFollow{120};

    VolumeBar(Scheduler& scheduler, double level, QWidget* parent = nullptr);
    void setLevel(double level);
    double level() const { return level_; }
    // The level drawn now, 0..1.
    double shownLevel() const;
    // The level as a whole percentage with "%".
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_;
    double from_;
    FrameAnimation* follow_;
};

}  // namespace quorvalen

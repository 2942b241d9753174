#pragma once

#include <QSizeF>
#include <array>
#include <memory>
#include <vector>

#include "screens/initial/stage/stage_entry.h"
#include "theme/quorvalen_theme.h"

class QPainter;

namespace quorvalen {

// One phase of the alignment preview's 5200 ms cycle.
struct AlignmentCycle {
    double travel = 0;
    double meeting = 0;
    double fade = 1;
};
AlignmentCycle alignmentCycle(double t);

// Measurement bars: floor(width / 9) limited to 18..40.
int measurementBarCount(double width);
// Level of bar i of n at time t, in 0.04..1.
double measurementLevel(int i, int n, double t, double phase);

// Gains in tenths of a decibel of the rock, pop and jazz input-equalizer presets at 28 frequencies.
const std::array<std::vector<int>, 3>& stageProfilePresets();
// The morphing sound-profile curve at time t, 28 values in tenths of a decibel.
std::vector<double> soundProfileTenths(double t);

// Position (0..1) of settings slider i at time t, limited to 0.06..0.94.
double settingsSliderAt(int i, double t);
// Level of bar i of the desk strip at time t.
double kivoBarLevel(int i, double t, bool playing);

// Draws one still frame of a preview as a pure function of the time (ms) and the size.
class StagePreviewPainter {
public:
    StagePreviewPainter(double time, QuorvalenTheme theme) : time_(time), theme_(std::move(theme)) {}
    virtual ~StagePreviewPainter() = default;
    virtual void paint(QPainter& painter, const QSizeF& size) const = 0;
    virtual bool shouldRepaint(const StagePreviewPainter& old) const;
    double time() const { return time_; }
    // Equal for two painters of one kind exactly when they draw the same frame: the time, unless the drawing
    // stands still for a while.
    virtual double look() const { return time_; }

protected:
    double time_;
    QuorvalenTheme theme_;
};

class AlignmentPreviewPainter : public StagePreviewPainter {
public:
    using StagePreviewPainter::StagePreviewPainter;
    void paint(QPainter& painter, const QSizeF& size) const override;
    // The drawing follows the cycle alone, which stands still before the packets set off and while they meet.
    double look() const override;
};

// Bars and curves in the lab's default magnitude and phase colours.
class MeasurementPreviewPainter : public StagePreviewPainter {
public:
    using StagePreviewPainter::StagePreviewPainter;
    void paint(QPainter& painter, const QSizeF& size) const override;
};

class SoundProfilePreviewPainter : public StagePreviewPainter {
public:
    using StagePreviewPainter::StagePreviewPainter;
    void paint(QPainter& painter, const QSizeF& size) const override;
};

class SettingsPreviewPainter : public StagePreviewPainter {
public:
    using StagePreviewPainter::StagePreviewPainter;
    void paint(QPainter& painter, const QSizeF& size) const override;
};

class KivoPreviewPainter : public StagePreviewPainter {
public:
    KivoPreviewPainter(double time, QuorvalenTheme theme, bool playing)
        : StagePreviewPainter(time, std::move(theme)), playing_(playing) {}
    void paint(QPainter& painter, const QSizeF& size) const override;
    bool shouldRepaint(const StagePreviewPainter& old) const override;
    bool playing() const { return playing_; }

private:
    bool playing_;
};

std::unique_ptr<StagePreviewPainter> stagePreviewPainterFor(StageEntryKind kind, double time,
                                                            const QuorvalenTheme& theme, bool kivoPlaying);

}  // namespace quorvalen

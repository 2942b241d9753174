#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/time/scheduler.h"

class QLabel;
class QPainter;

namespace quorvalen {

class FrameAnimation;

// Paints a lit loudspeaker seen from the front; kick (0..1, 1 at rest) drives the rings and the cone's swing.
struct NeonSpeakerPainter {
    QColor color;
    bool isPlaying = false;
    double size = 104;
    QColor ringInk;
    double kick = 1;

    // The cone's swing at the kick's value: three swings dying away, none at rest.
    static double coneMotion(double kick);
    // How far ring i (0..2) has grown at the kick's value, 0..1; none when outside its life.
    static std::optional<double> ringPhase(int ring, double kick);
    void paint(QPainter& painter, const QSizeF& canvas) const;
    void paintRings(QPainter& painter, const QSizeF& canvas, QPointF centre, double radius) const;
};

// The speaker of one option: kicks once when its clip starts, in a box of 1.44 × size for the rings,
// with the side's label on the dust cap. Always in the dark colours.
class NeonSpeaker : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kKick{1600};

    NeonSpeaker(Scheduler& scheduler, const QColor& color, const QString& label, QWidget* parent = nullptr);
    void setSize(double size);
    // A change to playing kicks unless animations are off; any other change rests the kick.
    void setPlaying(bool playing);
    // Shows the flag as it is, at rest: a speaker that appears already playing does not kick.
    void restAt(bool playing);
    bool isPlaying() const { return playing_; }
    double kick() const;
    double speakerSize() const { return size_; }
    NeonSpeakerPainter painter() const;

private:
    void restyleLabel();

    QColor color_;
    bool playing_ = false;
    double size_ = 104;
    FrameAnimation* kick_;
    QWidget* face_;
    QLabel* label_;
};

}  // namespace quorvalen

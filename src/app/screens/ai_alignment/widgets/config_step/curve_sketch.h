#pragma once

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include "core/time/scheduler.h"

namespace quorvalen {

class FrameAnimation;

// The line of a tonal curve on a canvas of width w and height h: level at the middle, raised at the
// left by the bass level (0..1) and, for "ex_effect", at the right by the treble level.
QPainterPath curveSketchPath(const QString& kind, double bassLevel, double trebleLevel, double w, double h);
// The levels the sliders map to 0..1: bass 3 to 6 dB, treble 1 to 3 dB.
double bassLevelOf(double boostDb);
double trebleLevelOf(double trebleDb);

// The small drawing of a curve kind, 36 px high; a new level glides there over 200 ms.
class CurveSketch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr Millis kGlide{200};
    static constexpr double kStroke = 1.6;

    CurveSketch(Scheduler& scheduler, QString kind, QWidget* parent = nullptr);

    void setLevels(double bass, double treble);
    void setColor(const QColor& color);
    double drawnBass() const;
    double drawnTreble() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Glide {
        FrameAnimation* animation;
        double from = 0;
        double to = 0;
        double value() const;
        void moveTo(double target, bool animate);
    };

    QString kind_;
    QColor color_;
    Glide bass_;
    Glide treble_;
    bool drawn_ = false;
};

}  // namespace quorvalen

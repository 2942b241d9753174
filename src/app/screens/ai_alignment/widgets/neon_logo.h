#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "core/time/scheduler.h"

class QPainter;

namespace quorvalen {

class FrameAnimation;

// The lit share of a level in dBFS: -60 and below 0, 0 and above 1.
double fractionOf(double dbfs);
// The flicker factor at t (0..1) of the flicker cycle: 0.35 in four short spans, else 1.
double flickerAt(double t);

// The neon art with its three colour-filtered copies, made once per art image.
struct NeonArt {
    QImage art;
    QImage unlit;
    QImage unlitHot;
    QImage litHot;

    static NeonArt from(const QImage& art);
    // The four images scaled to the size, so that frames of that size only copy pixels.
    NeonArt scaledTo(const QSize& size) const;
    bool isNull() const { return art.isNull(); }
};

// The brand's neon wordmark as a level meter: the dimmed art always shows, the lit part covers
// the level's share of the width, red while hot; it flickers while weak and animations run.
class NeonLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspect = 540.0 / 119.0;
    static constexpr Millis kLevelMotion{100};
    static constexpr Millis kFlickerPeriod{1600};

    explicit NeonLogo(Scheduler& scheduler, QWidget* parent = nullptr);

    void setInputs(double level, bool hot, bool weak);
    double level() const { return target_; }
    // The level drawn now, between the previous and the given one while it animates.
    double shownLevel() const;
    bool isHot() const { return hot_; }
    bool isFlickering() const;
    double flickerFactor() const;
    bool hasArt() const { return !art_.isNull(); }
    // The art's asset key for the current brightness; empty before it is themed.
    QString artKey() const { return artKey_; }

    // One frame into the target: the dim art, then the lit share with its glow.
    static void paintFrame(QPainter& painter, const QRectF& target, const NeonArt& art, double level, bool hot,
                           double flicker);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void resolveArt();
    void adoptArt(const QImage& art);
    void driveFlicker();
    void repaintIfChanged();

    FrameAnimation* level_;
    FrameAnimation* flicker_;
    double from_ = 0.0;
    double target_ = 0.0;
    bool hot_ = false;
    bool weak_ = false;
    QString artKey_;
    NeonArt art_;
    NeonArt sized_;  // art_ at the widget's size
    // What the last frame drew: a repaint is asked only when one of these changes.
    double paintedLevel_ = -1.0;
    bool paintedHot_ = false;
    double paintedFlicker_ = 1.0;
};

}  // namespace quorvalen

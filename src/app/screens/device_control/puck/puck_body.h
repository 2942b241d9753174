#pragma once

#include <QWidget>

#include "core/time/scheduler.h"
#include "widgets/kept_backdrop.h"
#include "widgets/kept_paint.h"

namespace quorvalen {

class FrameAnimation;
class ProgressRing;

// The face of the floating processor button: a glowing circle in the success colour when
// connected, the error colour otherwise, with a progress ring while connecting.
class PuckBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 46;
    // Room around the circle for the glow and the enlarged face.
    static constexpr int kMargin = 18;

    PuckBody(Scheduler& scheduler, FrameAnimation* glow, QWidget* parent = nullptr);

    void setState(bool connected, bool connecting, bool dragging);
    // The part of the face its breathing repaints, in its own coordinates: all of it unless set (the button's
    // layer may show only the circle).
    void setShownPart(const QRect& part) { shownPart_ = part; }
    bool connected() const { return connected_; }
    bool connecting() const { return connecting_; }
    // The strength v of the face for a glow value g.
    static double strength(bool connected, double glow);
    // The breathing value: 0 to 1 and back over the glow animation's period.
    double glowValue() const;
    // The strength the face is drawn at: one of kBreathSteps + 1 steps, each within a level of the exact face.
    static constexpr int kBreathSteps = 128;
    static double breathStep(double strength);
    // How many times a face was drawn.
    int facesMade() const { return faces_.made(); }
    // How many breathing frames were painted over the kept pixels under the face, alone.
    int framesAlone() const { return backdrop_.framesAlone(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameAnimation* glow_;
    FrameAnimation* scale_;
    ProgressRing* ring_;
    bool connected_ = false;
    bool connecting_ = false;
    bool dragging_ = false;
    QRect shownPart_;
    // Every step of both breaths, connected or not.
    KeptPaint faces_{kBreathSteps + 1};
    // Being see-through, a breathing frame would repaint what lies under it first.
    KeptBackdrop backdrop_{*this};
};

}  // namespace quorvalen

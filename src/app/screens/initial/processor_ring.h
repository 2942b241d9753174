#pragma once

#include <QColor>
#include <QWidget>

#include "core/time/scheduler.h"
#include "screens/initial/home_facts.h"
#include "widgets/kept_backdrop.h"
#include "widgets/kept_paint.h"

namespace quorvalen {

class FrameAnimation;

// The state colour of a look: green when connected, red otherwise.
QColor processorLookColor(ProcessorLook look);

// The pill's pulsing ring with the Bluetooth symbol: a spreading halo while not connected, a turning
// arc while connecting, a breathing glow once connected. Hidden from assistive technology.
class ProcessorRing : public QWidget {
    Q_OBJECT
public:
    // Room around the ring for the halo, the glow and the arc.
    static constexpr int kOverflow = 16;

    ProcessorRing(Scheduler& scheduler, double diameter, QWidget* parent = nullptr);

    void setLook(ProcessorLook look);
    ProcessorLook look() const { return look_; }
    double diameter() const { return diameter_; }
    // The motion's value, 0..1, and whether it runs.
    double motion() const;
    bool moving() const;
    Millis period() const;
    // Reads the animation setting again.
    void followLook();

    static Millis periodOf(ProcessorLook look);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The motion runs only while the ring can be seen (home under another page hides it).
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointF centre() const { return QRectF(rect()).center(); }

    Scheduler& scheduler_;
    double diameter_;
    ProcessorLook look_ = ProcessorLook::notConnected;
    FrameAnimation* motion_ = nullptr;
    QWidget* arc_;
    // The tinted face, its border and the symbol change only with the look; the halo or glow under them moves.
    KeptPaint face_;
    // Over the moving stage, a frame of its own motion is painted alone over the pixels kept under it.
    KeptBackdrop backdrop_{*this};
};

}  // namespace quorvalen

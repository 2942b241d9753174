#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace quorvalen {

class FrameAnimation;

// A drawing driven by the phase of an animation: repaints on every tick of it, on its own,
// without touching the widgets around it.
class AnimatedDrawing : public QWidget {
    Q_OBJECT
public:
    AnimatedDrawing(FrameAnimation* animation, double restingPhase, QWidget* parent = nullptr);

protected:
    virtual void draw(QPainter& painter, double phase) = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<FrameAnimation> animation_;
    double restingPhase_;
};

// The colour with an alpha of 0..1.
QColor withAlphaF(QColor color, double alpha);

}  // namespace quorvalen

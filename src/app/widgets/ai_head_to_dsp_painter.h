#pragma once

#include "widgets/animated_drawing.h"

namespace quorvalen {

// The drawing of the assistant passing settings to the processor, driven by the phase of a
// repeating animation; repaints on every tick of it.
class AiHeadToDspPainter : public AnimatedDrawing {
    Q_OBJECT
public:
    struct Colors {
        QColor success;
        QColor alwaysWhite;
        QColor puckBody;
        bool operator==(const Colors&) const = default;
    };

    explicit AiHeadToDspPainter(FrameAnimation* flow, QWidget* parent = nullptr);

    // Repaints only when a colour differs.
    void setColors(const Colors& colors);
    const Colors& colors() const { return colors_; }

    static void paint(QPainter& painter, const QSizeF& size, double t, const Colors& colors);

protected:
    void draw(QPainter& painter, double phase) override { paint(painter, QSizeF(size()), phase, colors_); }

private:
    Colors colors_;
};

}  // namespace quorvalen

#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace quorvalen {

class FrameAnimation;

// The drawing of the assistant passing settings to the processor, driven by the phase of a
// repeating animation; repaints on every tick of it.
class AiHeadToDspPainter : public QWidget {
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
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<FrameAnimation> flow_;
    Colors colors_;
};

}  // namespace quorvalen

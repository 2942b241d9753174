#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRegion>

class QPainter;
class QPaintEvent;
class QWidget;

namespace quorvalen {

// For a see-through widget whose own animation repaints it over a window that stands still: a frame of the
// animation makes Qt repaint every widget under it first. This keeps the window's pixels under the widget as
// they were last painted there, and paints a frame with the widget opaque over them, so Qt repaints the widget
// alone. Before such a frame whatever else waits to be painted is painted (the widget see-through, so the pixels
// under it are kept again), and the frame is painted at once, so no kept pixel is older than what lies under it.
// Where nothing is kept yet, the size or place changed, or a widget stands above it, a frame is an ordinary update.
class KeptBackdrop {
public:
    explicit KeptBackdrop(QWidget& widget) : widget_(widget) {}

    // Repaints part (in the widget's coordinates) for a frame of the widget's own animation.
    void repaintFrame(const QRect& part) { repaintFrames({{this, part}}); }
    struct Frame {
        KeptBackdrop* backdrop;
        QRect part;
    };
    // Frames of several widgets of one window, painted in one pass (when the last open batch closes, while one is).
    static void repaintFrames(const QList<Frame>& frames);
    // While one lives, frames wait; the last one to close paints them, one pass per window.
    class FrameBatch {
    public:
        FrameBatch();
        ~FrameBatch();
        FrameBatch(const FrameBatch&) = delete;
        FrameBatch& operator=(const FrameBatch&) = delete;
    };
    ~KeptBackdrop();
    // First thing in the widget's paint event, on its painter: puts the kept pixels back under a frame painted
    // alone, or keeps the pixels just painted under the widget.
    void beginPaint(QPainter& painter, const QPaintEvent& event);

    // How many frames were painted alone.
    int framesAlone() const { return framesAlone_; }

private:
    static void paintFrames(const QList<Frame>& frames);
    bool canPaintAlone(const QRect& part) const;
    bool coveredAbove(const QRect& part) const;

    QWidget& widget_;
    // The widget's pixels in device pixels at its ratio; keptRegion_ (widget coordinates) is what holds the
    // window's pixels under it, painted at keptOffset_ in the window.
    QImage kept_;
    QRegion keptRegion_;
    QPoint keptOffset_;
    // What the last frame of part painted.
    QRect framePart_;
    QRegion frameRegion_;
    bool framePending_ = false;
    bool alone_ = false;
    int framesAlone_ = 0;
};

}  // namespace quorvalen

#pragma once

#include <QImage>
#include <QRegion>
#include <QTransform>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace quorvalen {

// A frame's work on threads of the global thread pool, in stages that run one after another, the tasks of a
// stage at once; the calling thread waits for the last. Qt's raster engine hands each call of many spans to that
// pool and waits for it; from a thread of the pool it fills them itself, so a frame of many such calls pays for
// one hand-off instead of one per call, and a frame woken once pays for the threads' wake-ups once.
// A band stage draws on the canvas's pixels with painters in the canvas's state: its rows split into bands, each
// drawn whole by `draw` on a picture of its own rows (so the engine rasterizes only what falls on them, and
// `draw` must be safe to run on several threads at once and must read no pixels of other rows).
// Bands can be drawn only where the canvas is the raster engine on an image, has no clip or view transform of its
// own, and is not redirected at a pixel ratio other than 1 or 2 (the offset would not come back exactly).
class PoolFrame {
public:
    explicit PoolFrame(QPainter& canvas);
    // Whether band stages can draw on the canvas.
    bool drawsOnCanvas() const { return world_.has_value(); }

    void addTasks(std::vector<std::function<void()>> tasks);
    void addBands(int bands, std::function<void(QPainter&)> draw);
    // The tasks of a band stage, to run in a stage with other tasks.
    std::vector<std::function<void()>> bandTasks(int bands, std::function<void(QPainter&)> draw);
    // The tasks of a band stage between the given edges, in the canvas's coordinates and increasing: band k
    // from edges[k] to edges[k + 1], at whole device rows. Rows outside the first and last edge are left to
    // other stages.
    std::vector<std::function<void()>> bandTasksBetween(const std::vector<qreal>& edges,
                                                        std::function<void(QPainter&)> draw);
    // How many bands of this canvas are worth drawing at once: no more than the pool's threads, since a band
    // repeats the frame's geometry.
    int bandsFor(int wanted) const;
    // Runs every stage and waits for them. False, having run nothing, where no thread of the pool is free, this is
    // a thread of the pool, or a band stage cannot draw on the canvas: the caller then does the work itself.
    bool run();

private:
    std::vector<std::function<void()>> bandTasksOnRows(const std::vector<int>& rows, std::function<void(QPainter&)> draw);

    QPainter& canvas_;
    std::optional<QTransform> world_;
    QImage* image_ = nullptr;
    QRegion systemClip_;
    QRect rows_;
    std::vector<std::vector<std::function<void()>>> stages_;
    bool hasBands_ = false;
};

// Edges from top to bottom that cut it into `bands` bands of about the same work, where a unit of height in
// [busyTop, busyBottom) is one of work and elsewhere `light`, and the last band does `lastExtra` more.
std::vector<qreal> balancedBandEdges(qreal top, qreal bottom, int bands, qreal busyTop, qreal busyBottom, qreal light,
                                     qreal lastExtra = 0);

// A frame of one band stage: `draw` in `bands` bands (one by default).
bool paintOnPoolThreads(QPainter& canvas, int bands, const std::function<void(QPainter&)>& draw);
bool paintOnPoolThread(QPainter& canvas, const std::function<void(QPainter&)>& draw);

// Draws through paintOnPoolThreads where it can, else on the canvas here.
void paintPreferringPool(QPainter& canvas, const std::function<void(QPainter&)>& draw, int bands = 1);

}  // namespace quorvalen

#pragma once

#include <functional>

class QPainter;

namespace quorvalen {

// Runs `draw` on a thread of the global thread pool with a painter on the same pixels and in the same state as
// `canvas`, and waits for it. Qt's raster engine hands each call of many spans to that pool and waits for it;
// from a thread of the pool it fills them itself, so a frame of many such calls pays for one hand-off instead
// of one per call. Draws nothing and returns false where the canvas is not the raster engine on an image, has
// a clip or a view transform of its own, is redirected at a pixel ratio other than 1 or 2 (the offset would not
// come back exactly), this is a thread of the pool, or the pool has no free thread; the caller then draws on
// the canvas itself.
bool paintOnPoolThread(QPainter& canvas, const std::function<void(QPainter&)>& draw);

// Draws through paintOnPoolThread where it can, else on the canvas here.
void paintPreferringPool(QPainter& canvas, const std::function<void(QPainter&)>& draw);

}  // namespace quorvalen

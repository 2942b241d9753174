/*
 * Runs a widget's animation frame through two flushes of the window's update requests: the first
 * paints whatever already waits, the second paints the frames, with widgets that can go alone
 * marked opaque. That second flush reaches beginPaint, which either draws kept_ back or copies
 * fresh pixels out of the backing store into it. The two halves talk through framePending_,
 * framePart_ and alone_, set just before the flush. Batch depth and waiting frames are shared by
 * all backdrops without a lock, so everything here belongs on the GUI thread.
 */
#include "widgets/kept_backdrop.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <utility>

namespace quorvalen {

namespace {

// The window's backing-store picture the painter paints on; null for anything else (a grab, a picture).
const QImage* backingStoreImage(QPainter& painter, const QWidget& widget) {
    QBackingStore* store = widget.window() ? widget.window()->backingStore() : nullptr;
    QPaintEngine* engine = painter.paintEngine();
    if (!store || !engine || !engine->paintDevice() || engine->paintDevice() != store->paintDevice()) return nullptr;
    // The device type is checked before the cast, since a backing store's paint device need not be
    // a QImage.
    if (engine->paintDevice()->devType() != QInternal::Image) return nullptr;
    const auto* image = static_cast<const QImage*>(engine->paintDevice());
    return image->depth() == 32 ? image : nullptr;
}

// True when the painter maps the widget's pixels onto whole device pixels: a shift by whole pixels and a whole
// ratio.
bool mapsWholePixels(const QTransform& t) {
    const auto whole = [](qreal v) { return v == std::round(v); };
    // For example, scale 2 with a shift of (30, 10) passes, while scale 1.5 or a shift of 10.5 is
    // refused, because kept pixels could then not be copied one to one.
    return t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() >= 1 && whole(t.m11()) &&
           whole(t.dx()) && whole(t.dy());
}

int batchDepth = 0;
QList<KeptBackdrop::Frame>& batchedFrames() {
    static QList<KeptBackdrop::Frame> frames;
    return frames;
}

}  // namespace

KeptBackdrop::~KeptBackdrop() {
    // Waiting frames hold bare pointers, so those of a dying backdrop must go before the batch
    // closes and follows them.
    batchedFrames().removeIf([this](const Frame& f) { return f.backdrop == this; });
}

KeptBackdrop::FrameBatch::FrameBatch() { ++batchDepth; }

KeptBackdrop::FrameBatch::~FrameBatch() {
    // Batches nest: closing an inner one takes the depth from 2 to 1 and paints nothing.
    if (--batchDepth > 0) return;
    // The shared list is emptied before painting, so a batch opened during a paint does not find
    // these frames again.
    QList<Frame> waiting = std::exchange(batchedFrames(), {});
    while (!waiting.isEmpty()) {
        const QWidget* window = waiting.front().backdrop->widget_.window();
        QList<Frame> ofWindow;
        // Moves out all frames of the first one's window, so frames of windows A, B, A take two
        // passes. The front frame always matches, so each round shrinks the list.
        waiting.removeIf([&](const Frame& f) {
            if (f.backdrop->widget_.window() != window) return false;
            ofWindow << f;
            return true;
        });
        paintFrames(ofWindow);
    }
}

void KeptBackdrop::repaintFrames(const QList<Frame>& frames) {
    if (batchDepth > 0) {
        batchedFrames() << frames;
        return;
    }
    paintFrames(frames);
}

void KeptBackdrop::paintFrames(const QList<Frame>& frames) {
    if (frames.isEmpty()) return;
    QWidget* window = frames.front().backdrop->widget_.window();
    if (!window) return;
    // Whatever else waits goes first, painted under the widgets and kept.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    QList<KeptBackdrop*> alone;
    for (const Frame& frame : frames) {
        KeptBackdrop& b = *frame.backdrop;
        if (!b.widget_.isVisible() || frame.part.isEmpty() || b.widget_.window() != window) continue;
        // Set for ordinary frames too: beginPaint then records frameRegion_, without which no
        // later frame can be painted alone.
        b.framePending_ = true;
        b.framePart_ = frame.part;
        if (b.canPaintAlone(frame.part)) {
            // Opaque only for this pass, painted at once, so no later repaint under it leaves it out.
            b.widget_.setAttribute(Qt::WA_OpaquePaintEvent, true);
            b.alone_ = true;
            alone << &b;
        }
        b.widget_.update(frame.part);
    }
    // update() only schedules; sending the request here paints before the opaque attribute is
    // taken back below.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    for (KeptBackdrop* b : alone) {
        b->alone_ = false;
        b->widget_.setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
}

bool KeptBackdrop::canPaintAlone(const QRect& part) const {
    if (kept_.isNull() || frameRegion_.isEmpty() || part != framePart_) return false;
    if (kept_.size() != (widget_.size() * widget_.devicePixelRatioF()) || kept_.devicePixelRatio() != widget_.devicePixelRatioF())
        return false;
    // After a move within the window, other pixels lie under the widget than those kept.
    if (widget_.mapTo(widget_.window(), QPoint(0, 0)) != keptOffset_) return false;
    // Each pixel the last frame painted must have a kept one, or the opaque pass would have
    // nothing to put under it.
    if (!(frameRegion_ - keptRegion_).isEmpty()) return false;
    return !coveredAbove(part);
}

// A shown widget above it over the part would be painted over by a frame painted alone.
bool KeptBackdrop::coveredAbove(const QRect& part) const {
    const QWidget* window = widget_.window();
    QRect area(widget_.mapTo(window, part.topLeft()), part.size());
    for (const QWidget* w = &widget_; w != window && w->parentWidget(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const QRect inParent(parent->mapFrom(window, area.topLeft()), area.size());
        const QObjectList& siblings = parent->children();
        // Qt keeps children in stacking order, so only later siblings can lie above. The walk
        // repeats this for each ancestor, as a sibling of a parent can cover the widget too.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
            if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
            // A mask is in the sibling's own coordinates, so it is shifted by its position into
            // the parent's, where the part is compared.
            const QRegion shown = sibling->mask().isEmpty() ? QRegion(sibling->geometry())
                                                            : sibling->mask().translated(sibling->pos());
            if (shown.intersects(inParent)) return true;
        }
    }
    return false;
}

void KeptBackdrop::beginPaint(QPainter& painter, const QPaintEvent& event) {
    const QRegion region = event.region();
    const bool frame = framePending_;
    framePending_ = false;
    // The event's region may hold other updates merged in; only what falls within the frame's part
    // counts.
    if (frame) frameRegion_ = region & framePart_;
    const QImage* store = backingStoreImage(painter, widget_);
    if (!store || !mapsWholePixels(painter.deviceTransform())) {
        // Nothing to keep from there; a frame alone needs the kept pixels again.
        if (store) keptRegion_ = QRegion();
        return;
    }
    const qreal ratio = widget_.devicePixelRatioF();
    if (alone_ && widget_.testAttribute(Qt::WA_OpaquePaintEvent)) {
        painter.save();
        painter.setClipRegion(keptRegion_, Qt::IntersectClip);
        // Source replaces the pixels instead of blending, so kept alpha values arrive unchanged.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), kept_);
        painter.restore();
        ++framesAlone_;
        // A part never kept (the region grew since) is painted see-through next.
        const QRegion missing = region - keptRegion_;
        if (!missing.isEmpty()) widget_.update(missing);
        return;
    }
    // See-through: what lies under the region was just painted.
    const QPoint offset = widget_.mapTo(widget_.window(), QPoint(0, 0));
    const QSize pixels = widget_.size() * ratio;
    if (kept_.size() != pixels || kept_.format() != store->format() || kept_.devicePixelRatio() != ratio ||
        offset != keptOffset_) {
        kept_ = QImage(pixels, store->format());
        kept_.setDevicePixelRatio(ratio);
        // A new QImage starts with undefined pixels, so none count as kept until copied below.
        keptRegion_ = QRegion();
        keptOffset_ = offset;
    }
    const QTransform toDevice = painter.deviceTransform();
    const QRect storeRect = store->rect();
    QPainter keep(&kept_);
    keep.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region & QRect(QPoint(0, 0), widget_.size())) {
        // With scale 2 and shift (30, 10), a 10 by 10 rectangle at (5, 5) is read from the store
        // at (40, 20), 20 by 20. The piece's ratio of 2 makes it land as 10 by 10 again.
        const QRect device = toDevice.mapRect(r);
        // A rectangle reaching outside the store is skipped whole and not added to keptRegion_.
        if (!storeRect.contains(device)) continue;
        QImage piece = store->copy(device);
        piece.setDevicePixelRatio(ratio);
        keep.drawImage(r.topLeft(), piece);
        keptRegion_ += r;
    }
}

}  // namespace quorvalen

#include "widgets/frosted_backdrop.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "widgets/image_blur.h"
#include "widgets/layer_stack.h"

namespace quorvalen {

namespace {

constexpr const char* kFrostedProperty = "quorvalen_frosted";
constexpr const char* kStoreName = "quorvalen_frosted_captures";
int gCaptures = 0;

struct Capture {
    QImage image;
    QSize windowSize;
    double sigma = 0;
};

// Captures of one window, by the layer widget they were taken up to.
class CaptureStore : public QObject {
public:
    using QObject::QObject;
    QHash<const QWidget*, Capture> captures;
    bool capturing = false;

    static CaptureStore* of(QWidget* window, bool create) {
        auto* store = dynamic_cast<CaptureStore*>(window->findChild<QObject*>(kStoreName, Qt::FindDirectChildrenOnly));
        if (!store && create) {
            store = new CaptureStore(window);
            store->setObjectName(kStoreName);
        }
        return store;
    }
};

// The widget whose subtree ends the capture of a surface: the layer of the layer stack the
// surface lives in, else the window.
QWidget* cutOf(QWidget* surface) {
    for (QWidget* w = surface; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<LayerStack*>(w->parentWidget())) return w;
    return surface->window();
}

// Paints the tree in painting order up to the end of cut's subtree; true when cut was reached.
bool renderTree(QPainter& painter, QWidget* widget, QWidget* window, const QWidget* cut) {
    if (!FrostedBackdrop::isFrosted(widget)) {
        painter.save();
        painter.translate(widget->mapTo(window, QPoint(0, 0)));
        const bool filled = widget->isWindow() || widget->autoFillBackground();
        widget->render(&painter, QPoint(), QRegion(), filled ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        painter.restore();
        for (QObject* child : widget->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isWindow() || w->isHidden()) continue;
            if (renderTree(painter, w, window, cut)) return true;
        }
    }
    return widget == cut;
}

Capture capture(QWidget* window, const QWidget* cut, double sigma) {
    const QSize size = window->size();
    QImage image(QSize(int(std::ceil(size.width() / double(FrostedBackdrop::kDownscale))),
                       int(std::ceil(size.height() / double(FrostedBackdrop::kDownscale)))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(1.0 / FrostedBackdrop::kDownscale, 1.0 / FrostedBackdrop::kDownscale);
        renderTree(painter, window, window, cut);
    }
    ++gCaptures;
    return Capture{blurImage(image, sigma / FrostedBackdrop::kDownscale), size, sigma};
}

}  // namespace

void FrostedBackdrop::markFrosted(QWidget* surface) { surface->setProperty(kFrostedProperty, true); }

bool FrostedBackdrop::isFrosted(const QWidget* widget) { return widget->property(kFrostedProperty).toBool(); }

void FrostedBackdrop::paintBehind(QPainter& painter, QWidget* surface, const QPainterPath& clip, double sigma) {
    QWidget* window = surface->window();
    CaptureStore* store = CaptureStore::of(window, true);
    // A surface painted while a capture runs (through render) draws no backdrop of its own.
    if (store->capturing) return;
    const QWidget* cut = cutOf(surface);
    auto it = store->captures.find(cut);
    if (it == store->captures.end() || it->windowSize != window->size() || it->sigma != sigma) {
        store->capturing = true;
        Capture fresh = capture(window, cut, sigma);
        store->capturing = false;
        it = store->captures.insert(cut, std::move(fresh));
    }
    const QRect area = QRect(surface->mapTo(window, QPoint(0, 0)), surface->size());
    const QRectF source(area.x() / double(kDownscale), area.y() / double(kDownscale), area.width() / double(kDownscale),
                        area.height() / double(kDownscale));
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(surface->size())), it->image, source);
    painter.restore();
}

void FrostedBackdrop::invalidate(const QWidget* anyInWindow) {
    if (!anyInWindow) return;
    if (CaptureStore* store = CaptureStore::of(anyInWindow->window(), false)) {
        if (store->capturing || store->captures.isEmpty()) return;
        store->captures.clear();
        // The surfaces are asked to repaint from the event loop: a surface that goes away while its
        // parent deletes its children lands here mid-way, when the widget tree cannot be walked.
        QTimer::singleShot(0, store, [store] {
            auto* window = static_cast<QWidget*>(store->parent());
            for (QWidget* w : window->findChildren<QWidget*>())
                if (FrostedBackdrop::isFrosted(w)) w->update();
        });
    }
}

int FrostedBackdrop::captureCount() { return gCaptures; }

}  // namespace quorvalen

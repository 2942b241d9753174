#include "widgets/pool_thread_painting.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <optional>

namespace quorvalen {

namespace {

// The canvas's transform to its own logical coordinates on the image, such that the image's pixel ratio
// gives back the canvas's device transform exactly; none where that is not exact.
std::optional<QTransform> worldOn(const QPainter& canvas, const QImage& image) {
    if (canvas.viewTransformEnabled()) return std::nullopt;
    if (canvas.device() == &image) return canvas.worldTransform();
    // Painted through a redirection (a widget on its backing store): the device transform holds the offset.
    const qreal ratio = image.devicePixelRatio();
    if (ratio != 1.0 && ratio != 2.0) return std::nullopt;
    if (!canvas.device() || canvas.device()->devicePixelRatioF() != ratio) return std::nullopt;
    return canvas.deviceTransform() * QTransform::fromScale(1.0 / ratio, 1.0 / ratio);
}

}  // namespace

bool paintOnPoolThread(QPainter& canvas, const std::function<void(QPainter&)>& draw) {
    // On a thread of the pool the engine fills every call itself already.
    if (QThreadPool::globalInstance()->contains(QThread::currentThread())) return false;
    QPaintEngine* engine = canvas.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || canvas.hasClipping()) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const QImage& image = *static_cast<const QImage*>(device);
    const std::optional<QTransform> world = worldOn(canvas, image);
    if (!world) return false;
    // The same pixels: the canvas's engine has its image detached already.
    QImage pixels(const_cast<uchar*>(image.constBits()), image.width(), image.height(), image.bytesPerLine(),
                  image.format());
    pixels.setDevicePixelRatio(image.devicePixelRatio());
    if (!engine->systemClip().isEmpty()) pixels.paintEngine()->setSystemClip(engine->systemClip());
    QSemaphore done;
    auto job = [&] {
        {
            QPainter p(&pixels);
            p.setRenderHints(canvas.renderHints());
            p.setCompositionMode(canvas.compositionMode());
            p.setOpacity(canvas.opacity());
            p.setPen(canvas.pen());
            p.setBrush(canvas.brush());
            p.setBrushOrigin(canvas.brushOrigin());
            p.setFont(canvas.font());
            p.setBackground(canvas.background());
            p.setBackgroundMode(canvas.backgroundMode());
            p.setLayoutDirection(canvas.layoutDirection());
            p.setWorldTransform(*world);
            draw(p);
        }
        done.release();
    };
    // Only on a thread that is free now: behind long jobs of the pool a frame would wait for them. The thread of
    // the previous frame may still be on its way back to the pool (on one core it stays so until this thread
    // sleeps; a yield rarely lets it run), so a refusal is tried once more after the shortest sleep.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool->tryStart(job)) {
        QThread::usleep(1);
        if (!pool->tryStart(job)) return false;
    }
    done.acquire();
    return true;
}

void paintPreferringPool(QPainter& canvas, const std::function<void(QPainter&)>& draw) {
    if (!paintOnPoolThread(canvas, draw)) draw(canvas);
}

}  // namespace quorvalen

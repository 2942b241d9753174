#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThreadPool>
#include <QWidget>

#include "widgets/pool_thread_painting.h"

namespace quorvalen::testing {
namespace {

// Long antialiased fills and strokes in the pen, brush and opacity the canvas had before.
void drawShapes(QPainter& p) {
    p.drawEllipse(QPointF(60, 50), 52, 41);
    QPainterPath wedge;
    wedge.moveTo(5, 95);
    wedge.lineTo(115, 8);
    wedge.lineTo(118, 99);
    wedge.closeSubpath();
    p.fillPath(wedge, QColor(30, 200, 90, 170));
    p.strokePath(wedge, QPen(QColor(250, 40, 10), 3.5));
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 120, 240), 2.5));
    p.setBrush(QColor(200, 180, 40, 200));
    p.setOpacity(0.85);
}

enum class Route { direct, pool };

QImage imageOf(Route route, qreal ratio, const QTransform& world, bool* pooled = nullptr) {
    QImage image(QSize(130, 110) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(10, 10, 14));
    QPainter p(&image);
    prepare(p);
    p.setWorldTransform(world);
    const bool onPool = route == Route::pool && paintOnPoolThread(p, drawShapes);
    if (!onPool) drawShapes(p);
    if (pooled) *pooled = onPool;
    return image;
}

class ShapesWidget : public QWidget {
public:
    ShapesWidget(Route route, QWidget* parent) : QWidget(parent), route_(route) {}
    bool pooled = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        prepare(p);
        pooled = route_ == Route::pool && paintOnPoolThread(p, drawShapes);
        if (!pooled) drawShapes(p);
    }

private:
    Route route_;
};

TEST(PoolThreadPainting, SamePixelsAsOnTheCanvas) {
    struct Case {
        const char* what;
        qreal ratio;
        QTransform world;
    } cases[] = {
        {"plain", 1, {}},
        {"moved and turned", 1, QTransform::fromTranslate(7.5, -3.25).rotate(4)},
        {"pixel ratio 2", 2, QTransform::fromTranslate(0.5, 1)},
        {"pixel ratio 1.5", 1.5, QTransform::fromScale(0.9, 1.1)},
    };
    for (const Case& c : cases) {
        bool pooled = false;
        const QImage onPool = imageOf(Route::pool, c.ratio, c.world, &pooled);
        EXPECT_TRUE(pooled) << c.what;
        EXPECT_EQ(onPool, imageOf(Route::direct, c.ratio, c.world)) << c.what;
    }
}

// A widget is painted through a redirection to its window's picture, offset and clipped to what needs paint.
TEST(PoolThreadPainting, AWidgetOffsetInItsWindow) {
    auto grabOf = [](Route route, bool* pooled) {
        QWidget window;
        window.resize(170, 150);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(QColor(40, 30, 60)));
        ShapesWidget shapes(route, &window);
        shapes.setGeometry(17, 23, 130, 110);
        const QImage picture = window.grab(QRect(0, 0, 160, 140)).toImage();
        *pooled = shapes.pooled;
        return picture;
    };
    bool pooled = false, direct = true;
    const QImage onPool = grabOf(Route::pool, &pooled);
    EXPECT_TRUE(pooled);
    EXPECT_EQ(onPool, grabOf(Route::direct, &direct));
    EXPECT_FALSE(direct);
}

TEST(PoolThreadPainting, LeftToTheCallerWhereItCannotMatch) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    auto refused = [&](QPainter& p) {
        bool drew = false;
        const bool pooled = paintOnPoolThread(p, [&](QPainter&) { drew = true; });
        return !pooled && !drew;
    };
    {
        QPainter p(&image);
        p.setClipRect(QRect(5, 5, 20, 20));
        EXPECT_TRUE(refused(p)) << "a clip of the canvas's own";
    }
    {
        QPainter p(&image);
        p.setWindow(0, 0, 20, 20);
        EXPECT_TRUE(refused(p)) << "a view transform";
    }
    {
        bool fromPool = false;
        QSemaphore done;
        QThreadPool::globalInstance()->start([&] {
            QImage other(8, 8, QImage::Format_ARGB32_Premultiplied);
            QPainter q(&other);
            fromPool = refused(q);
            done.release();
        });
        done.acquire();
        EXPECT_TRUE(fromPool) << "already on a thread of the pool";
    }
    {
        // Every thread of the pool held by a long job: the frame does not wait behind them.
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore started;
        QSemaphore release;
        for (int i = 0; i < threads; ++i) {
            pool->start([&] {
                started.release();
                release.acquire();
            });
        }
        started.acquire(threads);
        QPainter p(&image);
        EXPECT_TRUE(refused(p)) << "no free thread in the pool";
        p.end();
        release.release(threads);
        pool->waitForDone();
    }
    EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace quorvalen::testing

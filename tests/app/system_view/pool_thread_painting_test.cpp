#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPaintEngine>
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

QImage imageOf(Route route, qreal ratio, const QTransform& world, bool* pooled = nullptr, int bands = 1) {
    QImage image(QSize(130, 110) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(10, 10, 14));
    QPainter p(&image);
    prepare(p);
    p.setWorldTransform(world);
    const bool onPool = route == Route::pool && paintOnPoolThreads(p, bands, drawShapes);
    if (!onPool) drawShapes(p);
    if (pooled) *pooled = onPool;
    return image;
}

class ShapesWidget : public QWidget {
public:
    ShapesWidget(Route route, QWidget* parent, int bands = 1) : QWidget(parent), route_(route), bands_(bands) {}
    bool pooled = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        prepare(p);
        pooled = route_ == Route::pool && paintOnPoolThreads(p, bands_, drawShapes);
        if (!pooled) drawShapes(p);
    }

private:
    Route route_;
    int bands_;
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
        const QImage direct = imageOf(Route::direct, c.ratio, c.world);
        // One band, and bands whose edges cross the shapes' antialiased edges and strokes.
        for (const int bands : {1, 3, 7}) {
            // The last frame's threads back in the pool first: one still on its way there is refused, and the
            // frame is then painted here, as it should be, but not on the route this test is about.
            QThreadPool::globalInstance()->waitForDone();
            bool pooled = false;
            const QImage onPool = imageOf(Route::pool, c.ratio, c.world, &pooled, bands);
            EXPECT_TRUE(pooled) << c.what << ", bands " << bands;
            EXPECT_EQ(onPool, direct) << c.what << ", bands " << bands;
        }
    }
}

// Bands between chosen edges, in two calls that meet at one edge (at a fraction of a logical row), give the
// pixels of one paint.
TEST(PoolThreadPainting, BandsBetweenEdgesMeetExactly) {
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage direct = imageOf(Route::direct, ratio, {});
        QImage image(QSize(130, 110) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(10, 10, 14));
        {
            QPainter p(&image);
            prepare(p);
            PoolFrame frame(p);
            auto tasks = frame.bandTasksBetween({-20, 12.5, 40.25, 63.5}, drawShapes);
            for (auto& task : frame.bandTasksBetween({63.5, 200}, drawShapes)) tasks.push_back(std::move(task));
            EXPECT_EQ(tasks.size(), 4u) << ratio;
            frame.addTasks(std::move(tasks));
            EXPECT_TRUE(frame.run()) << ratio;
        }
        EXPECT_EQ(image, direct) << ratio;
    }
}

TEST(PoolThreadPainting, BalancedEdgesGiveEachBandItsShare) {
    struct Case {
        const char* what;
        qreal busyTop, busyBottom, light, lastExtra;
        int bands;
        std::vector<qreal> edges;
    } cases[] = {
        {"busy everywhere", 0, 100, 0.1, 0, 4, {0, 25, 50, 75, 100}},
        {"nothing busy, light even", 50, 50, 0.5, 0, 2, {0, 50, 100}},
        {"busy middle, light free", 40, 60, 0, 0, 4, {0, 45, 50, 55, 100}},
        {"light rows count", 0, 50, 0.5, 0, 3, {0, 25, 50, 100}},
        {"the last band's extra", 0, 100, 0.1, 50, 3, {0, 50, 100, 100}},
        {"busy rows out of range", -30, 300, 1, 0, 2, {0, 50, 100}},
    };
    for (const Case& c : cases) {
        const std::vector<qreal> edges = balancedBandEdges(0, 100, c.bands, c.busyTop, c.busyBottom, c.light, c.lastExtra);
        ASSERT_EQ(edges.size(), c.edges.size()) << c.what;
        for (size_t k = 0; k < edges.size(); ++k) EXPECT_NEAR(edges[k], c.edges[k], 1e-9) << c.what << ", edge " << k;
    }
}

// A widget is painted through a redirection to its window's picture, offset and clipped to what needs paint.
TEST(PoolThreadPainting, AWidgetOffsetInItsWindow) {
    auto grabOf = [](Route route, bool* pooled, int bands, const QRect& area) {
        QWidget window;
        window.resize(170, 150);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(QColor(40, 30, 60)));
        ShapesWidget shapes(route, &window, bands);
        shapes.setGeometry(17, 23, 130, 110);
        const QImage picture = window.grab(area).toImage();
        *pooled = shapes.pooled;
        return picture;
    };
    // The whole window, and a part that cuts the widget (its paint is clipped to what is grabbed).
    for (const QRect& area : {QRect(0, 0, 160, 140), QRect(30, 41, 97, 63)}) {
        bool direct = true;
        const QImage plain = grabOf(Route::direct, &direct, 1, area);
        EXPECT_FALSE(direct);
        for (const int bands : {1, 4}) {
            QThreadPool::globalInstance()->waitForDone();
            bool pooled = false;
            EXPECT_EQ(grabOf(Route::pool, &pooled, bands, area), plain) << "bands " << bands;
            EXPECT_TRUE(pooled) << "bands " << bands;
        }
    }
}

// A paint renews only its region (two strips here): rows between them, children's pixels there, stay as they are.
TEST(PoolThreadPainting, OnlyWhatThePaintRenews) {
    QImage image(60, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QRegion renewed = QRegion(0, 0, 60, 10) + QRegion(0, 90, 60, 10);
    {
        QPainter p(&image);
        p.paintEngine()->setSystemClip(renewed);
        EXPECT_TRUE(paintOnPoolThreads(p, 4, [](QPainter& q) { q.fillRect(QRect(0, 0, 60, 100), Qt::red); }));
    }
    for (int y = 0; y < image.height(); ++y)
        EXPECT_EQ(QColor(image.pixel(30, y)), renewed.contains(QPoint(30, y)) ? QColor(Qt::red) : QColor(Qt::black))
            << "row " << y;
}

// One thread of the pool free and the others held by long jobs: the frame runs on the free one, the further
// thread it asked for waits in the queue, and the frame does not wait for that one; once let go, the queued
// thread finds nothing left.
TEST(PoolThreadPainting, AFurtherThreadStillBusyIsNotWaitedFor) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // A further thread of an earlier frame may still be on its way back; it would take the one free thread.
    pool->waitForDone();
    const int held = std::max(pool->maxThreadCount() - 1, 0);
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < held; ++i)
        pool->start([&] {
            started.release();
            release.tryAcquire(1, 20000);
        });
    started.acquire(held);
    QElapsedTimer clock;
    clock.start();
    bool pooled = false;
    const QImage image = imageOf(Route::pool, 1, QTransform(), &pooled, 4);
    EXPECT_LT(clock.elapsed(), 10000);
    release.release(held);
    pool->waitForDone();
    EXPECT_TRUE(pooled);
    EXPECT_EQ(image, imageOf(Route::direct, 1, QTransform()));
}

// The further threads are woken while the first one is still in its first task (by that thread, once the caller
// waits): a first task that waits for the second one ends.
TEST(PoolThreadPainting, TheSecondTaskRunsWhileTheFirstIsStillRunning) {
    if (QThreadPool::globalInstance()->maxThreadCount() < 2) GTEST_SKIP() << "one thread in the pool";
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    PoolFrame frame(canvas);
    QSemaphore secondStarted;
    bool sawSecond = false;
    frame.addTasks({[&] { sawSecond = secondStarted.tryAcquire(1, 20000); }, [&] { secondStarted.release(); }});
    ASSERT_TRUE(frame.run());
    EXPECT_TRUE(sawSecond);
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

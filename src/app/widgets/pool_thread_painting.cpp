#include "widgets/pool_thread_painting.h"

#include <QPaintEngine>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <memory>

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

void copyState(const QPainter& from, QPainter& to) {
    to.setRenderHints(from.renderHints());
    to.setCompositionMode(from.compositionMode());
    to.setOpacity(from.opacity());
    to.setPen(from.pen());
    to.setBrush(from.brush());
    to.setBrushOrigin(from.brushOrigin());
    to.setFont(from.font());
    to.setBackground(from.background());
    to.setBackgroundMode(from.backgroundMode());
    to.setLayoutDirection(from.layoutDirection());
}

// Until `count` reaches `target`: the threads of a frame are awake, and waking a sleeping one costs far more
// than a stage's wait.
void waitUntil(const std::atomic<int>& count, int target) {
    while (count.load(std::memory_order_acquire) < target) QThread::yieldCurrentThread();
}

struct StageTask {
    const std::function<void()>* run;
    int stage;
};

// Shared with the jobs, which may outlive runStages; a job reads the tasks only while one is left to take,
// which is before runStages returns.
struct StageProgress {
    explicit StageProgress(size_t stages) : done(new std::atomic<int>[stages]) {
        for (size_t s = 0; s < stages; ++s) done[s].store(0);
    }
    std::vector<StageTask> tasks;
    std::vector<int> sizes;
    std::atomic<int> next{0};
    std::atomic<int> completed{0};
    // Further threads still to start, and whether the caller is about to sleep.
    std::atomic<int> helpers{0};
    std::atomic<bool> callerWaits{false};
    std::unique_ptr<std::atomic<int>[]> done;
    QSemaphore finished;
};

void runStageJob(const std::shared_ptr<StageProgress>& progress, bool first);

// A further thread is queued where the pool refuses it: the previous frame's threads may still be on their way
// back to the pool (on a busy core for a while); one that comes after the last task was taken finds nothing
// left and only lets go of the shared progress.
void startHelpers(const std::shared_ptr<StageProgress>& progress) {
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int n = progress->helpers.exchange(0); n > 0; --n) {
        auto job = [progress] { runStageJob(progress, false); };
        if (!pool->tryStart(job)) pool->start(job);
    }
}

// The first thread wakes the further ones once the caller sleeps: woken by the caller, they may all be placed on
// the one core that is idle at that moment and wait there for milliseconds while the caller's core goes idle.
void wakeHelpersOnceTheCallerSleeps(const std::shared_ptr<StageProgress>& progress) {
    if (progress->helpers.load(std::memory_order_relaxed) == 0) return;
    while (!progress->callerWaits.load(std::memory_order_acquire)) QThread::yieldCurrentThread();
    // A few microseconds more, for the caller's core to go idle.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
    startHelpers(progress);
}

void runStageJob(const std::shared_ptr<StageProgress>& progress, bool first) {
    if (first) wakeHelpersOnceTheCallerSleeps(progress);
    const int count = int(progress->tasks.size());
    for (int i = progress->next++; i < count; i = progress->next++) {
        const StageTask task = progress->tasks[size_t(i)];
        if (task.stage > 0) waitUntil(progress->done[size_t(task.stage) - 1], progress->sizes[size_t(task.stage) - 1]);
        (*task.run)();
        progress->done[size_t(task.stage)].fetch_add(1, std::memory_order_release);
        if (progress->completed.fetch_add(1, std::memory_order_acq_rel) + 1 == count) progress->finished.release();
    }
}

// Runs the stages one after another on threads of the pool, the tasks of a stage at once, and waits for the last
// task. The first thread must be free now: behind long jobs of the pool a frame would wait for them. False,
// having run nothing, where no thread started.
bool runStages(const std::vector<std::vector<std::function<void()>>>& stages) {
    auto progress = std::make_shared<StageProgress>(stages.size());
    size_t widest = 0;
    for (size_t s = 0; s < stages.size(); ++s) {
        widest = std::max(widest, stages[s].size());
        progress->sizes.push_back(int(stages[s].size()));
        for (const std::function<void()>& task : stages[s]) progress->tasks.push_back({&task, int(s)});
    }
    if (progress->tasks.empty()) return true;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = std::min(int(widest), std::max(1, pool->maxThreadCount()));
    progress->helpers.store(threads - 1);
    const auto job = [progress] { runStageJob(progress, true); };
    if (!pool->tryStart(job)) {
        QThread::usleep(1);
        if (!pool->tryStart(job)) return false;
    }
    progress->callerWaits.store(true, std::memory_order_release);
    progress->finished.acquire();
    return true;
}

}  // namespace

PoolFrame::PoolFrame(QPainter& canvas) : canvas_(canvas) {
    QPaintEngine* engine = canvas.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || canvas.hasClipping()) return;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    image_ = static_cast<QImage*>(device);
    world_ = worldOn(canvas, *image_);
    systemClip_ = engine->systemClip();
    rows_ = systemClip_.isEmpty() ? image_->rect() : systemClip_.boundingRect() & image_->rect();
}

void PoolFrame::addTasks(std::vector<std::function<void()>> tasks) {
    if (!tasks.empty()) stages_.push_back(std::move(tasks));
}

void PoolFrame::addBands(int bands, std::function<void(QPainter&)> draw) {
    addTasks(bandTasks(bands, std::move(draw)));
}

int PoolFrame::bandsFor(int wanted) const {
    return std::clamp(wanted, 1, std::max(1, std::min(QThreadPool::globalInstance()->maxThreadCount(), rows_.height() / 8)));
}

std::vector<std::function<void()>> PoolFrame::bandTasks(int bands, std::function<void(QPainter&)> draw) {
    hasBands_ = true;
    if (!world_ || rows_.isEmpty()) return {};
    bands = bandsFor(bands);
    std::vector<int> rows;
    for (int b = 0; b <= bands; ++b) rows.push_back(rows_.top() + int(qint64(rows_.height()) * b / bands));
    return bandTasksOnRows(rows, std::move(draw));
}

std::vector<std::function<void()>> PoolFrame::bandTasksBetween(const std::vector<qreal>& edges,
                                                               std::function<void(QPainter&)> draw) {
    hasBands_ = true;
    if (!world_ || rows_.isEmpty() || edges.size() < 2) return {};
    // An edge falls on the device row its point maps into, so that bands of two calls meeting at one edge meet
    // exactly; the transform is a translation and a scale here.
    const QTransform toDevice = canvas_.deviceTransform();
    std::vector<int> rows;
    for (const qreal edge : edges) {
        const qreal y = toDevice.map(QPointF(0, edge)).y();
        const int row = std::clamp(int(std::floor(y + 0.5)), rows_.top(), rows_.bottom() + 1);
        rows.push_back(rows.empty() ? row : std::max(row, rows.back()));
    }
    return bandTasksOnRows(rows, std::move(draw));
}

std::vector<std::function<void()>> PoolFrame::bandTasksOnRows(const std::vector<int>& rows,
                                                              std::function<void(QPainter&)> draw) {
    auto shared = std::make_shared<const std::function<void(QPainter&)>>(std::move(draw));
    std::vector<std::function<void()>> stage;
    for (size_t b = 0; b + 1 < rows.size(); ++b) {
        // The device rows [top, bottom) on the same pixels: the canvas's engine has its image detached already.
        const int top = rows[b];
        const int bottom = rows[b + 1];
        if (bottom <= top) continue;
        // What the paint renews of the band's rows; a band of none is not painted (an empty clip clips nothing).
        const QRegion clip =
            systemClip_.isEmpty() ? QRegion() : systemClip_.translated(0, -top) & QRect(0, 0, image_->width(), bottom - top);
        if (!systemClip_.isEmpty() && clip.isEmpty()) continue;
        stage.push_back([this, shared, top, bottom, clip] {
            const QImage& image = *image_;
            const qreal ratio = image.devicePixelRatio();
            QImage pixels(const_cast<uchar*>(image.constBits()) + qsizetype(top) * image.bytesPerLine(), image.width(),
                          bottom - top, image.bytesPerLine(), image.format());
            pixels.setDevicePixelRatio(ratio);
            if (!clip.isEmpty()) pixels.paintEngine()->setSystemClip(clip);
            QPainter p(&pixels);
            copyState(canvas_, p);
            p.setWorldTransform(*world_ * QTransform::fromTranslate(0, -top / ratio));
            (*shared)(p);
        });
    }
    return stage;
}

bool PoolFrame::run() {
    // On a thread of the pool the engine fills every call itself already.
    if (QThreadPool::globalInstance()->contains(QThread::currentThread())) return false;
    if (hasBands_ && !world_) return false;
    return runStages(stages_);
}

std::vector<qreal> balancedBandEdges(qreal top, qreal bottom, int bands, qreal busyTop, qreal busyBottom, qreal light,
                                     qreal lastExtra) {
    bands = std::max(bands, 1);
    busyTop = std::clamp(busyTop, top, bottom);
    busyBottom = std::clamp(busyBottom, busyTop, bottom);
    light = std::max(light, qreal(0));
    // Work is piecewise even: light above the busy rows, one in them, light below; the extra comes after all rows.
    const qreal above = light * (busyTop - top);
    const qreal busy = busyBottom - busyTop;
    const qreal rows = above + busy + light * (bottom - busyBottom);
    const qreal total = rows + std::max(lastExtra, qreal(0));
    std::vector<qreal> edges{top};
    for (int b = 1; b < bands; ++b) {
        const qreal work = total * b / bands;
        qreal y;
        if (rows <= 0) y = top + (bottom - top) * b / bands;
        else if (work >= rows) y = bottom;
        else if (work <= above && light > 0) y = top + work / light;
        else if (work <= above + busy) y = busyTop + (work - above);
        else y = light > 0 ? busyBottom + (work - above - busy) / light : busyBottom;
        edges.push_back(std::clamp(y, edges.back(), bottom));
    }
    edges.push_back(bottom);
    return edges;
}

bool paintOnPoolThreads(QPainter& canvas, int bands, const std::function<void(QPainter&)>& draw) {
    PoolFrame frame(canvas);
    frame.addBands(bands, draw);
    return frame.run();
}

bool paintOnPoolThread(QPainter& canvas, const std::function<void(QPainter&)>& draw) {
    return paintOnPoolThreads(canvas, 1, draw);
}

void paintPreferringPool(QPainter& canvas, const std::function<void(QPainter&)>& draw, int bands) {
    if (!paintOnPoolThreads(canvas, bands, draw)) draw(canvas);
}

}  // namespace quorvalen

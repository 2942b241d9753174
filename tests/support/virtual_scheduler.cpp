/*
 * Runs timers on a virtual clock that moves only when the scheduler is driven. advance() works
 * through a queue ordered by due time and lets runNext() set the clock and call each callback,
 * with Qt events pumped before and after. An entry whose shared state has gone inactive stays
 * queued until it reaches the front. runInStepWithRealTime() ties the clock to real time for work
 * that also needs the event loop.
 */
#include "support/virtual_scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <unordered_set>
#include <vector>

namespace quorvalen::testing {

namespace {
void pumpEvents() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
}  // namespace

// Lets each window paint once during an advance and holds back its later paint requests: the test looks at the
// windows only when the advance has ended, so the frames between would be painted for nobody.
class VirtualScheduler::FramePacer : public QObject {
public:
    FramePacer() { QCoreApplication::instance()->installEventFilter(this); }
    ~FramePacer() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest || !target->isWidgetType()) return false;
        // The set only compares addresses and never dereferences them, so a destroyed window does
        // no harm here.
        if (painted_.insert(target).second) return false;
        if (std::find(held_.begin(), held_.end(), target) == held_.end()) held_.emplace_back(target);
        return true;
    }
    // The held-back requests, sent again once the filter is gone.
    std::vector<QPointer<QObject>> takeHeld() { return std::move(held_); }

private:
    std::unordered_set<QObject*> painted_;
    std::vector<QPointer<QObject>> held_;
};

// The sequence number makes timers due at the same time run in the order they were scheduled.
void VirtualScheduler::schedule(Millis at, Entry entry) { queue_.emplace(std::make_pair(at, sequence_++), std::move(entry)); }

TimerHandle VirtualScheduler::singleShot(Millis delay, std::function<void()> callback) {
    auto state = std::make_shared<detail::TimerState>();
    schedule(now_ + std::max(delay, Millis(0)), Entry{state, std::move(callback), Millis(0)});
    return TimerHandle(state);
}

TimerHandle VirtualScheduler::repeating(Millis interval, std::function<void()> callback) {
    auto state = std::make_shared<detail::TimerState>();
    // At least 1 ms, since a zero step would stay due at the same instant and advance() would
    // never end.
    const Millis step = std::max(interval, Millis(1));
    schedule(now_ + step, Entry{state, std::move(callback), step});
    return TimerHandle(state);
}

bool VirtualScheduler::runNext() {
    pumpEvents();
    while (!queue_.empty()) {
        auto it = queue_.begin();
        Entry entry = std::move(it->second);
        const Millis at = it->first.first;
        // Taken out before the callback runs, because the callback may itself change the queue.
        queue_.erase(it);
        if (!entry.state->active) continue;
        now_ = std::max(now_, at);
        if (entry.interval.count() > 0) {
            auto callback = entry.callback;
            // Counted from the due time, not from now_, so the period does not drift; queued
            // before the call, so the callback can already stop its own repetition.
            schedule(at + entry.interval, entry);
            callback();
        } else {
            entry.state->active = false;
            entry.callback();
        }
        pumpEvents();
        return true;
    }
    return false;
}

void VirtualScheduler::advance(Millis delta) {
    const Millis target = now_ + std::max(delta, Millis(0));
    // The outermost advance holds back repaints, and sends what it held back when it ends, however it ends.
    struct Pacing {
        FramePacer*& pacer;
        bool outermost;
        ~Pacing() {
            if (!outermost) return;
            const std::vector<QPointer<QObject>> held = pacer->takeHeld();
            // The filter must be gone before the requests are delivered again, or it would swallow
            // them once more.
            delete pacer;
            pacer = nullptr;
            for (const QPointer<QObject>& window : held)
                if (window) QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        }
    };
    {
        // An advance() called from within a callback finds pacer_ set and leaves the pacing to the
        // outer one.
        Pacing pacing{pacer_, pacer_ == nullptr};
        if (pacing.outermost) pacer_ = new FramePacer;
        pumpEvents();
        while (!queue_.empty()) {
            // Looked up afresh each round, as callbacks may add timers: advancing 100 ms over a
            // new 30 ms repeating timer fires at 30, 60 and 90.
            auto it = queue_.begin();
            if (it->first.first > target) break;
            // Removed here because runNext() would skip it and run the next active entry, which
            // may lie beyond the target.
            if (!it->second.state->active) {
                queue_.erase(it);
                continue;
            }
            runNext();
        }
        now_ = target;
    }
    // Delivers the repaints posted when the pacing ended.
    pumpEvents();
}

std::size_t VirtualScheduler::pendingTimers() const {
    std::size_t n = 0;
    for (const auto& [key, entry] : queue_)
        if (entry.state->active) ++n;
    return n;
}

std::optional<Millis> VirtualScheduler::nextDue() const {
    for (const auto& [key, entry] : queue_)
        if (entry.state->active) return key.first;
    return std::nullopt;
}

bool runInStepWithRealTime(VirtualScheduler& scheduler, const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 stepped = 0;
    while (clock.elapsed() < timeoutMs) {
        const qint64 passed = clock.elapsed();
        // After a stall of 200 ms the clock moves only 50 ms, and the rest is dropped, not caught
        // up.
        scheduler.advance(Millis(std::clamp<qint64>(passed - stepped, 1, 50)));
        stepped = passed;
        QCoreApplication::processEvents();
        // As a pass of the running event loop: objects let go meanwhile are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done()) return true;
        QThread::msleep(10);
    }
    return done();
}

}  // namespace quorvalen::testing

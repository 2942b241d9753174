/*
 * Runs callbacks from QTimers on the event loop. A TimerHandle and its timer share a TimerState;
 * cancelling only clears its flag, which the timer checks when it fires.
 */
#include "core/time/qt_scheduler.h"

#include <QTimer>

namespace quorvalen {

QtScheduler::QtScheduler() { clock_.start(); }

QtScheduler::~QtScheduler() = default;

Millis QtScheduler::now() const { return Millis(clock_.elapsed()); }

TimerHandle QtScheduler::singleShot(Millis delay, std::function<void()> callback) {
    auto state = std::make_shared<detail::TimerState>();
    // With context_ as receiver, destroying the scheduler drops pending calls. A negative delay
    // counts as zero.
    QTimer::singleShot(std::max<qint64>(0, delay.count()), Qt::PreciseTimer, &context_,
                       [state, cb = std::move(callback)] {
                           if (!state->active) return;
                           // Cleared first, so the handle already reads inactive inside the
                           // callback.
                           state->active = false;
                           cb();
                       });
    return TimerHandle(state);
}

TimerHandle QtScheduler::repeating(Millis interval, std::function<void()> callback) {
    auto state = std::make_shared<detail::TimerState>();
    auto* timer = new QTimer(&context_);
    timer->setTimerType(Qt::PreciseTimer);
    // An interval of 0 would fire on every pass of the event loop.
    timer->setInterval(int(std::max<qint64>(1, interval.count())));
    QObject::connect(timer, &QTimer::timeout, timer, [state, timer, cb = std::move(callback)] {
        // A cancelled timer lives on until its next tick and removes itself here.
        if (!state->active) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        cb();
    });
    timer->start();
    return TimerHandle(state);
}

}  // namespace quorvalen

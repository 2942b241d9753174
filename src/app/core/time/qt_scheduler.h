#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "core/time/scheduler.h"

namespace quorvalen {

// Production scheduler: QTimer on the calling thread's event loop, monotonic clock.
class QtScheduler : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    Millis now() const override;
    TimerHandle singleShot(Millis delay, std::function<void()> callback) override;
    TimerHandle repeating(Millis interval, std::function<void()> callback) override;

private:
    QElapsedTimer clock_;
    QObject context_;
};

}  // namespace quorvalen

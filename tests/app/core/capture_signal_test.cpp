/*
 * Checks that cancelling a CaptureOperation reaches its signal: a coroutine waiting on cancelled()
 * resumes, isCancelled() turns true and throwIfCancelled() starts to throw.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QCoreApplication>

#include "core/async/capture_signal.h"
#include "core/async/detach.h"

using namespace quorvalen;

TEST(CaptureSignal, FiresOnceAndWakesWaiters) {
    CaptureOperation op;
    const CaptureSignal& signal = op.signal();
    EXPECT_FALSE(signal.isCancelled());
    EXPECT_NO_THROW(signal.throwIfCancelled());

    bool woke = false;
    auto waiter = [](const CaptureSignal& s, bool& flag) -> QCoro::Task<void> {
        co_await s.cancelled();
        flag = true;
    };
    auto task = waiter(signal, woke);
    QCoreApplication::processEvents();
    EXPECT_FALSE(woke);

    op.cancel();
    op.cancel();
    // The waiter may resume only after some event-loop turns, so up to five are run, ending as
    // soon as it has woken.
    for (int i = 0; i < 5 && !woke; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(signal.isCancelled());
    EXPECT_THROW(signal.throwIfCancelled(), CaptureCancelled);
}

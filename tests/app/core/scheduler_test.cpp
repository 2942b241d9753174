/*
 * Pins down the virtual clock that timing tests drive by hand, and two coroutine helpers, detach
 * and SharedCompletion. Time stands still until a test calls advance, so the expected times are
 * exact.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <vector>

#include "core/async/detach.h"
#include "core/async/shared_completion.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using quorvalen::testing::VirtualScheduler;

TEST(VirtualScheduler, RunsTimersInTimeOrderAndSkipsCancelled) {
    VirtualScheduler s;
    std::vector<int> order;
    s.singleShot(Millis(30), [&] { order.push_back(30); });
    s.singleShot(Millis(10), [&] { order.push_back(10); });
    auto cancelled = s.singleShot(Millis(20), [&] { order.push_back(20); });
    cancelled.cancel();
    s.advance(Millis(25));
    EXPECT_EQ(order, (std::vector<int>{10}));
    EXPECT_EQ(s.now(), Millis(25));
    s.advance(Millis(10));
    EXPECT_EQ(order, (std::vector<int>{10, 30}));
}

TEST(VirtualScheduler, RepeatingTimerTicksUntilCancelled) {
    VirtualScheduler s;
    int ticks = 0;
    auto handle = s.repeating(Millis(100), [&] { ++ticks; });
    // Ticks fall at 100, 200 and 300 ms; 350 lies between two of them.
    s.advance(Millis(350));
    EXPECT_EQ(ticks, 3);
    handle.cancel();
    s.advance(Millis(1000));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(VirtualScheduler, SleepResumesTaskAtVirtualTime) {
    VirtualScheduler s;
    std::vector<long long> stamps;
    // State comes in as parameters because the closure is a temporary: captures would be gone when
    // the coroutine resumes after its first sleep.
    detach([](VirtualScheduler& sch, std::vector<long long>& out) -> QCoro::Task<void> {
        co_await sch.sleep(Millis(3000));
        out.push_back(sch.now().count());
        co_await sch.sleep(Millis(500));
        out.push_back(sch.now().count());
    }(s, stamps), "test");
    s.advance(Millis(2999));
    EXPECT_TRUE(stamps.empty());
    // One advance to 12999 covers both sleeps. The stamps are the due times, 3000 and 3000 + 500,
    // so the clock stops at each timer on the way.
    s.advance(Millis(10000));
    EXPECT_EQ(stamps, (std::vector<long long>{3000, 3500}));
}

TEST(Detach, CatchesWhatATaskThrows) {
    bool reached = false;
    detach([](bool& flag) -> QCoro::Task<void> {
        flag = true;
        throw std::runtime_error("boom");
        // Makes the lambda a coroutine; without it the exception would leave a plain call before
        // detach had a task.
        co_return;
    }(reached), "test_tag");
    EXPECT_TRUE(reached);
}

TEST(SharedCompletion, EveryAwaiterGetsTheOneResult) {
    VirtualScheduler s;
    SharedCompletion<int> completion;
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) {
        detach([](QFuture<int> f, std::vector<int>& out) -> QCoro::Task<void> {
            out.push_back(co_await f);
        }(completion.future(), got), "test");
    }
    completion.complete(7);
    completion.complete(9);  // ignored: already finished
    s.runDue();
    EXPECT_EQ(got, (std::vector<int>{7, 7, 7}));
}

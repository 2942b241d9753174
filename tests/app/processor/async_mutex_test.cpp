/*
 * Drives AsyncMutex with coroutines on the test's own thread and no event loop. A Gate parks a
 * body halfway, and opening it resumes that body inside the open() call, together with whatever
 * the mutex starts next, so the expectations can follow directly. Outcomes leave through
 * capture(), which turns a finished or failed task into plain variables, while Recorder logs the
 * state at each change signal. The last test covers MasterPanelLock, a shared instance whose count
 * outlives a single test.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <coroutine>
#include <utility>

#include "screens/device_control/state/async_mutex.h"
#include "screens/device_control/state/master_panel_lock.h"

using namespace quorvalen;

namespace {

// A point a body waits at until the test opens it.
struct Gate {
    // Holds one handle, so a gate serves one waiting coroutine at a time; a second one would
    // overwrite the first, which would then never resume.
    std::coroutine_handle<> waiting;
    bool isOpen = false;
    auto wait() {
        struct Awaiter {
            Gate& gate;
            // A gate opened beforehand lets the body run on without suspending, so open() may come
            // before or after wait().
            bool await_ready() const { return gate.isOpen; }
            void await_suspend(std::coroutine_handle<> h) { gate.waiting = h; }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }
    void open() {
        isOpen = true;
        // The handle is cleared before the resume because the resumed coroutine may run to its end
        // and free its frame; a second open() then finds nothing to resume.
        if (waiting) std::exchange(waiting, {}).resume();
    }
};

// Callers drop the returned task and read the outcome through the two pointers, so those variables
// must outlive the run. The task is taken by value to keep it alive in this coroutine's frame
// while it is awaited. On failure the result stays empty and only the error text is set.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>* result, std::string* error) {
    try {
        *result = co_await std::move(task);
    } catch (const std::exception& e) {
        *error = e.what();
    }
}

using State = AsyncMutexState<QString>;

// The connection captures both this and the mutex and is never undone, so a Recorder must stay at
// its address for as long as the mutex can still publish.
struct Recorder {
    explicit Recorder(AsyncMutex<QString>& mutex) {
        QObject::connect(mutex.stateNotifier(), &AsyncMutexStateNotifier::changed,
                         [this, &mutex] { states.push_back(mutex.state()); });
    }
    std::vector<State> states;
};

}  // namespace

TEST(AsyncMutex, RunsCallersInCallOrderAndPublishesTheQueue) {
    AsyncMutex<QString> mutex;
    Recorder recorder(mutex);
    Gate gates[3];
    std::vector<int> entered;
    std::optional<int> results[3];
    std::string errors[3];
    const char* labels[] = {"a", "b", "c"};
    // Each body captures i by value, since the second and third start only after the loop has
    // ended.
    for (int i = 0; i < 3; ++i) {
        std::function<QCoro::Task<int>(AsyncFlow)> body = [&, i](AsyncFlow) -> QCoro::Task<int> {
            entered.push_back(i);
            co_await gates[i].wait();
            co_return i * 10;
        };
        capture(mutex.run(body, QString(labels[i])), &results[i], &errors[i]);
    }
    // Only the first body has entered and is parked at its gate; the other two calls are the 2 in
    // the waiting count.
    EXPECT_EQ(entered, (std::vector<int>{0}));
    EXPECT_EQ(mutex.state(), (State{true, "a", 2}));

    gates[2].open();  // the last caller's gate opening early changes nothing
    gates[0].open();
    EXPECT_EQ(entered, (std::vector<int>{0, 1}));
    EXPECT_EQ(results[0], 0);
    // Gate 2 is already open, so this one call finishes body 1 and then runs body 2 from start to
    // end.
    gates[1].open();
    EXPECT_EQ(entered, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(results[1], 10);
    EXPECT_EQ(results[2], 20);

    // The first three entries are the acquisition by a and the two callers that queue behind it.
    // Each handover then publishes twice: the target is cleared as the count drops, {true,
    // nullopt, 1}, and the next holder's target follows, {true, "b", 1}. The lock stays held in
    // between and turns free only after c.
    const std::vector<State> expected{{true, "a", 0},         {true, "a", 1},      {true, "a", 2},
                                      {true, std::nullopt, 1}, {true, "b", 1},      {true, std::nullopt, 0},
                                      {true, "c", 0},         {false, std::nullopt, 0}};
    EXPECT_EQ(recorder.states, expected);
    EXPECT_EQ(toString(recorder.states[2]), "AsyncMutexState(target: a, waiting: 2)");
    EXPECT_EQ(toString(recorder.states.back()), "AsyncMutexState(livre)");
    EXPECT_EQ(qHash(State{true, "b", 1}), qHash(recorder.states[4]));
    EXPECT_NE(qHash(State{true, "b", 1}), qHash(State{true, "b", 2}));
    EXPECT_EQ(qHash(AsyncMutexState<InputSource>{true, InputSource::rca, 0}),
              qHash(AsyncMutexState<InputSource>{true, InputSource::rca, 0}));
}

// The exception must reach the caller of run() and still pass the lock on, or the queued call
// would wait for good.
TEST(AsyncMutex, AFailingBodyReleasesTheLock) {
    AsyncMutex<QString> mutex;
    Gate gate;
    std::optional<int> first, second;
    std::string firstError, secondError;
    std::function<QCoro::Task<int>(AsyncFlow)> failing = [&](AsyncFlow) -> QCoro::Task<int> {
        co_await gate.wait();
        throw std::runtime_error("body failed");
    };
    std::function<QCoro::Task<int>(AsyncFlow)> next = [](AsyncFlow) -> QCoro::Task<int> { co_return 7; };
    capture(mutex.run(failing), &first, &firstError);
    capture(mutex.run(next), &second, &secondError);
    // The second body has no gate of its own, so an empty result here shows that it is held back
    // by the first.
    EXPECT_FALSE(second.has_value());
    gate.open();
    EXPECT_EQ(firstError, "body failed");
    EXPECT_EQ(second, 7);
    EXPECT_FALSE(mutex.state().held);
}

// Ownership travels in the AsyncFlow handed to a body. Passing that flow to run() on the same
// mutex would make the body wait for itself, so the call has to fail at once, while a different
// mutex accepts it.
TEST(AsyncMutex, NestedAcquisitionFailsAtOnceAndOtherLocksWork) {
    AsyncMutex<QString> mutex;
    AsyncMutex<double> other;
    std::string nestedError;
    std::optional<double> inOther;
    bool ownerInside = false, ownerOutside = true;
    std::optional<int> outer;
    std::string outerError;
    std::function<QCoro::Task<int>(AsyncFlow)> body = [&](AsyncFlow flow) -> QCoro::Task<int> {
        ownerInside = mutex.isCurrentOwner(flow);
        std::optional<int> nested;
        std::function<QCoro::Task<int>(AsyncFlow)> inner = [](AsyncFlow) -> QCoro::Task<int> { co_return 1; };
        co_await capture(mutex.run(inner, std::nullopt, flow), &nested, &nestedError);
        EXPECT_FALSE(nested.has_value());
        // The flow given to the inner body counts as owner of both locks, not just of the one
        // taken last.
        std::function<QCoro::Task<double>(AsyncFlow)> otherBody = [&](AsyncFlow innerFlow) -> QCoro::Task<double> {
            EXPECT_TRUE(mutex.isCurrentOwner(innerFlow));
            EXPECT_TRUE(other.isCurrentOwner(innerFlow));
            co_return 2.5;
        };
        // Reuses nestedError, which keeps the earlier message only because this run succeeds.
        co_await capture(other.run(otherBody, -20.0, flow), &inOther, &nestedError);
        co_return 3;
    };
    capture(mutex.run(body), &outer, &outerError);
    ownerOutside = mutex.isCurrentOwner(AsyncFlow{});
    EXPECT_TRUE(ownerInside);
    EXPECT_FALSE(ownerOutside);
    EXPECT_EQ(nestedError.rfind("AsyncMutex já está com esta mesma execução", 0), 0u) << nestedError;
    EXPECT_EQ(inOther, 2.5);
    EXPECT_EQ(outer, 3);
    EXPECT_FALSE(mutex.state().held);
}

// The flow is copied out of the body so that the test can act as the holder from outside while the
// body is parked.
TEST(AsyncMutex, RetargetOnlyFromTheHolderAndOnlyOnChange) {
    AsyncMutex<QString> mutex;
    Recorder recorder(mutex);
    Gate gate, queued;
    AsyncFlow holderFlow;
    std::optional<int> a, b;
    std::string error;
    std::function<QCoro::Task<int>(AsyncFlow)> body = [&](AsyncFlow flow) -> QCoro::Task<int> {
        holderFlow = flow;
        co_await gate.wait();
        co_return 1;
    };
    std::function<QCoro::Task<int>(AsyncFlow)> waiter = [&](AsyncFlow) -> QCoro::Task<int> { co_return 2; };
    capture(mutex.run(body, QString("first")), &a, &error);
    capture(mutex.run(waiter), &b, &error);
    // Taken after both calls, so the comparisons below count only what retarget() publishes.
    const size_t before = recorder.states.size();
    mutex.retarget("outsider", AsyncFlow{});
    EXPECT_EQ(recorder.states.size(), before);
    mutex.retarget("moved", holderFlow);
    EXPECT_EQ(mutex.state(), (State{true, "moved", 1}));
    mutex.retarget("moved", holderFlow);
    EXPECT_EQ(recorder.states.size(), before + 1) << "an equal state is not published again";
    gate.open();
    EXPECT_EQ(b, 2);
    mutex.retarget("late", holderFlow);
    EXPECT_EQ(mutex.state(), (State{false, std::nullopt, 0})) << "the hold ended with its body";
}

// The single notification is the acquisition; the release after dispose() is not announced, though
// the body still delivers its 5.
TEST(AsyncMutex, DisposeStopsPublishingButBodiesFinish) {
    AsyncMutex<InputSource> mutex;
    int notifications = 0;
    QObject::connect(mutex.stateNotifier(), &AsyncMutexStateNotifier::changed, [&] { ++notifications; });
    Gate gate;
    std::optional<int> result;
    std::string error;
    capture(mutex.run(
                [&](AsyncFlow) -> QCoro::Task<int> {
                    co_await gate.wait();
                    co_return 5;
                },
                InputSource::optical),
            &result, &error);
    EXPECT_EQ(toString(mutex.state()), "AsyncMutexState(target: InputSource.optical, waiting: 0)");
    EXPECT_EQ(notifications, 1);
    mutex.dispose();
    gate.open();
    EXPECT_EQ(result, 5);
    EXPECT_EQ(notifications, 1);
}

TEST(MasterPanelLock, CountsOpenStepsWithoutGoingNegative) {
    // The instance is shared across the process, so steps left open elsewhere are closed first and
    // the counts below start from zero.
    MasterPanelLock& lock = MasterPanelLock::instance();
    while (lock.openSteps() > 0) lock.stepClosed();
    int changes = 0;
    const auto connection = QObject::connect(&lock, &MasterPanelLock::changed, [&] { ++changes; });
    // Closing at zero neither lowers the count nor emits changed, so the 3 changes expected below
    // are two opens and one close.
    lock.stepClosed();
    EXPECT_EQ(lock.openSteps(), 0);
    // The return value is the count before this step was added: 0 for the first, 1 for the second.
    EXPECT_EQ(lock.stepOpened(), 0);
    EXPECT_EQ(lock.stepOpened(), 1);
    lock.stepClosed();
    EXPECT_EQ(lock.openSteps(), 1);
    EXPECT_EQ(changes, 3);
    lock.stepClosed();
    // The slot writes to a local variable and the lock outlives this test, so the connection must
    // be cut before returning.
    QObject::disconnect(connection);
}

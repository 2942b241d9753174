#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace kivo_engine {

// A bounded single-producer single-consumer queue of trivially copyable items: neither side allocates,
// locks or waits. Capacity is N - 1 items.
template <typename T, std::size_t N>
class SpscQueue {
    static_assert((N & (N - 1)) == 0, "the capacity is a power of two");

public:
    bool push(const T& item) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t next = (head + 1) & (N - 1);
        if (next == tail_.load(std::memory_order_acquire)) return false;
        items_[head] = item;
        head_.store(next, std::memory_order_release);
        return true;
    }

    bool pop(T& item) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        item = items_[tail];
        tail_.store((tail + 1) & (N - 1), std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> items_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace kivo_engine

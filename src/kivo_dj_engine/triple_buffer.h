#pragma once

#include <atomic>
#include <cstdint>

namespace kivo_engine {

// One writer publishes whole values, one reader takes the latest whole value: no tearing, and neither
// side locks or waits.
template <typename T>
class TripleBuffer {
public:
    // The writer's value to fill, then publish().
    T& back() { return slots_[back_]; }
    void publish() {
        const std::uint32_t old = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
        back_ = old & kIndex;
    }
    // The newest published value (the last one again when nothing new came).
    const T& latest() {
        if (middle_.load(std::memory_order_acquire) & kFresh) {
            const std::uint32_t old = middle_.exchange(front_, std::memory_order_acq_rel);
            front_ = old & kIndex;
        }
        return slots_[front_];
    }

private:
    static constexpr std::uint32_t kFresh = 4;
    static constexpr std::uint32_t kIndex = 3;
    T slots_[3]{};
    std::uint32_t back_ = 0;
    std::uint32_t front_ = 1;
    std::atomic<std::uint32_t> middle_{2};
};

}  // namespace kivo_engine

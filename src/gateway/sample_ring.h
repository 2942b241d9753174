// Mono float ring that keeps the newest capacity - 1 samples: a writer that finds it full discards the
// oldest ones. The device thread writes, one caller thread reads.
//
// A lock per ring would make the device callback wait whenever a reader holds it. Instead the ring works
// like a sequence lock: the writer never waits and never touches the read position. Before it overwrites
// slots it announces how far it is going to write (reserve_), then stores the samples and publishes them
// (write_). The reader copies what it believes is stored and then checks reserve_ again; any copied
// sample that the writer may have overwritten meanwhile has already left the ring's window and is
// dropped, which is the same "oldest are discarded" rule. Slots are relaxed atomics, so a torn read is
// not a data race; the fences pair the reservation with the slot stores.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvalen::gateway {

class SampleRing {
public:
    // Device thread: one block of writes. Construct, push each sample, then commit.
    class Writer {
    public:
        Writer(SampleRing& ring, std::size_t count);
        void push(float sample)
        {
            ring_.slots_[index_].store(sample, std::memory_order_relaxed);
            if (++index_ == ring_.capacity_)
                index_ = 0;
        }
        void commit() { ring_.write_.store(end_, std::memory_order_release); }

    private:
        SampleRing& ring_;
        std::size_t index_;
        std::uint64_t end_;
    };

    bool create(std::size_t capacity);
    void release();
    bool isCreated() const { return slots_ != nullptr; }
    std::size_t capacity() const { return capacity_; }

    // Caller thread: copies up to n of the oldest stored samples and removes them; returns the count.
    std::size_t read(float* out, std::size_t n);

    // Caller thread: samples a read would find now.
    std::size_t stored() const;

    // Caller thread: samples discarded unread since the ring was created.
    std::uint64_t discarded() const { return discarded_; }

private:
    std::uint64_t windowStart(std::uint64_t end) const { return end > capacity_ - 1 ? end - (capacity_ - 1) : 0; }

    std::unique_ptr<std::atomic<float>[]> slots_;
    std::size_t capacity_ = 0;
    std::uint64_t read_ = 0; // only the reader's thread
    std::uint64_t discarded_ = 0; // only the reader's thread
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> reserve_{0};
};

} // namespace quorvalen::gateway

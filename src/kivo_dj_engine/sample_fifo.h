/*
 * Passes floats between two threads through a ring buffer in which the producer alone moves head_
 * and the consumer alone moves tail_. Each side stores its index with release after copying and
 * the other loads it with acquire, so samples are in place before they are counted and a slot is
 * reused only after it has been read.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace kivo_engine {

// A single-producer single-consumer FIFO of floats, sized once at construction; writes and reads never
// allocate, lock or wait (a full FIFO takes what fits, an empty one gives what it has).
class SampleFifo {
public:
    // The extra slot stays empty, so that head_ equal to tail_ means empty and never full.
    explicit SampleFifo(std::size_t capacity) : data_(new float[capacity + 1]), size_(capacity + 1) {}

    std::size_t write(const float* samples, std::size_t count) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        // With size_ 9, head 7 and tail 3, room is (3 + 9 - 7 - 1) % 9 = 4; writing four puts two
        // in slots 7 and 8, two in slots 0 and 1, and head_ becomes 2.
        const std::size_t room = (tail + size_ - head - 1) % size_;
        const std::size_t n = std::min(count, room);
        const std::size_t first = std::min(n, size_ - head);
        std::copy(samples, samples + first, data_.get() + head);
        std::copy(samples + first, samples + n, data_.get());
        head_.store((head + n) % size_, std::memory_order_release);
        return n;
    }

    std::size_t read(float* samples, std::size_t count) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t available = (head + size_ - tail) % size_;
        const std::size_t n = std::min(count, available);
        const std::size_t first = std::min(n, size_ - tail);
        // A null destination discards the samples, while tail_ still moves on.
        if (samples) {
            std::copy(data_.get() + tail, data_.get() + tail + first, samples);
            std::copy(data_.get(), data_.get() + (n - first), samples + first);
        }
        tail_.store((tail + n) % size_, std::memory_order_release);
        return n;
    }

    std::size_t available() const {
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t head = head_.load(std::memory_order_acquire);
        return (head + size_ - tail) % size_;
    }

private:
    std::unique_ptr<float[]> data_;
    std::size_t size_;
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace kivo_engine

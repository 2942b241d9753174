/*
 * Implements both sides of the ring on sample positions that only grow; a position modulo the
 * capacity gives its slot. A writer reserves, stores and commits, while a read copies first and
 * then checks the reservation to see which copies still count. Creating and releasing change plain
 * fields without synchronisation, so neither thread may be using the ring then.
 */
#include "sample_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorvalen::gateway {

SampleRing::Writer::Writer(SampleRing& ring, std::size_t count) : ring_(ring)
{
    const std::uint64_t start = ring.write_.load(std::memory_order_relaxed);
    end_ = start + count;
    index_ = static_cast<std::size_t>(start % ring.capacity_);
    ring.reserve_.store(end_, std::memory_order_relaxed);
    // Keeps the reservation ahead of the slot stores: a reader that sees one of the new samples
    // also sees the reservation after its own acquire fence.
    std::atomic_thread_fence(std::memory_order_release);
}

bool SampleRing::create(std::size_t capacity)
{
    release();
    // One slot is always kept out of the window, so a capacity of 1 could hold nothing.
    if (capacity < 2)
        return false;
    slots_.reset(new (std::nothrow) std::atomic<float>[capacity]);
    if (!slots_)
        return false;
    for (std::size_t i = 0; i < capacity; ++i)
        slots_[i].store(0.0f, std::memory_order_relaxed);
    capacity_ = capacity;
    return true;
}

void SampleRing::release()
{
    slots_.reset();
    capacity_ = 0;
    read_ = 0;
    discarded_ = 0;
    write_.store(0, std::memory_order_relaxed);
    reserve_.store(0, std::memory_order_relaxed);
}

std::size_t SampleRing::read(float* out, std::size_t n)
{
    if (!slots_ || !out || n == 0)
        return 0;
    const std::uint64_t written = write_.load(std::memory_order_acquire);
    // With capacity 5, read_ 3 and 10 samples written, the window starts at 6, so positions 3 to 5
    // are skipped and counted as discarded below.
    std::uint64_t first = std::max(read_, windowStart(written));
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, written - first));
    std::size_t index = static_cast<std::size_t>(first % capacity_);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = slots_[index].load(std::memory_order_relaxed);
        if (++index == capacity_)
            index = 0;
    }
    // Whatever the writer reserved while we copied has pushed the window forward: samples copied from
    // below the window may already hold newer audio and are dropped as discarded ones.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint64_t valid = windowStart(reserve_.load(std::memory_order_relaxed));
    if (valid > first) {
        // If the reservation has meanwhile reached 12, the window starts at 8 and the copies of
        // positions 6 and 7 are dropped. The bound by count covers a writer that has passed the
        // whole copy.
        const std::size_t lost = static_cast<std::size_t>(std::min<std::uint64_t>(count, valid - first));
        std::memmove(out, out + lost, (count - lost) * sizeof(float));
        first += lost;
        count -= lost;
    }
    discarded_ += first - read_;
    read_ = first + count;
    return count;
}

std::size_t SampleRing::stored() const
{
    if (!slots_)
        return 0;
    // Looks only at committed samples, so a read that overlaps a reserved block may return fewer.
    const std::uint64_t written = write_.load(std::memory_order_acquire);
    return static_cast<std::size_t>(written - std::max(read_, windowStart(written)));
}

} // namespace quorvalen::gateway

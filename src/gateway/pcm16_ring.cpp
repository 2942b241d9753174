/*
 * Moves interleaved frames from one producer thread to one consumer thread through two counters
 * that commits only increase. Each side acquires a contiguous run, copies samples, then commits;
 * the commit's release store pairs with the other side's acquire load, so samples are visible
 * before the count that covers them. create() and release() replace the storage without
 * synchronisation, so neither side may be active then.
 */
#include "pcm16_ring.h"

#include <algorithm>
#include <new>

namespace quorvalen::gateway {

bool Pcm16Ring::create(unsigned channels, std::size_t capacityFrames)
{
    release();
    // Dividing first keeps the byte size, two bytes a sample, from overflowing.
    if (channels == 0 || capacityFrames == 0 || capacityFrames > SIZE_MAX / 2 / channels)
        return false;
    samples_.reset(new (std::nothrow) std::int16_t[capacityFrames * channels]);
    if (!samples_)
        return false;
    capacity_ = capacityFrames;
    channels_ = channels;
    write_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
    return true;
}

void Pcm16Ring::release()
{
    samples_.reset();
    capacity_ = 0;
    channels_ = 0;
    write_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
}

Pcm16Ring::Run Pcm16Ring::acquireWrite(std::size_t maxFrames)
{
    if (!samples_)
        return {};
    const std::uint64_t w = write_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::size_t free = capacity_ - static_cast<std::size_t>(w - r);
    const std::size_t index = static_cast<std::size_t>(w % capacity_);
    const std::size_t run = std::min({free, capacity_ - index, maxFrames});
    return {samples_.get() + index * channels_, run};
}

void Pcm16Ring::commitWrite(std::size_t frames)
{
    write_.store(write_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

Pcm16Ring::Run Pcm16Ring::acquireRead(std::size_t maxFrames)
{
    if (!samples_)
        return {};
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    const std::size_t stored = static_cast<std::size_t>(w - r);
    const std::size_t index = static_cast<std::size_t>(r % capacity_);
    // With capacity 8, r = 5 and w = 10, five frames are stored but only three lie before the end;
    // a second acquire after the commit gets the other two.
    const std::size_t run = std::min({stored, capacity_ - index, maxFrames});
    return {samples_.get() + index * channels_, run};
}

void Pcm16Ring::commitRead(std::size_t frames)
{
    read_.store(read_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

std::size_t Pcm16Ring::storedFrames() const
{
    return static_cast<std::size_t>(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

} // namespace quorvalen::gateway

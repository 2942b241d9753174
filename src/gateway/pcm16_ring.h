// Single-producer single-consumer ring of interleaved int16 frames. The writer never overwrites: when the
// ring is full the newest audio is the one that is lost. Positions are monotonic 64-bit counters, so the
// whole capacity is usable and a wrap is never ambiguous. No lock and no allocation after create().
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvalen::gateway {

class Pcm16Ring {
public:
    struct Run {
        std::int16_t* samples = nullptr;
        std::size_t frames = 0;
    };

    bool create(unsigned channels, std::size_t capacityFrames);
    void release();
    bool isCreated() const { return samples_ != nullptr; }
    unsigned channels() const { return channels_; }
    std::size_t capacityFrames() const { return capacity_; }

    // Producer side: the largest contiguous free run, at most maxFrames long; then commitWrite.
    Run acquireWrite(std::size_t maxFrames);
    void commitWrite(std::size_t frames);

    // Consumer side: the largest contiguous run of stored frames, at most maxFrames long; then commitRead.
    Run acquireRead(std::size_t maxFrames);
    void commitRead(std::size_t frames);

    std::size_t storedFrames() const;

private:
    std::unique_ptr<std::int16_t[]> samples_;
    std::size_t capacity_ = 0;
    unsigned channels_ = 0;
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
};

} // namespace quorvalen::gateway

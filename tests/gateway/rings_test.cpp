// The rings under a real second thread: what the reader gets must always be a contiguous, ordered piece
// of what the writer wrote, never a mix of old and new audio.
#include "pcm16_ring.h"
#include "sample_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quorvalen::gateway {
namespace {

TEST(GatewayRings, SampleRingHandsOutOrderedUntornRunsWhileTheWriterOverwrites)
{
    SampleRing ring;
    // 997 has no common factor with the block of 64, so block ends don't keep falling on the same
    // places in the ring.
    ASSERT_TRUE(ring.create(997));
    constexpr int kBlocks = 20000;
    constexpr unsigned kBlock = 64; // values stay below 2^24, exact in float
    std::atomic<bool> done{false};
    std::thread writer([&] {
        float value = 0;
        for (int b = 0; b < kBlocks; ++b) {
            SampleRing::Writer w(ring, kBlock);
            for (unsigned i = 0; i < kBlock; ++i)
                w.push(value++);
            w.commit();
        }
        done.store(true);
    });
    std::vector<float> buf(700);
    float last = -1;
    std::size_t total = 0;
    std::string fault;
    for (bool drained = false; !drained && fault.empty();) {
        // Read before the ring, never after it. Checked afterwards, the writer could commit its
        // last block and finish between an empty read and the check, and the loop would end with
        // samples still waiting.
        const bool finished = done.load();
        const std::size_t got = ring.read(buf.data(), buf.size());
        drained = finished && got == 0;
        for (std::size_t i = 0; i < got && fault.empty(); ++i) {
            // Values may jump between two reads, since the writer overwrites what wasn't read in
            // time, but they must keep rising. Within one read each value must be exactly one more
            // than the last. Starting last at -1 lets the first sample, 0, pass.
            if (buf[i] <= last)
                fault = "older audio after newer";
            else if (i > 0 && buf[i] != buf[i - 1] + 1)
                fault = "a read is not one contiguous run";
            last = buf[i];
        }
        total += got;
    }
    writer.join();
    ASSERT_EQ(fault, "");
    // 20000 blocks of 64 samples end at the value 1279999.
    EXPECT_EQ(last, static_cast<float>(kBlocks * kBlock - 1)) << "the newest sample is never lost";
    EXPECT_GT(total, 0u);
}

TEST(GatewayRings, Pcm16RingPassesEveryFrameInOrderBetweenThreads)
{
    Pcm16Ring ring;
    ASSERT_TRUE(ring.create(2, 1009));
    constexpr int kFrames = 1'000'000;
    std::thread writer([&] {
        std::int16_t value = 0;
        int written = 0;
        while (written < kFrames) {
            // A run can be shorter than asked for, or empty when the ring is full, so progress is
            // counted by run.frames. The min stops the writer at exactly one million frames.
            const Pcm16Ring::Run run = ring.acquireWrite(static_cast<std::size_t>(std::min(333, kFrames - written)));
            if (run.frames == 0) {
                std::this_thread::yield();
                continue;
            }
            for (std::size_t i = 0; i < run.frames; ++i) {
                run.samples[2 * i] = value;
                // The right sample is the bitwise complement of the left, so a frame put together
                // from two different writes shows up. The 16-bit value wraps about 15 times, and
                // the reader's counter wraps with it.
                run.samples[2 * i + 1] = static_cast<std::int16_t>(~value);
                ++value;
            }
            ring.commitWrite(run.frames);
            written += static_cast<int>(run.frames);
        }
    });
    std::int16_t expected = 0;
    int read = 0;
    int faults = 0;
    // Ends only after a million frames have arrived, so this ring must make the writer wait and
    // can't overwrite.
    while (read < kFrames) {
        const Pcm16Ring::Run run = ring.acquireRead(500);
        if (run.frames == 0) {
            std::this_thread::yield();
            continue;
        }
        for (std::size_t i = 0; i < run.frames; ++i) {
            faults += run.samples[2 * i] != expected || run.samples[2 * i + 1] != static_cast<std::int16_t>(~expected);
            ++expected;
        }
        ring.commitRead(run.frames);
        read += static_cast<int>(run.frames);
    }
    writer.join();
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(ring.storedFrames(), 0u);
}

} // namespace
} // namespace quorvalen::gateway

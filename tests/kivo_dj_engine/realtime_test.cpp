// The audio side's rules: render() never allocates, and snapshots never tear.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine_rig.h"
#include "time_stretch.h"
#include "triple_buffer.h"

namespace {
thread_local bool countAllocations = false;
std::atomic<int> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (countAllocations) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The no-throw form too, which the decoder uses: all that is freed here was taken from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (countAllocations) allocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kivo_engine_test {
namespace {

TEST(EngineRealTime, RenderingEverythingAllocatesNothing) {
    EngineRig rig;
    rig.playTone(0, {{440, 0.5}}, 2);
    rig.playTone(1, {{660, 0.5}}, 2);
    std::int64_t frames = 0;
    rig.engine->loadJingle("horn", rig.tone({{880, 0.5}}, 1, "horn.wav").c_str(), &frames);
    rig.command(KDJ_EQ_KILL, 0, 1);
    rig.command(KDJ_FILTER, 1, 0, -0.4);
    rig.command(KDJ_GAIN, 0, 0, 1);
    rig.command(KDJ_LIVE_VOICE_ACTIVE, -1, 1);
    std::vector<float> voice(4800, 0.1f);
    rig.engine->pushVoice(voice.data(), int(voice.size()));
    rig.engine->jingle(KDJ_JINGLE_TRIGGER, "horn", -1, -1);
    ASSERT_EQ(rig.engine->startRecording(rig.folder.path().c_str(), "Set"), 0);
    rig.command(KDJ_SCRATCH_BEGIN, 1);
    rig.command(KDJ_SCRATCH_RATE, 1, 0, -0.7);
    for (int deck = 0; deck < 2; ++deck)
        for (int effect = 0; effect < 4; ++effect) rig.command(KDJ_EFFECT, deck, effect * 2 + 1);
    // Deck A stretched, on a loop, then followed by deck B's sync.
    rig.command(KDJ_TRACK_TEMPO, 0, 0, 124);
    rig.command(KDJ_TEMPO, 0, 0, 1.06);
    rig.command(KDJ_TOGGLE_LOOP, 0);
    std::vector<float> master(2 * 512), cue(2 * 512);
    countAllocations = true;
    for (int i = 0; i < 80; ++i) {
        // The repeat held and let go, a new tempo, tails ended, everything cleaned and switched on again.
        if (i == 10) rig.command(KDJ_HOLD_REPEAT, 0);
        if (i == 15) rig.command(KDJ_TRACK_TEMPO, 0, 0, 97);
        if (i == 20) rig.command(KDJ_RELEASE_REPEAT, 0);
        if (i == 25) rig.command(KDJ_EFFECT, 1, 2 * 1);
        if (i == 26) rig.command(KDJ_FOLLOW_UP_EFFECTS, 1);
        if (i == 30) rig.command(KDJ_CLEAN_EFFECTS, 1);
        if (i == 35) rig.command(KDJ_EFFECT, 1, 2 * 2 + 1);
        // The tempo at both ends of its range and back, the loop shortened, deck B let go and synced.
        if (i == 40) rig.command(KDJ_TEMPO, 0, 0, 2.0);
        if (i == 45) rig.command(KDJ_TEMPO, 0, 0, 0.5);
        if (i == 50) rig.command(KDJ_LOOP_LENGTH, 0, 0);
        if (i == 55) rig.command(KDJ_SCRATCH_END, 1);
        if (i == 56) rig.command(KDJ_TRACK_TEMPO, 1, 0, 131);
        if (i == 57) rig.command(KDJ_SYNC, 1, 1);
        if (i == 65) rig.command(KDJ_TEMPO, 0, 0, 0.97);
        rig.engine->render(master.data(), cue.data(), 512);
    }
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
    rig.command(KDJ_STOP_RECORDING);
}

// The largest blocks at the tempo extremes and every step between them, on a stretcher as it is made.
TEST(EngineRealTime, TimeStretchingTheLargestBlocksAllocatesNothing) {
    kivo_engine::TimeStretch stretch;
    std::vector<float> in(2 * kivo_engine::TimeStretch::kFeedFrames), out(2 * kivo_engine::TimeStretch::kMaxTake);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(0.05 * double(i)));
    countAllocations = true;
    for (int step = 0; step <= 30; ++step) {
        stretch.setTempo(step % 2 ? 0.5 + 0.05 * step : 2.0 - 0.0493 * step);
        for (int block = 0; block < 4; ++block) {
            while (stretch.ready() < kivo_engine::TimeStretch::kMaxTake) stretch.put(in.data(), int(in.size() / 2));
            stretch.take(out.data(), kivo_engine::TimeStretch::kMaxTake);
        }
        if (step % 7 == 0) stretch.reset();
    }
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
}

TEST(EngineRealTime, ATripleBufferHandsOverWholeValuesOnly) {
    struct Pair {
        std::int64_t a = 0;
        std::int64_t b = 0;
    };
    kivo_engine::TripleBuffer<Pair> buffer;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::int64_t i = 1; i < 2'000'000; ++i) {
            buffer.back() = Pair{i, -i};
            buffer.publish();
        }
        done = true;
    });
    std::int64_t last = 0;
    int torn = 0, backwards = 0;
    while (!done) {
        const Pair p = buffer.latest();
        torn += p.a != -p.b;
        backwards += p.a < last;
        last = p.a;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(buffer.latest().a, 1'999'999);
}

}  // namespace
}  // namespace kivo_engine_test

// Device callbacks of the gateway per block, driven through the scripted backend.
#include "gateway_testing.h"
#include "pcm_gateway.h"
#include "scripted_backend.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace quorvalen::gateway;
using quorvalen::gateway::testing::ScriptedBackend;
using quorvalen::gateway::testing::ScriptedStream;

class Session {
public:
    Session()
    {
        backend.playback = {{"Speakers", true, {}}};
        backend.capture = {{"Mic", true, {}}};
        testing::setBackend(&backend);
    }
    ~Session()
    {
        ad_uninit();
        testing::setBackend(nullptr);
    }
    ScriptedBackend backend;
};

// One captured stereo block into the ring, and the 10 ms poll that takes it out again.
void BM_CaptureBlockAndRead(benchmark::State& state)
{
    Session session;
    const auto frames = static_cast<unsigned>(state.range(0));
    ad_capture_start_exclusive(48000, 2);
    ScriptedStream* stream = session.backend.liveStream(StreamType::Capture);
    std::vector<int16_t> block(frames * 2, 1234);
    std::vector<int16_t> out(frames * 2);
    for (auto _ : state) {
        stream->run(nullptr, block.data(), frames);
        benchmark::DoNotOptimize(ad_capture_read_pcm16(out.data(), static_cast<int>(frames)));
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_CaptureBlockAndRead)->Arg(128)->Arg(480)->Arg(1024);

// A block arriving at a full ring (the caller stopped reading): counted and dropped.
void BM_CaptureBlockIntoFullRing(benchmark::State& state)
{
    Session session;
    const auto frames = static_cast<unsigned>(state.range(0));
    ad_capture_start_exclusive(48000, 2);
    ScriptedStream* stream = session.backend.liveStream(StreamType::Capture);
    std::vector<int16_t> block(frames * 2, 1234);
    for (unsigned filled = 0; filled < 96000; filled += frames)
        stream->run(nullptr, block.data(), frames);
    for (auto _ : state)
        stream->run(nullptr, block.data(), frames);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_CaptureBlockIntoFullRing)->Arg(480);

// A running duplex stream with one block of stereo input and room for its output.
struct DuplexRig {
    explicit DuplexRig(unsigned blockFrames) : frames(blockFrames), in(frames * 2, 0.25f), out(frames * 2)
    {
        ad_duplex_start(48000, static_cast<int>(frames));
        stream = session.backend.liveStream(StreamType::Duplex);
    }
    void runBlock() { stream->run(out.data(), in.data(), frames); }

    Session session;
    unsigned frames;
    std::vector<float> in;
    std::vector<float> out;
    ScriptedStream* stream = nullptr;
};

// One duplex block: pink noise out, noise and both inputs into their rings, nobody reading.
void BM_DuplexBlock(benchmark::State& state)
{
    DuplexRig rig(static_cast<unsigned>(state.range(0)));
    const unsigned frames = rig.frames;
    for (auto _ : state) {
        rig.runBlock();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_DuplexBlock)->Arg(128)->Arg(512)->Arg(1024);

// One duplex block and a reader that takes it out of all three rings.
void BM_DuplexBlockAndRead(benchmark::State& state)
{
    DuplexRig rig(static_cast<unsigned>(state.range(0)));
    const unsigned frames = rig.frames;
    std::vector<float> read(frames);
    const int n = static_cast<int>(frames);
    for (auto _ : state) {
        rig.runBlock();
        benchmark::DoNotOptimize(ad_duplex_read_input(read.data(), n) + ad_duplex_read_input_right(read.data(), n) +
                                 ad_duplex_read_reference(read.data(), n));
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_DuplexBlockAndRead)->Arg(512);

} // namespace

BENCHMARK_MAIN();

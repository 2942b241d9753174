/*
 * Times the analysis work at three levels: whole analysis blocks, single real and complex
 * transforms, and a delay job. The signals are seeded Gaussian noise, so runs are repeatable.
 * Blocks go through a processor whose clock is moved by hand and which is warmed up before timing.
 * With QUORVALEN_BENCH_FFTW defined, FFTW runs the same transform sizes on the same noise for
 * comparison. main applies the instruction set cap before any benchmark fetches a plan.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <random>
#include <string_view>
#include <vector>

#include "core/time/scheduler.h"
#include "services/analysis_block_processor.h"
#include "utils/delay_calculation.h"
#include "utils/fft.h"

#ifdef QUORVALEN_BENCH_FFTW
#include <fftw3.h>
#endif

using namespace quorvalen;

namespace {

// A scheduler whose time moves only through tick. Timers are accepted but dropped: the handle is
// empty and the callback never runs.
class FixedClock : public Scheduler {
public:
    Millis now() const override { return now_; }
    TimerHandle singleShot(Millis, std::function<void()>) override { return {}; }
    TimerHandle repeating(Millis, std::function<void()>) override { return {}; }
    void tick(Millis d) { now_ += d; }

private:
    Millis now_{0};
};

// The same length and seed give the same samples, which is how two benchmarks get equal input.
std::vector<double> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, 0.1);
    std::vector<double> x(n);
    for (auto& v : x) v = dist(rng);
    return x;
}

// One analysis block (transfer-function mode, 1/6-octave smoothing, long windows on) per iteration, with the
// block's own lag read or not (the analyser aligned by itself reads it).
// budget_fraction is the share of the hop's real-time budget one block takes.
void analysisBlock(benchmark::State& state, bool blockLag) {
    const int n = static_cast<int>(state.range(0));
    // Blocks overlap by half: a window of 4096 moves on by 2048 samples.
    const int hop = n / 2;
    FixedClock clock;
    std::size_t frames = 0;
    // Only the transfer-function callback is set. It counts the frames that carry magnitudes and
    // keeps each result from being optimised away.
    AnalysisBlockProcessor processor(clock, {nullptr, nullptr, [&](TransferFunctionData f) {
                                                 frames += f.magnitudeDb.size() > 0;
                                                 benchmark::DoNotOptimize(f);
                                             }});
    auto& s = processor.settings();
    s.mode = AnalysisMode::tfDual;
    s.referenceEnabled = true;
    s.frame.fftSize = n;
    s.frame.longWindowsEnabled = true;
    s.frame.magnitudeSmoothingDivisions = 6;
    s.frame.complexSmoothingDivisions = 6;
    s.frame.measureBlockLag = blockLag;
    // 64 hops of noise, 131072 samples for a window of 4096, replayed in a circle.
    const auto x = noise(static_cast<std::size_t>(hop) * 64, 1);
    // Steady state: every long-window level has analysed frames.
    std::size_t at = 0;
    auto feedHop = [&] {
        // Starts over when a whole hop no longer fits, so the reads below stay inside x.
        if (at + hop > x.size()) at = 0;
        // Both channels get the same samples, so the two signals are identical and have no lag
        // between them.
        processor.appendCapture(x.data() + at, x.data() + at, hop);
        processor.runBlocks();
        at += hop;
        // The clock moves 85 ms per hop whatever the window. That is close to the real hop of the
        // largest one: 4096 / 48000 s = 85.3 ms.
        clock.tick(Millis(85));
    };
    for (int i = 0; i < 40; ++i) feedHop();
    for (auto _ : state) feedHop();
    const double hopSeconds = static_cast<double>(hop) / 48000.0;
    // The flags make this time / (iterations * hopSeconds). For a window of 4096 the hop lasts
    // 42.7 ms, so a block that takes 0.427 ms reads 0.01. A value above 1 means the block cannot
    // keep up with real time.
    state.counters["budget_fraction"] =
        benchmark::Counter(hopSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Includes the frames of the warm-up. A zero here would show that the processor delivered
    // nothing.
    state.counters["frames"] = static_cast<double>(frames);
}
void BM_AnalysisBlock(benchmark::State& state) { analysisBlock(state, false); }
BENCHMARK(BM_AnalysisBlock)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);
void BM_AnalysisBlockReadingItsLag(benchmark::State& state) { analysisBlock(state, true); }
BENCHMARK(BM_AnalysisBlockReadingItsLag)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

void BM_OwnRealFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const RealFftPlan& plan = RealFftPlan::forSize(n);
    auto x = noise(n, 2);
    std::vector<Complex> bins(n / 2 + 1), scratch(n / 2);
    for (auto _ : state) {
        plan.forward(x.data(), bins.data(), scratch.data());
        benchmark::DoNotOptimize(bins.data());
    }
}
BENCHMARK(BM_OwnRealFft)->Arg(2048)->Arg(4096)->Arg(8192)->Arg(16384)->Arg(65536);

void BM_OwnComplexFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const FftPlan& plan = FftPlan::forSize(n);
    // Two real values make one complex sample, hence 2 * n.
    const auto x = noise(2 * n, 3);
    std::vector<Complex> data(n);
    for (auto _ : state) {
        // The transform works in place, so the input is written again each time. Otherwise the
        // next iteration would transform the last result. The copy is part of the measured time.
        for (int i = 0; i < n; ++i) data[i] = {x[2 * i], x[2 * i + 1]};
        plan.forward(data.data());
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_OwnComplexFft)->Arg(2048)->Arg(4096)->Arg(8192)->Arg(16384)->Arg(65536);

#ifdef QUORVALEN_BENCH_FFTW
void BM_FftwRealFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    // FFTW_MEASURE runs trial transforms that overwrite the arrays, so the input is copied in only
    // after planning.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    const auto x = noise(n, 2);
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_FftwRealFft)->Arg(2048)->Arg(4096)->Arg(8192)->Arg(16384)->Arg(65536);

void BM_FftwComplexFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    fftw_complex* in = fftw_alloc_complex(n);
    fftw_complex* out = fftw_alloc_complex(n);
    fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    const auto x = noise(2 * n, 3);
    for (auto _ : state) {
        // The same copy as in BM_OwnComplexFft, so both sides pay for it and the times can be
        // compared.
        for (int i = 0; i < n; ++i) in[i][0] = x[2 * i], in[i][1] = x[2 * i + 1];
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_FftwComplexFft)->Arg(2048)->Arg(4096)->Arg(8192)->Arg(16384)->Arg(65536);
#endif

// One streaming delay job as the analyser runs it: the full retention (2 s at 48000 Hz).
void BM_DelayJob(benchmark::State& state) {
    const auto id = static_cast<DelayCalculationId>(state.range(0));
    const auto reference = noise(96000, 4);
    std::vector<double> measurement(reference.size(), 0.0);
    // The reference 480 samples later, 10 ms at 48000 Hz, and at 0.7 of its level. The first 480
    // samples stay silent.
    for (std::size_t i = 480; i < reference.size(); ++i) measurement[i] = 0.7 * reference[i - 480];
    for (auto _ : state) {
        auto readings = calculateDelayReadings(measurement, {id}, reference, 48000, 2.5);
        benchmark::DoNotOptimize(readings);
    }
    state.SetLabel(toString(id));
}
BENCHMARK(BM_DelayJob)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

// --fft_path=baseline|avx2|avx512 caps the instruction set every plan and kernel takes (default: the widest the
// processor has).
int main(int argc, char** argv) {
    // Starts at 1 to keep the program name. The other arguments close up over the flags taken
    // here: with --fft_path=avx2 followed by a filter, the filter moves to argv[1] and kept ends
    // at 2. A --fft_path value that matches none of the three is passed on like any other
    // argument.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--fft_path=baseline") FftPlan::limitPath(FftPath::baseline);
        else if (arg == "--fft_path=avx2") FftPlan::limitPath(FftPath::avx2Fma);
        else if (arg == "--fft_path=avx512") FftPlan::limitPath(FftPath::avx512);
        else argv[kept++] = argv[i];
    }
    argc = kept;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// analyzeSweep on one full default take, and the transforms of its size.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "screens/ai_alignment/services/sweep_analysis.h"
#include "utils/fft.h"

#ifdef QUORVALEN_BENCH_FFTW
#include <fftw3.h>
#endif

using namespace quorvalen;

namespace {

// At 48000 Hz the three parts are 12000 + 552000 + 14400 samples.
constexpr int kTakeSamples = 578400;  // 250 ms + 11.5 s + 300 ms at 48000 Hz
// 2^21 = 2097152 is the first power of two that holds twice the take: 2 * 578400 = 1156800, while
// 2^20 is only 1048576.
constexpr int kTransformSize = 1 << 21;

// The default sweep as a room would give it back: delayed, quieter, a little noise.
std::vector<double> defaultTake(const SweepSignal& sweep) {
    // The fixed seed gives the same noise, and so the same take, on every run.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.0005);
    std::vector<double> take(kTakeSamples, 0.0);
    // Sample 12480 is 260 ms in, 10 ms past the 250 ms lead. The second bound cuts a sweep that
    // would run past the end of the take.
    for (std::size_t i = 0; i < sweep.samples.size() && 12480 + i < take.size(); ++i) take[12480 + i] = 0.3 * sweep.samples[i];
    for (double& x : take) x += noise(random);
    return take;
}

void BM_AnalyzeSweepDefaultTake(benchmark::State& state) {
    const SweepSignal sweep = generateSweep();
    const std::vector<double> take = defaultTake(sweep);
    (void)analyzeSweep({}, take, sweep);  // plans built once per size
    // DoNotOptimize keeps the compiler from dropping an analysis whose result is not used.
    for (auto _ : state) benchmark::DoNotOptimize(analyzeSweep({}, take, sweep));
}
BENCHMARK(BM_AnalyzeSweepDefaultTake)->Unit(benchmark::kMillisecond);

void BM_OwnRealFftOfTheTake(benchmark::State& state) {
    std::vector<double> x(kTransformSize);
    for (int i = 0; i < kTransformSize; ++i) x[i] = std::sin(0.001 * i);
    // A real transform of n samples has n / 2 + 1 bins, from zero frequency up to and including
    // half the sample rate.
    std::vector<Complex> bins(kTransformSize / 2 + 1), scratch(kTransformSize / 2);
    // Fetched before the loop, so building the plan is not timed.
    const RealFftPlan& plan = RealFftPlan::forSize(kTransformSize);
    for (auto _ : state) {
        plan.forward(x.data(), bins.data(), scratch.data());
        benchmark::DoNotOptimize(bins.data());
    }
}
BENCHMARK(BM_OwnRealFftOfTheTake)->Unit(benchmark::kMillisecond);

void BM_OwnInverseRealFftOfTheTake(benchmark::State& state) {
    std::vector<Complex> bins(kTransformSize / 2 + 1, Complex{1.0, 0.5});
    std::vector<double> x(kTransformSize);
    const RealFftPlan& plan = RealFftPlan::forSize(kTransformSize);
    for (auto _ : state) {
        plan.inverse(bins.data(), x.data());
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_OwnInverseRealFftOfTheTake)->Unit(benchmark::kMillisecond);

#ifdef QUORVALEN_BENCH_FFTW
void BM_FftwRealFftOfTheTake(benchmark::State& state) {
    double* in = fftw_alloc_real(kTransformSize);
    fftw_complex* out = fftw_alloc_complex(kTransformSize / 2 + 1);
    // FFTW_ESTIMATE chooses a plan without running trial transforms, so planning a transform of
    // this size stays quick.
    fftw_plan plan = fftw_plan_dft_r2c_1d(kTransformSize, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < kTransformSize; ++i) in[i] = std::sin(0.001 * i);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    // Memory from the fftw_alloc functions has to go back through fftw_free.
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_FftwRealFftOfTheTake)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

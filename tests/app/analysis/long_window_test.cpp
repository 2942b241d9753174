#include <gtest/gtest.h>

#include <cmath>

#include "services/long_window_transfer.h"
#include "services/temporal_averaging.h"
#include "support/virtual_scheduler.h"
#include "test_signals.h"

using namespace quorvalen;
namespace qt = quorvalen::testing;

TEST(LongWindowTransfer, LevelChoiceAndWeights) {
    const LongWindowTransfer lw(8192, 48000);
    const std::vector<std::pair<double, int>> cases{{1000, 0}, {100, 2}, {20, 3}, {352, 0}, {176, 1}, {88, 2}, {87, 3}, {19000, 0}};
    for (auto [f, level] : cases) EXPECT_EQ(lw.levelFor(f), level) << f;
    const auto w = AverageWeights::make(0.5, 8192, 48000);
    EXPECT_NEAR(w.alpha, 0.8431, 5e-5);
    EXPECT_NEAR(w.coherenceKeep, 0.9182, 5e-5);
    EXPECT_EQ(w.spectraBeforeCoherence, 24);
    EXPECT_EQ(AverageWeights::make(0, 8192, 48000).spectraBeforeCoherence, 1);
}

TEST(HalfRateFilter, CoefficientsDecimationAndContinuity) {
    const auto& h = HalfRateFilter::coefficients();
    double sum = 0;
    for (int j = 0; j < 31; ++j) {
        EXPECT_NEAR(h[j], h[30 - j], 1e-15);
        EXPECT_LE(h[j], h[15]);
        sum += h[j];
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);

    HalfRateFilter f;
    std::vector<double> out;
    const std::vector<double> five(5, 1.0);
    f.process(five.data(), 5, out);
    EXPECT_EQ(out.size(), 3u);
    f.process(five.data(), 5, out);
    EXPECT_EQ(out.size(), 5u);
    const std::vector<double> ones(100, 1.0);
    out.clear();
    f.process(ones.data(), 100, out);
    EXPECT_NEAR(out.back(), 1.0, 1e-12);
    f.reset();
    out.clear();
    f.process(five.data(), 1, out);
    EXPECT_NEAR(out[0], h[30], 1e-15);  // zero history after reset
}

TEST(LongWindowTransfer, LevelsFillAtTheirPaceAndRestartEmpty) {
    const int n = 2048;
    LongWindowTransfer lw(n, 48000);
    const auto x = qt::whiteNoise(n * 40, 5);
    for (int start = 0; start + n / 2 <= static_cast<int>(x.size()); start += n / 2)
        lw.add(x.data() + start, x.data() + start, n / 2, 0.5);
    // Level j: first frame after n 2^j samples, then one per n 2^j / 4.
    for (int j = 1; j <= 3; ++j) {
        const int expected = (static_cast<int>(x.size()) - n * (1 << j)) / (n * (1 << j) / 4) + 1;
        EXPECT_NEAR(lw.level(j).analysedFrames(), expected, 1) << j;
        const auto p = lw.level(j).transferAverages().at(10.0);
        const Complex h = safeDivide(p.cross, {p.referencePower, 0});
        EXPECT_NEAR(h.re, 1.0, 1e-9);
        EXPECT_NEAR(h.im, 0.0, 1e-9);
    }
    lw.reset();
    EXPECT_EQ(lw.level(1).analysedFrames(), 0);
    EXPECT_FALSE(lw.level(1).hasAverages());
}

// The phases of complex values smoothed from their unit vectors follow the smoothing of their angles, also where
// a value is 0, not finite or on the negative real axis (whose angle is +-180).
TEST(TemporalAveraging, PhasesOfComplexValuesFollowTheSmoothingOfTheirAngles) {
    qt::VirtualScheduler vclock;
    TemporalAveraging byAngle(&vclock), byValue(&vclock);
    const double inf = HUGE_VAL, nan = std::nan("");
    const std::vector<std::vector<Complex>> frames{
        {{1, 0}, {0, 0}, {-2, 0.0}, {-2, -0.0}, {3, 4}, {inf, 1}, {1, nan}, {0, -5}, {1e-300, 1e-300}},
        {{0, 1}, {1, 1}, {-2, 1e-9}, {-2, -1e-9}, {0, 0}, {1, 1}, {1, 1}, {-1, -5}, {1e300, 1}},
        {{-1, -1}, {0, 0}, {-1, 0.0}, {-1, -0.0}, {-3, 4}, {1, 1}, {1, 1}, {inf, inf}, {2, -1}}};
    // The first frame starts the average, the second at no elapsed time leaves it, the rest step it.
    const std::vector<double> elapsed{0.1, 0.0, 0.1, 0.1, 0.1};
    for (std::size_t f = 0; f < elapsed.size(); ++f) {
        SCOPED_TRACE(f);
        const std::vector<Complex>& z = frames[f % frames.size()];
        std::vector<double> angles(z.size()), phases(z.size());
        for (std::size_t i = 0; i < z.size(); ++i) angles[i] = z[i].phaseDegrees();
        byAngle.smoothPhase(angles, elapsed[f], 0.5);
        byValue.smoothPhaseOf(z.data(), phases, elapsed[f], 0.5);
        for (std::size_t i = 0; i < z.size(); ++i) {
            if (std::isnan(angles[i])) {
                EXPECT_TRUE(std::isnan(phases[i])) << i;
                continue;
            }
            ASSERT_FALSE(std::isnan(phases[i])) << i;
            EXPECT_NEAR(wrapDegrees(phases[i] - angles[i]), 0.0, 1e-12) << i << ": " << phases[i] << " " << angles[i];
        }
    }
}

TEST(TemporalAveraging, SmoothsWithTheHopTimeAndWrapsPhase) {
    qt::VirtualScheduler vclock;
    TemporalAveraging t(&vclock);
    std::vector<double> a{0.0}, b{10.0};
    t.smoothMagnitude(a, 0.1, 0.5);
    EXPECT_EQ(a[0], 0.0);
    t.smoothMagnitude(b, 0.1, 0.5);
    const double alpha = std::exp(-0.1 / 0.5);
    EXPECT_NEAR(b[0], (1 - alpha) * 10.0, 1e-12);

    std::vector<double> p1{170}, p2{-170};
    t.smoothPhase(p1, 0.1, 0.5);
    t.smoothPhase(p2, 0.1, 0.5);
    EXPECT_GT(std::abs(p2[0]), 170.0);

    // tau 0 passes through and forgets, so the next call starts afresh.
    std::vector<double> c{5.0};
    t.smoothMagnitude(c, 0.1, 0.0);
    EXPECT_EQ(c[0], 5.0);
    std::vector<double> d{7.0};
    t.smoothMagnitude(d, 0.1, 0.5);
    EXPECT_EQ(d[0], 7.0);

    // Coherence is clamped and remembers even at tau 0.
    std::vector<double> k1{0.2}, k2{1.0};
    t.smoothCoherence(k1, 0.1, 0.0);
    t.smoothCoherence(k2, 0.1, 0.5);
    EXPECT_NEAR(k2[0], alpha * 0.2 + (1 - alpha), 1e-12);
    // Without an elapsed time the scheduler's clock decides.
    std::vector<double> e{1.0};
    t.smoothCoherence(e, std::nullopt, 0.5);
    EXPECT_EQ(e[0], 1.0);  // no time has passed
}

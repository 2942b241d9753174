/*
 * Checks delay measurement from single readings up to the rule that accepts a delay. Synthetic
 * signals with a known shift go through the DelayCalculation strategies, readPeak and
 * estimateRelativeDelay, and the result is compared with shift / rate, where a negative value
 * means that the measurement leads. Unusable input is expected to give an empty delay, in some
 * cases with a reason text, while a bad sample rate makes calculateDelayReadings throw. The last
 * tests cover the history of readings, the collector that filters estimates by sequence number,
 * the agreement rule and the text form of a difference.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "test_signals.h"
#include "utils/delay_calculation.h"
#include "utils/delay_comparison_history.h"
#include "utils/delay_estimate_collector.h"
#include "utils/relative_delay_estimator.h"

using namespace quorvalen;
namespace qt = quorvalen::testing;

// A measurement that is the reference delayed by D samples (and maybe inverted) reads D / rate.
TEST(DelayCalculation, EveryStrategyReadsAKnownDelay) {
    struct Case {
        int rate;
        long d;
        double sign;
    };
    // The shifts include none, an inverted path at 10 ms, a measurement that leads by 2.5 ms and
    // 50 ms at 44.1 kHz. The noise seed is d + 1000, so the negative shift still gives a positive
    // seed, 880.
    const std::vector<Case> cases{{48000, 0, 1}, {48000, 37, 1}, {48000, 480, -1}, {48000, -120, 1}, {44100, 2205, 1}};
    for (const Case& c : cases) {
        // Band-limited noise, so that the decimated correlation of m1 still sees lags between its steps.
        const auto reference =
            qt::Biquad::lowPass(2000, 0.707, c.rate).apply(qt::whiteNoise(2 * c.rate, static_cast<unsigned>(c.d + 1000)));
        const auto measurement = qt::delayed(reference, c.d, 0.8 * c.sign);
        const auto readings = calculateDelayReadings(
            measurement, {DelayCalculationId::m1, DelayCalculationId::m5, DelayCalculationId::m6}, reference, c.rate, 2.5);
        for (auto id : {DelayCalculationId::m1, DelayCalculationId::m5, DelayCalculationId::m6}) {
            SCOPED_TRACE(toString(id) + " d=" + std::to_string(c.d));
            const auto& r = readings.at(id);
            ASSERT_TRUE(r.delaySeconds);
            // m1 correlates decimated signals and is allowed 4 samples of error, about 83 us at 48
            // kHz; the others must come within half a sample, about 10 us.
            const double tolerance = id == DelayCalculationId::m1 ? 4.0 / c.rate : 0.5 / c.rate;
            EXPECT_NEAR(*r.delaySeconds, static_cast<double>(c.d) / c.rate, tolerance);
            EXPECT_GE(r.quality, 2.5);
            EXPECT_FALSE(r.reason);
        }
    }
}

// Up to the edge of the half-second search, with noise on the measurement nearly as loud as the path's signal,
// every window reads the delay within a sample, as at no delay: each reference frame's whole response lies in its
// measurement frame (with frames of one length only a quarter of it did at 500 ms, and every such window read
// another lag).
TEST(DelayCalculation, TheImpulseStrategiesReadADelayAtTheEdgeOfTheSearchAsWellAsNone) {
    // Windows of one second, half a second apart. For d = 24000 the signal has 48000 + 24000 x 12
    // + 24000 = 360000 samples, and the last window ends at 336000.
    const int rate = 48000, windows = 12, hop = 24000, keep = 48000;
    for (const long d : {0L, 6617L, 20000L, 24000L}) {
        SCOPED_TRACE(d);
        const std::size_t total = std::size_t(keep + hop * windows + d);
        const auto x = qt::Biquad::lowPass(9000, 0.707, rate).apply(qt::whiteNoise(total, 5, 0.3));
        auto y = qt::delayed(x, d, 0.7);
        // Another seed than the signal's keeps this noise unrelated to the reference.
        const auto noise = qt::whiteNoise(total, 6, 0.1);
        for (std::size_t i = 0; i < total; ++i) y[i] += noise[i];
        for (auto id : {DelayCalculationId::m5, DelayCalculationId::m6}) {
            int off = 0;
            for (int w = 0; w < windows; ++w) {
                // The first window starts at sample d, past the stretch where the delayed path has
                // no reference to repeat yet.
                const auto end = long(keep + d + hop * w);
                const std::vector<double> m(y.begin() + end - keep, y.begin() + end), r(x.begin() + end - keep, x.begin() + end);
                const auto reading = DelayCalculation::forId(id).calculate(m, r, rate, 2.5);
                // A missing delay counts as a miss too, and it is tested first because the
                // comparison dereferences the value. Counting instead of asserting lets a failure
                // tell how many of the 12 windows went wrong.
                off += !reading.delaySeconds || std::abs(*reading.delaySeconds * rate - double(d)) > 1.0;
            }
            EXPECT_EQ(off, 0) << toString(id) << ": of " << windows;
        }
    }
}

TEST(DelayCalculation, SilenceShortAudioAndBadRate) {
    // Two seconds are long enough for each strategy, so the refusal comes from the absent peak and
    // not from the length.
    const std::vector<double> silence(48000 * 2, 0.0);
    for (auto id : {DelayCalculationId::m1, DelayCalculationId::m5, DelayCalculationId::m6}) {
        const auto r = DelayCalculation::forId(id).calculate(silence, silence, 48000, 2.5);
        EXPECT_EQ(r.reason, "no_valid_peak") << toString(id);
        EXPECT_EQ(r.quality, 0.0);
        EXPECT_FALSE(r.delaySeconds);
    }
    const auto shortSignal = qt::whiteNoise(40000, 1);
    for (auto id : {DelayCalculationId::m1, DelayCalculationId::m5, DelayCalculationId::m6}) {
        // At a rate of 40001 the 40000 samples fall one short of a second.
        const auto r = DelayCalculation::forId(id).calculate(shortSignal, shortSignal, 40000 + 1, 2.5);
        EXPECT_EQ(r.reason, "insufficient_audio");
    }
    // m5 needs 40960 samples even at a low rate.
    EXPECT_EQ(DelayCalculation::forId(DelayCalculationId::m5).calculate(shortSignal, shortSignal, 8000, 2.5).reason,
              "insufficient_audio");
    EXPECT_THROW(calculateDelayReadings(shortSignal, {DelayCalculationId::m1}, shortSignal, 0, 2.5), std::invalid_argument);
    // The asynchronous call itself does not throw on the bad rate; the error comes out when the
    // result is asked for.
    auto future = calculateDelayReadingsAsync(shortSignal, {DelayCalculationId::m1}, shortSignal, -1, 2.5);
    EXPECT_THROW(future.result(), std::exception);
}

TEST(DelayCalculation, NamesAndStoredSelection) {
    EXPECT_EQ(toString(DelayCalculationId::m5), "DelayCalculationId.m5");
    EXPECT_EQ(DelayCalculationIds::fromStored("m6"), DelayCalculationId::m6);
    // Of the texts tried here only m6 selects something else than m5. Even m1, a valid id, falls
    // back to m5 when it is read from storage.
    for (auto text : {std::optional<std::string>("m5"), std::optional<std::string>("m1"),
                      std::optional<std::string>("x"), std::optional<std::string>()})
        EXPECT_EQ(DelayCalculationIds::fromStored(text), DelayCalculationId::m5);
}

TEST(ReadPeak, SearchesHalfASecondAndKeepsTheEarliestTie) {
    // The curve is circular: index 61 of 64 stands for lag -3. The two equal peaks therefore lie
    // at -3 and +3, and the search from negative to positive lags keeps the first, -3 / 20 = -0.15
    // s.
    std::vector<double> curve(64, 0.0);
    curve[3] = 1.0;
    curve[64 - 3] = 1.0;  // lag -3, earlier in the search
    const auto r = readPeak(curve, 20, 1.0);
    ASSERT_TRUE(r.delaySeconds);
    EXPECT_DOUBLE_EQ(*r.delaySeconds, -3.0 / 20);
    curve.assign(64, 0.0);
    curve[20] = 1.0;  // beyond round(0.5 x 20) = 10
    EXPECT_EQ(readPeak(curve, 20, 1.0).reason, "no_valid_peak");
}

TEST(RelativeDelayEstimator, FindsTheLagWithEitherReading) {
    const auto reference = qt::whiteNoise(12000, 4);
    for (auto reading : {CorrelationPeakReading::largestMagnitude, CorrelationPeakReading::envelope}) {
        const RelativeDelayEstimatorConfig config{0.5, 2.5, 65536, reading};
        const auto e = estimateRelativeDelay(config, qt::delayed(reference, 100), reference, 12000);
        ASSERT_TRUE(e);
        EXPECT_NEAR(e->delaySeconds, 100.0 / 12000, 1e-9);
    }
    const RelativeDelayEstimatorConfig config{0.5, 2.5, 65536, CorrelationPeakReading::largestMagnitude};
    // An inverted copy puts a negative peak at the right lag, which is found only when the size of
    // the correlation is compared, not its signed value.
    const auto inverted = estimateRelativeDelay(config, qt::delayed(reference, 100, -1), reference, 12000);
    ASSERT_TRUE(inverted);
    EXPECT_NEAR(inverted->delaySeconds, 100.0 / 12000, 1e-9);
    // Different lengths: only the common start is compared.
    auto longer = qt::delayed(reference, 100);
    // The 3000 added samples are a constant 0.3 and not zeros, so they would weigh on the result
    // if they were compared.
    longer.resize(15000, 0.3);
    EXPECT_NEAR(estimateRelativeDelay(config, longer, reference, 12000)->delaySeconds, 100.0 / 12000, 1e-9);
    const std::vector<double> sixteen(16, 1.0), seventeen(qt::whiteNoise(17, 2));
    EXPECT_FALSE(estimateRelativeDelay({0.5, 0.0, 16, config.peakReading}, sixteen, sixteen, 100));
    EXPECT_TRUE(estimateRelativeDelay({0.5, 0.0, 16, config.peakReading}, seventeen, seventeen, 100));
    // Empty input and a zero rate give an empty result here, unlike calculateDelayReadings, which
    // throws for a zero rate.
    EXPECT_FALSE(estimateRelativeDelay(config, {}, reference, 12000));
    EXPECT_FALSE(estimateRelativeDelay(config, reference, reference, 0));
}

TEST(RelativeDelayEstimator, DownsampleAndComparisonHistory) {
    const std::vector<double> x{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Every fourth sample is picked without averaging, and the incomplete last group (8, 9) still
    // gives its first one.
    EXPECT_EQ(downsampleSignal(x, 4), (std::vector<double>{0, 4, 8}));
    EXPECT_EQ(downsampleSignal(x, 1), x);
    DelayComparisonHistory history;
    history.add({{DelayCalculationId::m5, 0.010}});
    // An id without a delay stays listed with an empty value, and the entry for m5 from the
    // earlier add is kept beside it.
    history.add({{DelayCalculationId::m6, std::nullopt}});
    ASSERT_EQ(history.latest().size(), 2u);
    EXPECT_EQ(history.latest().at(DelayCalculationId::m5), 0.010);
    EXPECT_FALSE(history.latest().at(DelayCalculationId::m6));
    history.clear();
    EXPECT_TRUE(history.latest().empty());
}

TEST(DelayEstimateCollector, AgreementRule) {
    // The agreed value is the middle of all seven, 0.0108, and not the middle of the five close
    // ones, 0.0105. Five close values are enough here and in the last case; four are not, either
    // alone or against three others.
    EXPECT_NEAR(*findAgreedDelaySeconds({0.0100, 0.0102, 0.0105, 0.0108, 0.0109, 0.0300, 0.0310}), 0.0108, 1e-12);
    EXPECT_FALSE(findAgreedDelaySeconds({0.01, 0.01, 0.01, 0.01}));
    EXPECT_FALSE(findAgreedDelaySeconds({0.010, 0.010, 0.010, 0.020, 0.020, 0.020, 0.020}));
    EXPECT_EQ(*findAgreedDelaySeconds({0.010, 0.010, 0.010, 0.010, 0.010, 0.020}), 0.010);
}

TEST(DelayEstimateCollector, TakesOnlyFreshFiniteEstimates) {
    // The collector starts with 3 as the last sequence seen, so 3 and 2 are stale. The 0.001 is
    // added to each accepted estimate: -0.004 is stored as -0.003.
    DelayEstimateCollector c(7, 0.001, 3);
    EXPECT_FALSE(c.add(3, 0.01));
    EXPECT_FALSE(c.add(2, 0.01));
    EXPECT_FALSE(c.add(std::nullopt, 0.01));
    // A missing or NaN estimate does not use up its sequence number, so 4 is still accepted with a
    // finite value below, and refused once that has been taken.
    EXPECT_FALSE(c.add(4, std::nullopt));
    EXPECT_FALSE(c.add(4, NAN));
    EXPECT_TRUE(c.add(4, -0.004));
    EXPECT_FALSE(c.add(4, 0.01));
    ASSERT_EQ(c.samples().size(), 1u);
    EXPECT_NEAR(c.samples()[0], -0.003, 1e-15);  // the sign is kept: the measurement leads
    EXPECT_EQ(c.lastSequence(), 4);
}

TEST(DelayEstimateCollector, SignedDeltaFormatting) {
    // A value that rounds to zero carries no sign. The double nearest to 2.005 lies just below it,
    // so rounding its exact binary value would give +2.00 and not the expected +2.01.
    const std::vector<std::pair<double, std::string>> cases{
        {1.234, "+1.23"}, {-1.234, "-1.23"}, {0.004, "0.00"}, {-0.004, "0.00"}, {0, "0.00"}, {2.005, "+2.01"}, {-0.006, "-0.01"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(formatSignedDelayDelta(v), text) << v;
}

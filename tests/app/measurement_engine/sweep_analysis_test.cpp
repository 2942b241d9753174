/*
 * Checks the sweep generator, the analysis that turns a recorded take into a curve of level per
 * band, and the worker path around that analysis. A default sweep, generated once, is shared
 * between tests; it is sent through simulated systems whose response is known by formula, and the
 * analysed bands are compared with that formula. Other tests pin the results at the limits: a take
 * that is too short, silence, no room to measure noise, bands the sweep never reaches. The worker
 * tests swap in starters that fail in different ways and demand the same result as a direct call.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <functional>
#include <random>

#include "screens/ai_alignment/services/sweep_analysis.h"
#include "screens/ai_alignment/services/sweep_analysis_worker.h"
#include "support/task_tracking.h"
#include "test_systems.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// Built on the first call and kept for the whole process, so the returned reference stays valid
// and the 552000 samples are computed once. Tests share it and must not depend on changing it;
// those needing other parameters generate their own.
const SweepSignal& defaultSweep() {
    static const SweepSignal sweep = generateSweep();
    return sweep;
}

// Largest deviation from the expected curve over 40 Hz .. 16 kHz.
double worstDeviationDb(const SweepAnalysis& a, const std::function<double(double)>& expectedDb) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.frequenciesHz.size(); ++i) {
        const double f = a.frequenciesHz[i];
        if (f < 40.0 || f > 16000.0) continue;
        worst = std::max(worst, std::abs(a.magnitudeDb[i] - expectedDb(f)));
    }
    return worst;
}

// Runs the asynchronous analysis to its end while the Qt event loop keeps turning, for up to 30 s.
// The coroutine writes into this function's locals through its captures, and the captures live in
// the lambda object, so the lambda has to stay a named variable until the wait is over. An empty
// result means the analysis gave none.
std::optional<SweepAnalysis> runAsync(std::vector<double> recorded, const SweepSignal& sweep,
                                      SweepWorkerStarter starter = defaultSweepWorkerStarter()) {
    std::optional<SweepAnalysis> result;
    auto task = [&]() -> QCoro::Task<void> {
        auto analysed = analyzeSweepAsync(std::move(recorded), sweep, {}, std::move(starter));
        result = co_await std::move(analysed);
    };
    auto done = track(task());
    EXPECT_TRUE(QTest::qWaitFor([&] { return done->done; }, 30000));
    return result;
}

}  // namespace

TEST(SweepSignal, DefaultSweepHasItsLengthSilentEndsAndPeak) {
    const SweepSignal& s = defaultSweep();
    // At 48 kHz this is 10 s of sweep (480000 samples) followed by 1.5 s of silent tail (72000).
    ASSERT_EQ(s.samples.size(), 480000u + 72000u);
    EXPECT_EQ(s.sweepSampleCount(), 480000);
    EXPECT_EQ(s.sweepOnly().size(), 480000u);
    EXPECT_DOUBLE_EQ(s.tailSeconds, 1.5);
    EXPECT_EQ(s.samples.front(), 0.0);
    EXPECT_EQ(s.samples[479999], 0.0);  // the fade-out ends on 0
    double peak = 0.0;
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        peak = std::max(peak, std::abs(s.samples[i]));
        if (i >= 480000) {
            ASSERT_EQ(s.samples[i], 0.0) << i;
        }
    }
    EXPECT_LE(peak, 0.7);
    // A sampled sine need not land exactly on its crest, so the peak is held between two bounds
    // instead of being compared with one value.
    EXPECT_GT(peak, 0.69);
}

TEST(SweepSignal, FadesAreCutToHalfTheSweepAndZeroFadesLeaveTheEnds) {
    SweepParameters p;
    p.durationSeconds = 0.01;  // 480 samples
    p.tailSeconds = 0;
    // One second would be 48000 samples, far more than the sweep has, so the fade is cut to 480 /
    // 2 = 240 samples.
    p.fadeInSeconds = 1.0;
    p.fadeOutSeconds = 0.0;
    const SweepSignal long_ = generateSweep(p);
    ASSERT_EQ(long_.samples.size(), 480u);  // no tail: exactly N samples
    SweepParameters unfaded = p;
    unfaded.fadeInSeconds = 0.0;
    const SweepSignal raw = generateSweep(unfaded);
    // Fade-in of N div 2 samples: sample 240 on is untouched, the last sample too (no fade-out).
    for (int i = 240; i < 480; ++i) EXPECT_EQ(long_.samples[i], raw.samples[i]) << i;
    // Shows that the match of the last sample in the loop above was not just two zeros.
    EXPECT_NE(raw.samples[479], 0.0);
    // Sample 120 lies in the middle of the 240-sample fade, so it must be quieter than its unfaded
    // twin.
    EXPECT_LT(std::abs(long_.samples[120]), std::abs(raw.samples[120]));
    EXPECT_EQ(generateSweep(p).samples, long_.samples);  // bit for bit
}

TEST(SweepAnalysis, ReadsAnalyticSystemsWithinTwoTenthsOfADecibel) {
    const SweepSignal& sweep = defaultSweep();
    const double fs = 48000;
    const Biquad highPass = Biquad::highPass(100.0, std::sqrt(0.5), fs);
    const Biquad peak = Biquad::peak(1000.0, 1.0, 6.0, fs);
    auto clip = [](double x) { return std::tanh(2.0 * x) / 2.0; };
    // The clipper has no memory, so its fundamental gain is the same at every frequency and the
    // expected curve is a flat line. For small inputs tanh(2x) / 2 is about x; at the sweep's
    // amplitude the curve bends, which puts that line below 0 dB.
    const double clipGainDb = 20.0 * std::log10(fundamentalGain(clip, sweep.amplitude));
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.001);  // -60 dBFS

    // The 20 ms pre-window cuts part of the lead a high-pass gives its low frequencies: up to about
    // 0.45 dB low around 45 Hz with the constant settings, within 0.2 dB with a 50 ms pre-window.
    SweepAnalysisConfig longPreWindow;
    longPreWindow.preWindowSeconds = 0.05;
    // The defaults let a case leave out its settings and its tolerance; a case that only widens
    // the tolerance has to pass {} for the settings first.
    struct Case {
        const char* name;
        std::function<double(double)> system;
        std::function<double(double)> expectedDb;
        SweepAnalysisConfig config = {};
        double toleranceDb = 0.2;
    };
    // Filters and the delay line are captured by value, so each case owns its state and starts
    // from rest. The noise source is captured by reference and must outlive the loop below.
    const std::vector<Case> cases = {
        {"delay and gain", [line = std::vector<double>(37, 0.0), at = 0](double x) mutable {
             // The slot is read before it is overwritten, so y is the input of 37 calls earlier:
             // what call 0 stores in slot 0 comes out at call 37. The delay leaves the level
             // alone, and the factor 0.5 gives about -6.02 dB.
             const double y = line[at];
             line[at] = x;
             at = (at + 1) % 37;
             return 0.5 * y;
         }, [](double) { return 20.0 * std::log10(0.5); }},
        {"high-pass at 100 Hz", [q = highPass](double x) mutable { return q(x); },
         [highPass, fs](double f) { return highPass.magnitudeDb(f, fs); }, {}, 0.5},
        {"high-pass at 100 Hz, 50 ms pre-window", [q = highPass](double x) mutable { return q(x); },
         [highPass, fs](double f) { return highPass.magnitudeDb(f, fs); }, longPreWindow},
        {"+6 dB peak at 1 kHz", [q = peak](double x) mutable { return q(x); },
         [peak, fs](double f) { return peak.magnitudeDb(f, fs); }},
        {"added noise", [&random, &noise](double x) { return x + noise(random); }, [](double) { return 0.0; }},
        {"tanh soft clipper", clip, [clipGainDb](double) { return clipGainDb; }},
    };
    for (const Case& c : cases) {
        const auto a = analyzeSweep(c.config, recordThrough(sweep, c.system), sweep);
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(a->frequenciesHz.size(), 1200u);
        EXPECT_LE(worstDeviationDb(*a, c.expectedDb), c.toleranceDb) << c.name;
        // Without a noise estimate the confidence is a fixed 1.0, as a later test shows, so the
        // check of its mean below would say nothing unless this holds.
        EXPECT_TRUE(a->noiseEstimated) << c.name;
        EXPECT_GT(a->confidenceMean, 0.9) << c.name;
    }
}

TEST(SweepAnalysis, DelayRaisesTheLatencyByExactlyThoseSamples) {
    const SweepSignal& sweep = defaultSweep();
    const auto base = analyzeSweep({}, recordThrough(sweep, [](double x) { return x; }), sweep);
    ASSERT_TRUE(base);
    for (int k : {1, 37, 480, 4801}) {
        // The base take uses the default lead of recordThrough; the difference is exactly k
        // because that default is 12000 samples too.
        const auto delayed = analyzeSweep({}, recordThrough(sweep, [](double x) { return x; }, 12000 + k), sweep);
        ASSERT_TRUE(delayed) << k;
        EXPECT_EQ(std::llround((delayed->latencySeconds - base->latencySeconds) * 48000.0), k);
        // One sample lasts about 2.1e-5 s, so this tolerance leaves no room for even a small
        // fraction of a sample.
        EXPECT_NEAR(delayed->latencySeconds - base->latencySeconds, k / 48000.0, 1e-12);
    }
}

TEST(SweepAnalysis, ShortTakesAndSilence) {
    const SweepSignal& sweep = defaultSweep();
    // For this sweep the shortest accepted take is 240000 samples, half of its 480000; one sample
    // fewer gives no result. The limit is not a fixed count, since the next test has a take of
    // 19200 samples analysed.
    EXPECT_FALSE(analyzeSweep({}, std::vector<double>(239999, 0.1), sweep));
    const auto silent = analyzeSweep({}, std::vector<double>(240000, 0.0), sweep);
    ASSERT_TRUE(silent);
    // Silence still yields a result, with levels held at a finite -120 instead of minus infinity
    // and a latency that is negative. Having a result therefore does not mean that a sweep was
    // heard.
    EXPECT_EQ(silent->peakDbfs, -120.0);
    EXPECT_EQ(silent->rmsDbfs, -120.0);
    EXPECT_DOUBLE_EQ(silent->latencySeconds, -0.02);
    EXPECT_FALSE(silent->clipped);
}

TEST(SweepAnalysis, WithoutRoomForANoiseWindowEveryBandIsTrusted) {
    SweepParameters p;
    p.durationSeconds = 0.4;
    p.tailSeconds = 0.0;
    const SweepSignal sweep = generateSweep(p);
    // Only a short sweep: no room for a window and the gap before the arrival, nor after it.
    const auto a = analyzeSweep({}, sweep.samples, sweep);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->noiseEstimated);
    for (std::size_t i = 0; i < a->frequenciesHz.size(); ++i) {
        // With no noise to compare against, the analysis reports these fixed values for every band
        // rather than measured ones.
        ASSERT_EQ(a->snrDb[i], 20.0);
        ASSERT_EQ(a->confidence[i], 1.0);
    }
}

TEST(SweepAnalysis, BandsBelowANarrowSweepGetNoConfidence) {
    SweepParameters p;
    p.startHz = 200.0;
    const SweepSignal sweep = generateSweep(p);
    const auto a = analyzeSweep({}, recordThrough(sweep, [](double x) { return 0.5 * x; }), sweep);
    ASSERT_TRUE(a);
    // The 1200 bands are spaced evenly in ratio over a span of 1000 to 1, which makes 1199 steps;
    // u is half a step, so f * u is the upper edge of the band at f.
    const double u = std::sqrt(std::pow(1000.0, 1.0 / 1199.0));
    EXPECT_NEAR(u, 1.00288, 1e-5);
    EXPECT_NEAR(a->frequenciesHz.back(), 20000.0, 1e-9);
    for (std::size_t i = 0; i < a->frequenciesHz.size(); ++i) {
        const double f = a->frequenciesHz[i];
        // A band loses its confidence only when all of it lies below the sweep's start: 200 /
        // 1.00288 puts the limit at a centre of about 199.4 Hz. Bands from there to 250 Hz are
        // left unchecked.
        if (f * u < 200.0) {
            EXPECT_EQ(a->confidence[i], 0.0) << f;
            EXPECT_EQ(a->snrDb[i], 0.0) << f;
        } else if (f > 250.0 && f < 16000.0) {
            // The system halves each sample, and 20 * log10(0.5) is -6.02 dB.
            EXPECT_NEAR(a->magnitudeDb[i], -6.02, 0.2) << f;
        }
    }
}

TEST(SweepAnalysisWorker, WorkerAndFallbacksGiveTheInlineResult) {
    const SweepSignal& sweep = defaultSweep();
    const auto recorded = recordThrough(sweep, [](double x) { return 0.25 * x; });
    const auto inlineResult = analyzeSweep({}, recorded, sweep);
    ASSERT_TRUE(inlineResult);

    struct Case {
        const char* name;
        SweepWorkerStarter starter;
    };
    // The failures come at three points: the starter itself throws, its future holds an exception,
    // or the reply says "ok" but lacks the result. The starter that only throws needs its written
    // return type, because the compiler would otherwise deduce void.
    const std::vector<Case> cases = {
        {"worker", defaultSweepWorkerStarter()},
        {"cannot start", [](QVariantMap) -> QFuture<QVariantMap> { throw std::runtime_error("no thread"); }},
        {"throws inside", [](QVariantMap) {
             return QtFuture::makeExceptionalFuture<QVariantMap>(std::make_exception_ptr(std::runtime_error("boom")));
         }},
        {"reply does not decode", [](QVariantMap) { return QtFuture::makeReadyFuture(QVariantMap{{"ok", true}}); }},
    };
    for (const Case& c : cases) {
        const auto result = runAsync(recorded, sweep, c.starter);
        ASSERT_TRUE(result) << c.name;
        // Compares the whole analysis for equality, so a value rounded or lost on the way through
        // the maps would fail here.
        EXPECT_EQ(*result, *inlineResult) << c.name;
    }
    // A reply of "ok" false is no result, not a fallback.
    EXPECT_FALSE(runAsync(recorded, sweep, [](QVariantMap) { return QtFuture::makeReadyFuture(QVariantMap{{"ok", false}}); }));
}

TEST(SweepAnalysisWorker, RequestCarriesTheSweepParametersAndTheSettings) {
    const SweepSignal& sweep = defaultSweep();
    // Two samples are enough, since the request is only encoded here and not analysed.
    const QVariantMap request = encodeSweepRequest({0.5, -0.5}, sweep, {});
    for (const char* key : {"recorded", "sampleRate", "durationSeconds", "tailSeconds", "startHz", "endHz",
                            "amplitude", "fadeInSeconds", "fadeOutSeconds", "config"})
        EXPECT_TRUE(request.contains(key)) << key;
    // The count makes this test fail when a setting is added to or dropped from the encoded map,
    // and the type check keeps the band count an integer on its way through QVariant.
    EXPECT_EQ(request.value("config").toMap().size(), 12);
    EXPECT_EQ(request.value("config").toMap().value("bandCount").typeId(), QMetaType::Int);
    EXPECT_EQ(encodeSweepReply(std::nullopt), (QVariantMap{{"ok", false}}));
}

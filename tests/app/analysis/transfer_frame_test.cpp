#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "services/analysis_block_processor.h"
#include "services/transfer_frame_builder.h"
#include "utils/analysis_config.h"
#include "support/virtual_scheduler.h"
#include "test_signals.h"
#include "utils/phase_math.h"

using namespace quorvalen;
namespace qt = quorvalen::testing;

namespace {

// Feeds two channels through the block processor in capture-sized chunks and keeps the frames.
struct Analyser {
    qt::VirtualScheduler clock;
    std::vector<InputLevelData> levels;
    std::vector<TransferFunctionData> frames;
    AnalysisBlockProcessor processor{clock, {[this](const InputLevelData& l) { levels.push_back(l); }, nullptr,
                                             [this](TransferFunctionData f) { frames.push_back(std::move(f)); }}};

    explicit Analyser(int fftSize = 8192, double tau = 0.5) {
        auto& s = processor.settings();
        s.mode = AnalysisMode::tfDual;
        s.referenceEnabled = true;
        s.frame.fftSize = fftSize;
        s.frame.averagingTauSeconds = tau;
    }
    void feed(const std::vector<double>& measurement, const std::vector<double>& reference, std::size_t chunk = 960) {
        for (std::size_t at = 0; at < measurement.size(); at += chunk) {
            const std::size_t n = std::min(chunk, measurement.size() - at);
            processor.appendCapture(measurement.data() + at, reference.data() + at, n);
            processor.runBlocks();
            clock.advance(Millis(20));
        }
    }
};

double bandMean(const TransferFunctionData& f, const std::vector<double>& curve, double lo, double hi) {
    double sum = 0;
    int n = 0;
    for (std::size_t i = 0; i < curve.size(); ++i)
        if (f.frequenciesHz[i] >= lo && f.frequenciesHz[i] <= hi) sum += curve[i], ++n;
    return sum / n;
}

}  // namespace

TEST(TransferFrames, IdenticalBlocksGiveUnityAndSettleAtTheTenthFrame) {
    Analyser a;
    const auto x = qt::whiteNoise(8192 + 4096 * 11, 1);
    a.feed(x, x);
    ASSERT_EQ(a.frames.size(), 12u);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(a.frames[i].settled) << i;
    for (int i = 9; i < 12; ++i) EXPECT_TRUE(a.frames[i].settled) << i;
    const auto& f = a.frames.back();
    ASSERT_EQ(f.frequenciesHz.size(), 1200u);
    for (std::size_t i = 0; i < 1200; ++i) {
        EXPECT_NEAR(f.magnitudeDb[i], 0.0, 1e-9);
        EXPECT_NEAR(f.instantMagnitudeDb[i], 0.0, 1e-9);
        EXPECT_NEAR(f.phaseDeg[i], 0.0, 1e-9);
        EXPECT_NEAR(f.coherence[i], 1.0, 1e-9);
        EXPECT_NEAR((*f.screenedCoherence)[i], 1.0, 1e-9);
    }
    EXPECT_FALSE(f.displayMagnitudeDb);
    EXPECT_EQ(f.measurementSpectrum->size(), 4096u);
    for (const auto& l : a.levels) EXPECT_TRUE(l.referenceReady);
}

// Known systems against their analytic response, with the tolerances each one needs.
TEST(TransferFrames, KnownSystemsMatchTheirAnalyticResponse) {
    const int fs = 48000;
    const auto biquad = qt::Biquad::lowPass(1000, 0.707, fs);
    struct Case {
        const char* name;
        std::function<std::vector<double>(const std::vector<double>&)> system;
        std::function<std::complex<double>(double)> response;
        double dbTolerance, phaseTolerance, minCoherence;
    };
    const std::vector<Case> cases{
        {"gain", [](const auto& x) { return qt::delayed(x, 0, 0.5); }, [](double) { return std::complex<double>(0.5); },
         1e-6, 1e-6, 0.999},
        {"delay", [](const auto& x) { return qt::delayed(x, 48); },
         [fs](double f) { return std::polar(1.0, -2.0 * std::numbers::pi * f * 48.0 / fs); }, 0.1, 1.0, 0.99},
        {"second_order", [&](const auto& x) { return biquad.apply(x); }, [&](double f) { return biquad.response(f, fs); },
         0.3, 2.0, 0.98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analyser a(8192, 1.0);
        const auto x = qt::whiteNoise(4 * fs, 11);
        a.feed(c.system(x), x);
        ASSERT_FALSE(a.frames.empty());
        const auto& f = a.frames.back();
        int checked = 0;
        for (std::size_t i = 0; i < f.frequenciesHz.size(); ++i) {
            const double hz = f.frequenciesHz[i];
            const auto h = c.response(hz);
            if (hz < 50 || hz > 12000 || 20 * std::log10(std::abs(h)) < -30) continue;
            ++checked;
            EXPECT_NEAR(f.magnitudeDb[i], 20 * std::log10(std::abs(h)), c.dbTolerance) << hz;
            EXPECT_NEAR(wrapDegrees(f.phaseDeg[i] - std::arg(h) * 180 / std::numbers::pi), 0.0, c.phaseTolerance) << hz;
            if (hz > 100) {
                EXPECT_GE(f.coherence[i], c.minCoherence) << hz;
            }
        }
        EXPECT_GT(checked, 500);
    }
}

TEST(TransferFrames, NoiseLowersCoherenceAndLeavesTheMagnitude) {
    const int fs = 48000;
    const auto x = qt::whiteNoise(6 * fs, 21);
    const auto noise = qt::whiteNoise(6 * fs, 22);
    std::vector<double> mixed(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) mixed[i] = x[i] + noise[i];

    Analyser withNoise(8192, 1.0);
    withNoise.feed(mixed, x);
    const auto& f = withNoise.frames.back();
    // Equal signal and noise power: coherence 0.5, the H1 magnitude stays at 0 dB.
    EXPECT_NEAR(bandMean(f, f.coherence, 300, 10000), 0.5, 0.08);
    EXPECT_NEAR(bandMean(f, f.magnitudeDb, 300, 10000), 0.0, 0.5);

    Analyser uncorrelated(8192, 1.0);
    uncorrelated.feed(noise, x);
    const auto& g = uncorrelated.frames.back();
    EXPECT_LT(bandMean(g, g.coherence, 300, 10000), 0.15);
    EXPECT_LT(bandMean(g, g.magnitudeDb, 300, 10000), -8.0);
}

TEST(TransferFrames, SilentReferenceGivesFloorAndZeroCoherence) {
    Analyser a;
    const auto x = qt::whiteNoise(8192 * 2, 3);
    a.feed(x, std::vector<double>(x.size(), 0.0));
    ASSERT_FALSE(a.frames.empty());
    const auto& f = a.frames.back();
    for (std::size_t i = 0; i < 1200; i += 50) {
        EXPECT_EQ(f.instantMagnitudeDb[i], -120.0);
        EXPECT_EQ(f.coherence[i], 0.0);
    }
}

TEST(TransferFrames, SmoothingAndCalibrationShapeThePublishedCurves) {
    Analyser a;
    a.processor.settings().frame.magnitudeSmoothingDivisions = 3;
    a.processor.settings().frame.complexSmoothingDivisions = 3;
    a.processor.settings().frame.calibration =
        std::make_shared<CalibrationCorrection>([](double hz) { return hz < 1000 ? 2.0 : -1.0; });
    const auto x = qt::whiteNoise(8192 * 3, 4);
    a.feed(qt::delayed(x, 0, 2.0), x);
    const auto& f = a.frames.back();
    ASSERT_TRUE(f.displayMagnitudeDb);
    for (std::size_t i = 0; i < 1200; i += 30) {
        const double correction = f.frequenciesHz[i] < 1000 ? 2.0 : -1.0;
        // Near 1000 Hz the smoothing window straddles the step of the correction; away from it, exact.
        if (std::abs(std::log2(f.frequenciesHz[i] / 1000)) < 0.2) continue;
        EXPECT_NEAR(f.magnitudeDb[i], 6.0206 + correction, 1e-6);
        EXPECT_NEAR((*f.displayMagnitudeDb)[i], 6.0206 + correction, 1e-6);
        EXPECT_NEAR(f.instantMagnitudeDb[i], 6.0206 + correction, 1e-6);
    }
}

TEST(TransferFrames, AlignmentSkipsTheFirstBlockAndDelaysTheReference) {
    Analyser a;
    a.processor.settings().referenceAlignmentSamples = 1000;
    const auto x = qt::whiteNoise(8192 + 4096 * 3, 5);
    a.feed(qt::delayed(x, 1000), x);
    // Four blocks of measurement, the first skipped before any frame.
    EXPECT_EQ(a.levels.size(), 3u);
    ASSERT_EQ(a.frames.size(), 3u);
    for (std::size_t i = 0; i < 1200; i += 40) {
        EXPECT_NEAR(a.frames.back().instantMagnitudeDb[i], 0.0, 1e-9);
        EXPECT_NEAR(a.frames.back().instantPhaseDeg[i], 0.0, 1e-9);
    }
}

// The internal reference read in step with the capture, as the duplex hands it over: an alignment of a
// delays the reference by a samples and a negative one advances it, so a measurement d behind the
// reference reads exactly unity at a = d whatever the sign, and the frames keep coming.
TEST(TransferFrames, LockedInternalReferenceIsDelayedByTheAlignmentEitherWay) {
    for (const long d : {0L, 1000L, -1000L, 20000L, -3000L}) {
        SCOPED_TRACE(d);
        Analyser a;
        a.processor.settings().referenceSource = AudioReferenceSource::serviceStream;
        a.processor.settings().referenceAlignmentSamples = int(d);
        const auto x = qt::whiteNoise(8192 + 4096 * 12 + 20000, 11);
        const auto m = qt::delayed(x, d);
        for (std::size_t at = 0; at < x.size(); at += 960) {
            const std::size_t n = std::min<std::size_t>(960, x.size() - at);
            a.processor.appendLockedCapture(m.data() + at, m.data() + at, x.data() + at, n);
            a.processor.runBlocks();
            a.clock.advance(Millis(20));
        }
        // Every block but those before the delayed reference begins (or after the advanced one ends).
        std::size_t blocks = 0;
        for (long k = 0; k + 8192 + std::max(-d, 0L) <= long(x.size()); k += 4096) blocks += k >= d;
        ASSERT_EQ(a.frames.size(), blocks);
        for (const auto& f : a.frames) {
            for (std::size_t i = 0; i < 1200; i += 20) {
                ASSERT_NEAR(f.instantMagnitudeDb[i], 0.0, 1e-9) << f.frequenciesHz[i];
                ASSERT_NEAR(f.instantPhaseDeg[i], 0.0, 1e-9) << f.frequenciesHz[i];
            }
        }
        EXPECT_LE(a.processor.serviceReferenceBuffered(), std::size_t(std::max(d, 0L)) + 16 * 8192);
    }
}

// Whatever empties the block buffers starts both sides of the locked capture over together, so the
// reference stays in step with the measurement.
TEST(TransferFrames, LockedInternalReferenceStaysInStepAcrossAClear) {
    Analyser a;
    a.processor.settings().referenceSource = AudioReferenceSource::serviceStream;
    const auto x = qt::whiteNoise(8192 * 6, 12);
    const auto chunk = [&](std::size_t at, std::size_t n) {
        a.processor.appendLockedCapture(x.data() + at, x.data() + at, x.data() + at, n);
        a.processor.runBlocks();
    };
    chunk(0, 8192 + 1500);
    a.processor.clearBlockBuffers();
    for (std::size_t at = 8192 + 1500; at + 960 <= x.size(); at += 960) chunk(at, 960);
    ASSERT_GE(a.frames.size(), 6u);
    for (std::size_t i = 0; i < 1200; i += 40) EXPECT_NEAR(a.frames.back().instantPhaseDeg[i], 0.0, 1e-9);
}

TEST(TransferFrames, ReferenceNotReadyPublishesLevelsWithoutFrames) {
    Analyser a;
    a.processor.settings().referenceSource = AudioReferenceSource::serviceStream;
    const auto x = qt::whiteNoise(8192 * 2, 6);
    a.feed(x, x);
    EXPECT_EQ(a.levels.size(), 3u);
    EXPECT_TRUE(a.frames.empty());
    for (const auto& l : a.levels) EXPECT_FALSE(l.referenceReady);
    // Once the internal reference flows, frames follow.
    a.processor.appendServiceReference(x.data(), x.size());
    a.feed(x, x);
    EXPECT_FALSE(a.frames.empty());
}

TEST(TransferFrames, SpectrumOnlyFramesAverageOnAmplitudes) {
    Analyser a(2048, 0.5);
    a.processor.settings().mode = AnalysisMode::rtaSimple;
    std::vector<double> tone(2048 * 4);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000);
    a.feed(tone, std::vector<double>(tone.size(), 0.0));
    ASSERT_GE(a.frames.size(), 2u);
    const auto& first = a.frames.front();
    EXPECT_EQ(first.magnitudeDb, first.instantMagnitudeDb);
    EXPECT_TRUE(first.settled);
    EXPECT_TRUE(first.phaseDeg.empty());
    EXPECT_TRUE(first.coherence.empty());
    EXPECT_FALSE(first.referenceSpectrum);
    for (const auto& l : a.levels) {
        EXPECT_EQ(l.referenceRms, 0.0);
        EXPECT_FALSE(l.referenceReady);
        EXPECT_NEAR(l.measurementRms, 0.5 / std::sqrt(2.0), 0.01);
    }
    // A steady tone: the average stays on the instant curve near the tone.
    const auto& last = a.frames.back();
    const auto peak = std::max_element(last.magnitudeDb.begin(), last.magnitudeDb.end()) - last.magnitudeDb.begin();
    EXPECT_NEAR(last.frequenciesHz[peak], 1000, 30);
    EXPECT_NEAR(last.magnitudeDb[peak], last.instantMagnitudeDb[peak], 0.5);
}

// Each value is the mean of its neighbours within 12 places, the window cut at both ends, clamped to 0..1.
TEST(TransferFrames, MovingAverageMatchesTheDirectMeanAtEveryLength) {
    for (const int n : {2, 5, 12, 13, 14, 24, 25, 26, 27, 40, 1200}) {
        SCOPED_TRACE(n);
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) v[i] = 0.5 + 0.7 * std::sin(0.37 * i * i);  // some values outside 0..1
        const std::vector<double> input = v;
        std::vector<double> scratch;
        TransferFrameBuilder::movingAverage25(v, scratch);
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            int count = 0;
            for (int j = std::max(0, i - 12); j <= std::min(n - 1, i + 12); ++j) sum += input[j], ++count;
            EXPECT_NEAR(v[i], std::clamp(sum / count, 0.0, 1.0), 1e-14) << i;
        }
    }
}

TEST(CapturedSamples, ConvertsPcm16AndDropsIncompleteFrames) {
    QByteArray stereo(4099, '\0');
    stereo[0] = char(0x00);
    stereo[1] = char(0x40);  // left 16384
    stereo[2] = char(0x00);
    stereo[3] = char(0x80);  // right -32768
    std::vector<double> left, right;
    convertCapturedSamples(stereo, 2, left, right);
    ASSERT_EQ(left.size(), 1024u);
    EXPECT_EQ(left[0], 0.5);
    EXPECT_EQ(right[0], -1.0);
    convertCapturedSamples(QByteArray("\x01\x00\xff\xff\x05", 5), 1, left, right);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left, right);
    EXPECT_EQ(left[1], -1.0 / 32768);
}

TEST(BlockProcessor, RightInputBufferStaysBounded) {
    Analyser a(2048);
    const auto x = qt::whiteNoise(2048 * 40, 7);
    a.feed(x, x, 4096);
    EXPECT_LE(a.processor.rightInputBuffered(), 16u * 2048 + 4096);
    EXPECT_LT(a.processor.measurementBuffered(), 2048u + 4096);
}

// A block's own lag: the measurement a whole number of samples behind the reference (either way, at any gain)
// reads that number to a hundredth of a sample with a height near 1 (exactly 1 for identical blocks); a filter
// moves the reading by its phase (a 3 kHz low-pass by about a sample and a half, at half the height) and a
// sample more of delay moves it by one sample; unrelated blocks read no clear lag. Read only when asked for.
namespace {
std::optional<BlockLag> blockLagOf(long delay, bool lowPassed, bool related = true) {
    Analyser a;
    a.processor.settings().frame.measureBlockLag = true;
    const auto x = qt::whiteNoise(8192 + 4096 * 3 + 64, 3);
    std::vector<double> m = related ? qt::delayed(x, delay, 0.5) : qt::whiteNoise(x.size(), 99);
    if (lowPassed) m = qt::Biquad::lowPass(3000, 0.707, 48000).apply(m);
    a.feed(m, x);
    if (a.frames.empty()) return std::nullopt;
    return a.processor.frames().blockLag();
}
}  // namespace

// Unrelated blocks (white or pink, as after a lag jump further than a block sees) read no clear lag at any block
// size, over many blocks: their highest peaks stay well under the size's clear height.
TEST(TransferFrames, UnrelatedBlocksReadNoClearLagAtAnySize) {
    for (const int size : AnalysisFftConfig::supportedSizes) {
        SCOPED_TRACE(size);
        qt::VirtualScheduler clock;
        TransferFrameBuilder builder(clock);
        FrameSettings s;
        s.fftSize = size;
        s.measureBlockLag = true;
        const int blocks = 400 * 2048 / size;
        const auto m = qt::Biquad::lowPass(9000, 0.707, 48000).apply(qt::whiteNoise(std::size_t(size) * (blocks + 1), 31));
        const auto r = qt::whiteNoise(m.size(), 32);
        double highest = 0;
        int clear = 0;
        for (int b = 0; b < blocks; ++b) {
            builder.transferFrame(m.data() + std::size_t(b) * std::size_t(size), r.data() + std::size_t(b) * std::size_t(size), s);
            const auto lag = builder.blockLag();
            ASSERT_TRUE(lag);
            highest = std::max(highest, lag->height);
            clear += lag->clear;
        }
        EXPECT_EQ(clear, 0);
        EXPECT_LT(highest * std::sqrt(double(size)), 0.8 * BlockLag::kClearLagSpread);
    }
}

TEST(TransferFrames, EachBlockReadsItsOwnLag) {
    struct Case {
        const char* name;
        long delay;
        double leastHeight, mostHeight;
    };
    for (const Case& c : {Case{"identical at half the level", 0, 1.0 - 1e-9, 1.0 + 1e-9}, Case{"one sample", 1, 0.99, 1.0},
                          Case{"37 samples", 37, 0.9, 1.0}, Case{"5 samples ahead", -5, 0.99, 1.0}}) {
        SCOPED_TRACE(c.name);
        const auto lag = blockLagOf(c.delay, false);
        ASSERT_TRUE(lag);
        EXPECT_NEAR(lag->samples, double(c.delay), 0.01);
        EXPECT_GE(lag->height, c.leastHeight);
        EXPECT_LE(lag->height, c.mostHeight);
        EXPECT_TRUE(lag->clear);
    }
    const auto filtered = blockLagOf(12, true), later = blockLagOf(13, true);
    ASSERT_TRUE(filtered && later);
    EXPECT_NEAR(filtered->samples, 13.41, 0.01);
    EXPECT_NEAR(later->samples - filtered->samples, 1.0, 0.01);
    EXPECT_GT(filtered->height, 0.4);
    EXPECT_TRUE(filtered->clear);
    const auto unrelated = blockLagOf(0, false, false);
    ASSERT_TRUE(unrelated);
    EXPECT_LT(unrelated->height, 0.1);
    EXPECT_FALSE(unrelated->clear);

    Analyser plain;
    const auto x = qt::whiteNoise(8192 + 4096, 4);
    plain.feed(x, x);
    ASSERT_FALSE(plain.frames.empty());
    EXPECT_FALSE(plain.processor.frames().blockLag()) << "read without being asked";
}

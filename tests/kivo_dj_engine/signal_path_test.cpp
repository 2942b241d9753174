// The signal path pinned through the offline render: equalizer, filter, crossfader law, limiter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "channel_strip.h"
#include "engine_rig.h"
#include "limiter.h"
#include "mixer.h"

namespace kivo_engine_test {
namespace {

using kivo_engine::ChannelStrip;
using kivo_engine::Mixer;

// Even raised by 12 dB, about four times, the tone peaks near 0.4, so the limiter does not colour
// the measured levels.
constexpr double kAmplitude = 0.1;  // +12 dB stays under the limiter's ceiling
// Measured after the filters and ramps settled, over a whole second.
constexpr int kSettle = kRate / 4;
constexpr int kMeasure = kRate;

// Returns the gain of the whole path in dB: the rendered level minus the tone's own, so 0 means
// unchanged and half the amplitude reads -6.02. Callers set the controls first; the first quarter
// second, in which they may still be ramping, is left out.
double levelOfDeckA(EngineRig& rig, double frequency) {
    rig.playTone(0, {{frequency, kAmplitude}});
    const auto out = rig.render(kSettle + kMeasure);
    return rmsDb(out, kSettle, kSettle + kMeasure) - sineDb(kAmplitude);
}

// Bands count from 0 for low through 1 for mid to 2 for high. A position of 1 or -1 stands for
// about 12 dB up or down.
struct EqCase {
    const char* name;
    int band;          // -1: none moved
    double position;
    int killBand;      // -1: none killed
    double frequency;
    double lowest;     // the rendered change in dB lies in [lowest, highest]
    double highest;
};

class SignalPathEq : public ::testing::TestWithParam<EqCase> {};

// Each setting goes both to the engine and to a separate ChannelStrip that is only asked for its
// computed response. The rendered change must fit the table's range and also match that curve, so
// an error shared by engine and formula still shows against the table.
TEST_P(SignalPathEq, RendersTheDesignedResponse) {
    const EqCase c = GetParam();
    EngineRig rig;
    rig.unityPath();
    ChannelStrip designed;
    if (c.band >= 0) {
        rig.command(KDJ_EQ_BAND, 0, c.band, c.position);
        designed.setBand(c.band, c.position);
    }
    if (c.killBand >= 0) {
        // One integer carries the band and the switch: twice the band, plus 1 for on, so killing
        // band 2 sends 5.
        rig.command(KDJ_EQ_KILL, 0, c.killBand * 2 + 1);
        designed.setKill(c.killBand, true);
    }
    const double change = levelOfDeckA(rig, c.frequency);
    EXPECT_GE(change, c.lowest);
    EXPECT_LE(change, c.highest);
    // Deep cuts are measured against float rounding, so they are held to a looser match.
    EXPECT_NEAR(change, designed.responseDb(c.frequency), change < -40 ? 1.0 : 0.02);
}

// A kill has to take at least 30 dB, but a reading below -200 fails too. The case names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bands, SignalPathEq,
    ::testing::Values(EqCase{"flatAt60", -1, 0, -1, 60, -0.02, 0.02}, EqCase{"flatAt1k", -1, 0, -1, 1000, -0.02, 0.02},
                      EqCase{"flatAt5k", -1, 0, -1, 5000, -0.02, 0.02},
                      EqCase{"lowKillTakes60HzDown", -1, 0, 0, 60, -200, -30},
                      EqCase{"lowKillKeeps5kHz", -1, 0, 0, 5000, -0.5, 0.5},
                      EqCase{"midKillTakes1kHzDown", -1, 0, 1, 1000, -200, -30},
                      EqCase{"highKillTakes12kHzDown", -1, 0, 2, 12000, -200, -30},
                      EqCase{"bassUpAt40", 0, 1, -1, 40, 11.5, 12.05}, EqCase{"trebleDownAt12k", 2, -1, -1, 12000, -12.05, -11.5},
                      EqCase{"midHalfDownAt1k", 1, -0.5, -1, 1000, -6.1, -5.5}),
    [](const auto& info) { return std::string(info.param.name); });

// The tone is given relative to the cutoff, so a case keeps its meaning if the position curve
// changes.
struct FilterCase {
    const char* name;
    double position;
    double frequencyOverCutoff;  // the tone at this multiple of the cutoff (1 when the filter is off)
    double expectedDb;
};

class SignalPathFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SignalPathFilter, CutsAsItsCurveSays) {
    const FilterCase c = GetParam();
    EngineRig rig;
    rig.unityPath();
    rig.command(KDJ_FILTER, 0, 0, c.position);
    // The sign of filterCutoff only tells the kind, negative for low pass and positive for high
    // pass. Zero means off, and then a plain 1000 Hz tone is measured.
    const double cutoff = std::abs(ChannelStrip::filterCutoff(c.position));
    const double frequency = cutoff > 0 ? cutoff * c.frequencyOverCutoff : 1000;
    const double level = levelOfDeckA(rig, frequency);
    EXPECT_NEAR(level, c.expectedDb, c.frequencyOverCutoff == 1 ? 0.05 : 0.5);
    if (cutoff > 0) {
        // Against the two designed sections (the bilinear transform bends the curve a little away from the cutoff).
        const double q = 0.70710678118654752;
        // Follows the same sign rule as the strip: a position left of the middle is a low pass.
        const auto section = c.position < 0 ? kivo_engine::BiquadCoefficients::lowPass(cutoff, q, kRate)
                                            : kivo_engine::BiquadCoefficients::highPass(cutoff, q, kRate);
        // 40 instead of 20 because two equal sections run in series and their dB add up. At the
        // cutoff each passes 0.7071, and 40 * log10(0.7071) = -6.02.
        EXPECT_NEAR(level, 40 * std::log10(section.magnitudeAt(frequency, kRate)), 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SignalPathFilter,
    // Fourth order: -6.02 dB at the cutoff, about 24 dB an octave beyond it.
    ::testing::Values(FilterCase{"off", 0, 1, 0}, FilterCase{"deadZone", 0.005, 1, 0},
                      FilterCase{"lowPassAtCutoff", -0.5, 1, -6.02}, FilterCase{"lowPassOctaveAbove", -0.5, 2, -24.61},
                      FilterCase{"highPassAtCutoff", 0.5, 1, -6.02}, FilterCase{"highPassOctaveBelow", 0.5, 0.5, -24.61}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalPathFilterCurve, CutoffsSpanTheControl) {
    EXPECT_NEAR(ChannelStrip::filterCutoff(-1), -40, 1e-9);
    EXPECT_NEAR(ChannelStrip::filterCutoff(1), 16000, 1e-6);
    // Half way lies the geometric mean, about 894 Hz, not the arithmetic one near 10 kHz: the
    // control moves by equal ratios, as hearing does.
    EXPECT_NEAR(ChannelStrip::filterCutoff(-0.5), -std::sqrt(40.0 * 20000), 1e-6);
    // Inside the dead zone the result has to be exactly 0, since that value is what marks the
    // filter as off.
    EXPECT_EQ(ChannelStrip::filterCutoff(0.009), 0);
}

TEST(SignalPathCrossfader, FollowsTheConstantPowerLaw) {
    struct Row {
        double position;
        double expectedADb;
        double expectedBDb;
    };
    const Row rows[] = {{0, 0, -400}, {0.25, 20 * std::log10(std::cos(kTau / 16)), 20 * std::log10(std::sin(kTau / 16))},
                        {0.5, -3.0103, -3.0103}, {0.75, 20 * std::log10(std::sin(kTau / 16)), 20 * std::log10(std::cos(kTau / 16))},
                        {1, -400, 0}};
    for (const Row& row : rows) {
        // A fresh rig for each deck, with only that deck playing, so the output shows one side's
        // gain alone.
        for (int deck = 0; deck < 2; ++deck) {
            EngineRig rig;
            // The master does not start at unity, and its loss would otherwise be counted as the
            // crossfader's.
            rig.command(KDJ_MASTER_FADER, -1, 0, 1);
            rig.command(KDJ_CROSSFADER, -1, 0, row.position);
            rig.playTone(deck, {{1000, kAmplitude}});
            const auto out = rig.render(kSettle + kMeasure);
            const double expected = deck == 0 ? row.expectedADb : row.expectedBDb;
            const double level = rmsDb(out, kSettle, kSettle + kMeasure) - sineDb(kAmplitude);
            // Checks every sample from the first on, including the settling time, so no remainder
            // of a ramp may slip through either.
            if (expected < -300) {
                // Shut out means nothing at all.
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }))
                    << "position " << row.position << " deck " << deck;
            } else {
                EXPECT_NEAR(level, expected, 0.01) << "position " << row.position << " deck " << deck;
            }
        }
    }
    EXPECT_DOUBLE_EQ(Mixer::crossfaderGainA(0.5), Mixer::crossfaderGainB(0.5));
}

TEST(SignalPathLimiter, HoldsTheCeilingAndPassesQuietSoundUntouched) {
    const float ceiling = float(std::pow(10.0, kivo_engine::Limiter::kCeilingDb / 20));
    {
        EngineRig rig;
        rig.unityPath();
        rig.command(KDJ_GAIN, 0, 0, 1);  // +12 dB over a 0.9 tone: four times the ceiling
        rig.playTone(0, {{100, 0.9}, {3000, 0.3}});
        const auto out = rig.render(kRate);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::abs(v));
        // No settling time is skipped: the very first loud samples must be held as well.
        EXPECT_LE(peak, ceiling);
        // The lower bound catches a limiter that keeps the ceiling by turning the sound down too
        // far.
        EXPECT_GE(peak, ceiling * 0.9f);
        const KdjSnapshot s = rig.snapshot();
        EXPECT_GT(s.limiterGainReductionDb, 9);
        EXPECT_GT(s.limiterPeakDb, 9);
        EXPECT_DOUBLE_EQ(s.limiterCeilingDb, kivo_engine::Limiter::kCeilingDb);
    }
    {
        kivo_engine::Limiter limiter;
        auto frames = toneSamples({{440, 0.8}}, 1);
        // The limiter works in place, so the input is copied before the loop overwrites it.
        const auto in = frames;
        // The index counts samples, two to a frame, while process takes frames. The last block may
        // be shorter than 512, hence the minimum.
        for (std::size_t at = 0; at < frames.size(); at += 2 * 512)
            limiter.process(frames.data() + at, int(std::min<std::size_t>(512, (frames.size() - at) / 2)));
        // Below the ceiling the output is the input, kLookAhead - 1 frames late, sample for sample.
        const int lag = kivo_engine::Limiter::kLookAhead - 1;
        // Compares the left channel only. The loop ends lag frames early so that the delayed index
        // stays inside the buffer, and ASSERT stops at the first difference instead of reporting
        // thousands.
        for (int i = 0; i < kRate - lag; ++i) ASSERT_EQ(frames[2 * (i + lag)], in[2 * i]) << "frame " << i;
        EXPECT_EQ(limiter.gainReductionDb(), 0);
    }
}

}  // namespace
}  // namespace kivo_engine_test

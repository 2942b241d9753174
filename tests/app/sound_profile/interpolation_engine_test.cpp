/*
 * These tests pin down how axis scores become equalizer gains, by the tonal filters and by the
 * older interpolation between anchors. Fixed tables hold the expected curves, and a sweep over
 * many scores checks the limits and the rounding to half a dB. Gains are compared exactly, which
 * works because multiples of 0.5 have no rounding error in a double.
 */
#include <gtest/gtest.h>

#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/sound_profile/services/interpolation_engine_service.h"

#include "axis_scores.h"

using namespace quorvalen;
using quorvalen::testing::axisScores;

namespace {

// Keeps the order of the bands, so an expected list must follow the order of the frequencies in
// the set.
std::vector<double> gainsOf(const std::vector<GraphicEqBand>& bands) {
    std::vector<double> gains;
    for (const auto& band : bands) gains.push_back(band.gainDb);
    return gains;
}

}  // namespace

TEST(InterpolationEngine, TonalFiltersGiveTheKnownCurvesOnTheDefaultSet) {
    // One row of the table, with one expected gain for each of the 15 bands of the default set.
    struct Case {
        AxisScores scores;
        int version;
        std::vector<double> gains;
    };
    // The first two rows differ only in the version: a bass score of 2 reaches 6 dB in version 4
    // and 4 dB in version 3. The row with every score at 2 shows that the curve dips to 2.5 dB
    // between the filters rather than staying flat.
    const std::vector<Case> cases = {
        {axisScores(2, 0, 0, 0), 4, {6, 6, 5.5, 3, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {axisScores(2, 0, 0, 0), 3, {4, 4, 3.5, 2, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {axisScores(0, -2, 0, 0), 4, {0, 0, -0.5, -1, -2.5, -5, -5.5, -2.5, -1, -0.5, 0, 0, 0, 0, 0}},
        {axisScores(2, 2, 2, 2), 4, {6, 6, 6, 4, 3.5, 5.5, 5.5, 3, 2.5, 3.5, 5.5, 5, 3, 4.5, 6}},
        {axisScores(0, 0, 0, 0), 4, std::vector<double>(15, 0.0)},
    };
    const InterpolationEngineService engine;
    const auto set = GraphicEqBandSet::defaultSet();
    for (const Case& c : cases) {
        const auto curve = engine.projectTonalFilterScores(c.scores, set, c.version);
        EXPECT_EQ(gainsOf(curve), c.gains) << "version " << c.version;
        for (std::size_t i = 0; i < curve.size(); ++i) EXPECT_EQ(curve[i].frequencyHz, set.frequenciesHz()[i]);
    }
}

TEST(InterpolationEngine, CurvesStayWithinTheStrongGainAndAgreeWithinTheGentleSteps) {
    const InterpolationEngineService engine;
    const auto set = GraphicEqBandSet::defaultSet();
    for (int b = -2; b <= 2; ++b)
        for (int m = -2; m <= 2; ++m)
            for (int t = -2; t <= 2; ++t) {
                // Presence gets the opposite of treble, so t = 2 gives -2 and 2 side by side, and
                // neighbouring filters pull against each other.
                const auto s = axisScores(b, m, -t, t);
                for (int version : {3, 4}) {
                    const double limit = InterpolationEngineService::strongGainDbOf(version);
                    for (const auto& band : engine.projectTonalFilterScores(s, set, version)) {
                        EXPECT_LE(std::abs(band.gainDb), limit);
                        // Twice a multiple of 0.5 is a whole number: 5.5 gives 11 and passes,
                        // while 5.3 would give 10.6 and fail.
                        EXPECT_EQ(band.gainDb * 2, std::round(band.gainDb * 2));
                    }
                }
                // The versions agree only while no score goes beyond one step. At 2 they part, as
                // the 6 dB and 4 dB rows of the table above show.
                if (std::abs(b) <= 1 && std::abs(m) <= 1 && std::abs(t) <= 1)
                    EXPECT_EQ(engine.projectTonalFilterScores(s, set, 3), engine.projectTonalFilterScores(s, set, 4));
            }
}

TEST(InterpolationEngine, ProcessorLayoutKeepsItsOwnBands) {
    const InterpolationEngineService engine;
    const auto set = GraphicEqBandSet::ofInputEqualizer(InputEqualizerLayout::standard());
    ASSERT_EQ(set.size(), 28);
    // No version is passed, so this runs with the default one. The test looks only at the bands,
    // not at the gains.
    const auto curve = engine.projectTonalFilterScores(axisScores(1, -1, 2, 0), set);
    ASSERT_EQ(curve.size(), 28u);
    for (std::size_t i = 0; i < curve.size(); ++i)
        EXPECT_EQ(curve[i].frequencyHz, double(InputEqualizerLayout::standard().bandsHz()[i]));
    // The id ends in the number of bands, so curves made for different sets can be told apart.
    EXPECT_EQ(InterpolationEngineService::bandSetIdFor(set), "graphic_eq_v2_28_band");
    EXPECT_EQ(InterpolationEngineService::bandSetIdFor(GraphicEqBandSet::defaultSet()), "graphic_eq_v2_15_band");
    // No controller: the default set.
    EXPECT_EQ(InterpolationEngineService::bandSetForProcessor(nullptr).size(), 15);
}

TEST(InterpolationEngine, OlderMethodInterpolatesAndLimitsSteps) {
    const InterpolationEngineService engine;
    // Below the first anchor the subBass value, above the last the treble value.
    const AxisScores edges = {{SoundAxisId::subBass, -1}, {SoundAxisId::treble, 2}};
    // Each gain comes out as 1.5 dB per score point: -1 gives -1.5 at 20 Hz, and 2 gives 3 at 12
    // kHz. The three axes in between are left out of the map.
    const auto outer = engine.interpolateAxisScores(edges, GraphicEqBandSet({20, 12000}));
    EXPECT_EQ(gainsOf(outer), (std::vector<double>{-1.5, 3}));
    // -3 to +3 with no inner anchor between is limited to one step; across 320 Hz it is kept.
    const std::map<SoundAxisId, double> jump = {{SoundAxisId::subBass, -3}, {SoundAxisId::bass, -3},
                                                {SoundAxisId::lowMid, 3},   {SoundAxisId::presence, 3},
                                                {SoundAxisId::treble, 3}};
    // The 320 Hz band would reach 3 on its own, but it may rise only 1.5 dB above the -3 of the
    // band before it, which leaves -1.5.
    EXPECT_EQ(gainsOf(engine.interpolateAxisGains(jump, GraphicEqBandSet({120, 320}))),
              (std::vector<double>{-3, -1.5}));
    const std::map<SoundAxisId, double> across = {{SoundAxisId::lowMid, -3}, {SoundAxisId::presence, 3}};
    // The bands lie on either side of 320 Hz, so the full 6 dB difference between them stays.
    EXPECT_EQ(gainsOf(engine.interpolateAxisGains(across, GraphicEqBandSet({300, 3000}))),
              (std::vector<double>{-3, 3}));
    // Log interpolation halfway between 320 Hz and 3 kHz, rounded to 0.5 dB.
    const std::map<SoundAxisId, double> ramp = {{SoundAxisId::lowMid, 0}, {SoundAxisId::presence, 3}};
    // The geometric mean is about 980 Hz, halfway on a log scale, so 0 and 3 give 1.5. Linear
    // interpolation would give about 0.74 there, rounded to 0.5, and fail.
    EXPECT_EQ(gainsOf(engine.interpolateAxisGains(ramp, GraphicEqBandSet({std::sqrt(320.0 * 3000.0)}))),
              (std::vector<double>{1.5}));
}

// The pair 0.25 and -0.25 matters most: rounding halves to even would turn both into 0, and
// rounding halves upward would do so for -0.25. Going away from zero keeps a cut the mirror image
// of the same boost.
TEST(InterpolationEngine, RoundsHalvesAwayFromZero) {
    const std::pair<double, double> cases[] = {{0.25, 0.5}, {-0.25, -0.5}, {0.2, 0}, {0.75, 1}, {-0.75, -1}, {5.9, 6}};
    for (const auto& [in, out] : cases) EXPECT_EQ(InterpolationEngineService::roundToHalfDb(in), out) << in;
}

/*
 * Checks how the landing charts turn the measurement state and saved graphs into chart
 * descriptions, without drawing anything. Each test takes a live frame of ten bands, changes a few
 * fields, makes a builder from it and examines the series that come out. The cases cover which
 * curves appear and in what order, how phase is cut where it wraps, where gaps fall, and the
 * styles and colours. The last tests follow saved values through smoothing and check how the chart
 * actions fill in bands and theme colours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart_fixtures.h"
#include "screens/landing/charts/chart_actions.h"
#include "screens/landing/coherence_band_tracker.h"
#include "theme/quorvalen_theme.h"
#include "utils/octave_smoothing.h"

namespace quorvalen {
namespace {

using namespace chart_fixtures;
using Mode = LandingChartDisplayMode;

// What each series of a description is, in drawing order.
std::vector<std::string> kinds(const LineChartData& data) {
    std::vector<std::string> out;
    for (const LineChartSeries& s : data.series) {
        // The series carry no label, so they are told apart by style, and the order of the checks
        // matters. The live magnitude is smoothed as well and is known only by its area, so it
        // must be caught first.
        if (s.area) out.push_back("live magnitude");
        else if (!s.smoothed) out.push_back(s.color.alpha() == 120 ? "saved phase" : "live phase");
        else if (s.width == 1.0) out.push_back("coherence");
        else out.push_back("saved magnitude");
    }
    // Phase traces may be cut into pieces; one entry per kind in a row.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

using Kinds = std::vector<std::string>;

// The running and settled flags govern the live curves only. The three show toggles act on the
// unified chart alone: with the magnitude toggle off, the magnitude chart still draws its curve.
// In the unified chart coherence comes first and the live magnitude last, so the live curve lies
// on top, and coherence needs both its own toggle and the phase toggle.
TEST(ChartBuilder, LiveSeriesNeedARunningSettledFrameAndFollowTheModeAndToggles) {
    struct Case {
        const char* name;
        std::function<void(LandingChartState&)> change;
        Kinds magnitude, phase, unified;
    };
    const Case cases[] = {
        {"live transfer", [](LandingChartState&) {}, {"live magnitude"}, {"live phase"},
         {"coherence", "live phase", "live magnitude"}},
        {"stopped", [](LandingChartState& s) { s.isRunning = false; }, {}, {}, {}},
        {"not settled", [](LandingChartState& s) { s.isSettled = false; }, {}, {}, {}},
        {"rta from the first frame",
         [](LandingChartState& s) {
             // With transfer mode off the phase chart stays empty, and the unified chart holds
             // neither phase nor coherence, although their toggles are untouched.
             s.isTransferMode = false;
             s.isSettled = true;
         },
         {"live magnitude"}, {}, {"live magnitude"}},
        {"phase toggle off hides coherence too", [](LandingChartState& s) { s.showPhase = false; }, {"live magnitude"},
         {"live phase"}, {"live magnitude"}},
        {"coherence toggle off", [](LandingChartState& s) { s.showCoherence = false; }, {"live magnitude"},
         {"live phase"}, {"live phase", "live magnitude"}},
        {"magnitude toggle off", [](LandingChartState& s) { s.showMagnitude = false; }, {"live magnitude"},
         {"live phase"}, {"coherence", "live phase"}},
        {"saved graphs first",
         [](LandingChartState& s) { s.savedGraphs = {graph()}; },
         {"saved magnitude", "live magnitude"},
         {"saved phase", "live phase"},
         {"coherence", "saved magnitude", "saved phase", "live phase", "live magnitude"}},
        {"rta draws no saved phase",
         [](LandingChartState& s) {
             s.isTransferMode = false;
             s.savedGraphs = {graph()};
         },
         {"saved magnitude", "live magnitude"}, {}, {"saved magnitude", "live magnitude"}},
        {"stopped keeps saved graphs",
         [](LandingChartState& s) {
             s.isRunning = false;
             s.savedGraphs = {graph()};
         },
         {"saved magnitude"}, {"saved phase"}, {"saved magnitude", "saved phase"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh frame for each case, so that no change leaks into the next one.
        LandingChartState state = liveFrame();
        c.change(state);
        const LandingChartBuilder b = builderOf(state);
        EXPECT_EQ(kinds(b.buildMagnitudeChartData()), c.magnitude);
        EXPECT_EQ(kinds(b.buildPhaseChartData()), c.phase);
        EXPECT_EQ(kinds(b.buildUnifiedChartData()), c.unified);
    }
}

TEST(ChartBuilder, SavedGraphsTakePartByTheirFlagsInEachChart) {
    struct Case {
        GraphOptions graph;
        bool transfer, showMagnitude, showPhase;
        bool magnitude, phase, unified;
    };
    // The option sets differ in a few flags only; what they leave alone keeps the fixture's
    // defaults.
    GraphOptions hidden;
    hidden.visible = false;
    GraphOptions onlyPhase;
    onlyPhase.showMagnitude = false;
    onlyPhase.showUnified = false;
    GraphOptions onlyMagnitude;
    onlyMagnitude.showPhase = false;
    onlyMagnitude.showUnified = false;
    // Starts from the phase-only graph and takes its phase data away, so the two differ in data
    // and not in flags.
    GraphOptions noPhaseData = onlyPhase;
    noPhaseData.withPhase = false;
    // The last three columns are the expected answers for the magnitude, phase and unified charts.
    // A phase-only graph takes part in the unified chart through its phase, even with its own
    // unified flag off, and leaves it when the chart's phase toggle is off. Without phase data it
    // still counts as shown in the phase chart, which goes by the flag, but not in the unified
    // one.
    const Case cases[] = {
        {{}, true, true, true, true, true, true},
        {hidden, true, true, true, false, false, false},
        {{}, false, true, true, true, false, true},
        {onlyPhase, true, true, true, false, true, true},
        {onlyPhase, true, true, false, false, true, false},
        {onlyMagnitude, true, false, true, true, false, false},
        {noPhaseData, true, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        LandingChartState s = liveFrame();
        // The mode and toggles belong to the chart, while the flags belong to the graph; both
        // sides have a say in the answer.
        s.isTransferMode = c.transfer;
        s.showMagnitude = c.showMagnitude;
        s.showPhase = c.showPhase;
        const SavedGraphSnapshot g = graph(c.graph);
        const LandingChartBuilder b = builderOf(s);
        EXPECT_EQ(b.isSnapshotShownInMode(g, Mode::magnitude), c.magnitude);
        EXPECT_EQ(b.isSnapshotShownInMode(g, Mode::phase), c.phase);
        EXPECT_EQ(b.isSnapshotShownInMode(g, Mode::unified), c.unified);
    }
}

TEST(ChartBuilder, PhaseCrossingTheTopRunsToTheEdgeAndGoesOnFromTheBottom) {
    LandingChartState s = liveFrame();
    s.frequenciesHz = {100, 200, 400};
    s.phaseDeg = {170, -170, -160};
    s.axisMinDb = -40;
    s.axisMaxDb = 20;
    const LandingChartBuilder b = builderOf(s);
    // From 170 to -170 the short way is 20 degrees up through 180, and the edge lies halfway.
    // Halfway is meant on the logarithmic axis: between 2 and 2.301 that is about 2.151, or some
    // 141 Hz rather than 150.
    const double crossing = std::log10(100.0) + 0.5 * (std::log10(200.0) - std::log10(100.0));
    const auto trace = b.phaseTrace(s.frequenciesHz, s.phaseDeg, std::nullopt, false, Qt::cyan);
    // Two pieces and not one, because a single line would drop across the whole chart from 170 to
    // -170. The step from -170 to -160 stays inside the range and cuts nothing.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].points.back(), QPointF(crossing, 180.0));
    EXPECT_EQ(trace[1].points.front(), QPointF(crossing, -180.0));
    EXPECT_EQ(trace[1].points.back(), QPointF(std::log10(400.0), -160.0));
    EXPECT_FALSE(trace[0].smoothed);
    EXPECT_EQ(trace[0].width, 1.5);

    // On the magnitude axis the edges are the axis ends; a fall through -180 goes the other way.
    const auto mapped = b.phaseTrace({100, 200}, {-170, 170}, std::nullopt, true, Qt::cyan);
    ASSERT_EQ(mapped.size(), 2u);
    EXPECT_NEAR(mapped[0].points.back().x(), crossing, 1e-12);
    // From -170 down to 170 the curve leaves at the bottom, so the first piece ends at the axis
    // minimum of -40 and the second begins at the maximum of 20.
    EXPECT_EQ(mapped[0].points.back().y(), -40.0);
    EXPECT_EQ(mapped[1].points.front().y(), 20.0);
    EXPECT_DOUBLE_EQ(mapped[1].points.back().y(), b.mapPhaseToMagnitudeAxis(170));

    // Unwrapped input is wrapped first: 350° is -10°, no crossing.
    EXPECT_EQ(b.phaseTrace({100, 200}, {-20, 350}, std::nullopt, false, Qt::cyan).size(), 1u);
}

TEST(ChartBuilder, GapsComeFromInvalidAndBlankedBandsAndTheCoherenceOverlayHasNone) {
    LandingChartState s = liveFrame();
    // Three faults in three places: an invalid phase in band 4, an overlay blank in band 7 and a
    // blanking blank in band 2. Each result below shows which of them that curve listens to.
    s.phaseDeg[4] = std::nan("");
    std::vector<CoherenceBand> overlay(10, CoherenceBand::full);
    overlay[7] = CoherenceBand::blanked;
    std::vector<CoherenceBand> blanking(10, CoherenceBand::full);
    blanking[2] = CoherenceBand::blanked;
    const LandingChartBuilder b = builderOf(s, overlay, blanking);

    // Phase: bands 0-3, 5-6 and 8-9 in three pieces.
    const auto phase = b.buildPhaseChartData().series;
    // The phase is cut at 4 and 7 but not at 2, so it follows the overlay bands and not the
    // blanking ones. The pieces hold 4 + 2 + 2 = 8 of the ten bands.
    ASSERT_EQ(phase.size(), 3u);
    EXPECT_EQ(phase[0].points.size(), 4u);
    EXPECT_EQ(phase[1].points.size(), 2u);
    EXPECT_EQ(phase[2].points.size(), 2u);

    const LineChartData unified = b.buildUnifiedChartData();
    // Drawing order puts the live magnitude at the back of the list and coherence at the front.
    const LineChartSeries& live = unified.series.back();
    ASSERT_TRUE(live.area.has_value());
    // Unlike the phase, the live magnitude is not cut into pieces: it keeps all ten points and
    // marks band 2 with a gap point.
    ASSERT_EQ(live.points.size(), 10u);
    EXPECT_TRUE(isLineChartGap(live.points[2]));
    EXPECT_EQ(std::count_if(live.points.begin(), live.points.end(), isLineChartGap), 1);
    const LineChartSeries& coherence = unified.series.front();
    // Coherence runs on even through band 7, which its own overlay classification blanks.
    EXPECT_EQ(std::count_if(coherence.points.begin(), coherence.points.end(), isLineChartGap), 0);
    EXPECT_DOUBLE_EQ(coherence.points[0].y(), b.mapCoherenceToMagnitudeAxis(0.9));
    EXPECT_EQ(coherence.color, QColor(255, 0, 0, 150));

    // A band beyond the classification counts as full; a frequency of 0 is skipped.
    s.frequenciesHz[0] = 0.0;
    const LandingChartBuilder shortBands = builderOf(s, std::vector<CoherenceBand>{CoherenceBand::full}, std::nullopt);
    // Nine of ten points remain because a frequency of 0 has no logarithm and so no place on the
    // axis.
    EXPECT_EQ(shortBands.buildMagnitudeChartData().series.back().points.size(), 9u);
}

TEST(ChartBuilder, FrameGridAndStyles) {
    LandingChartState s = liveFrame();
    const LandingChartBuilder b = builderOf(s);
    const LineChartData magnitude = b.buildMagnitudeChartData();
    // The horizontal axis is in log10 of the frequency, so 20 Hz to 20 kHz becomes about 1.301 to
    // 4.301.
    EXPECT_DOUBLE_EQ(magnitude.minX, std::log10(20.0));
    EXPECT_DOUBLE_EQ(magnitude.maxX, std::log10(20000.0));
    EXPECT_EQ(magnitude.minY, -20.0);
    EXPECT_EQ(magnitude.maxY, 20.0);
    EXPECT_EQ(magnitude.background, QColor::fromRgba(0xFF0A0A0C));
    // The zero line is found with a small tolerance: 0.0005 still gets its style, so a grid value
    // that misses zero by a rounding error keeps the stronger line.
    const LineChartLineStyle zero = magnitude.grid.horizontal.styleFor(0.0005);
    EXPECT_EQ(zero.width, 1.0);
    // No theme is given here, so the builder's fallback colours show up.
    EXPECT_EQ(zero.color, LandingChartBuilder::kFallbackZeroLine);
    EXPECT_EQ(magnitude.grid.horizontal.styleFor(10.0).width, 0.5);
    EXPECT_EQ(magnitude.grid.vertical.styleFor(2.0).color, LandingChartBuilder::kFallbackGrid);

    const LineChartData phase = b.buildPhaseChartData();
    EXPECT_EQ(phase.minY, -180.0);
    EXPECT_EQ(phase.grid.horizontal.interval, 90.0);
    EXPECT_EQ(phase.grid.horizontal.styleFor(0.0).width, 0.5) << "no zero line on the phase chart";

    const LineChartSeries& live = magnitude.series.back();
    EXPECT_EQ(live.width, 2.5);
    EXPECT_EQ(live.area->top, QColor(255, 140, 0, 70));
    // The fill under the curve fades to fully transparent at the bottom.
    EXPECT_EQ(live.area->bottom.alpha(), 0);
    EXPECT_EQ(live.shadow->color, QColor(255, 140, 0, 90));
    EXPECT_EQ(live.shadow->blurRadius, 4.0);
    EXPECT_TRUE(live.smoothed && live.roundCaps && live.preventOvershoot);
    EXPECT_EQ(live.smoothness, 0.35);
}

TEST(ChartBuilder, ContrastRuleDarkensPaleCurvesOnALightPlotOnly) {
    LandingChartState s = liveFrame();
    const QColor pale = QColor::fromRgba(0xFFFFE680);
    const QColor dark = QColor::fromRgba(0xFF203060);
    s.magnitudeColor = pale;
    s.phaseColor = pale;
    s.savedGraphs = {graph({.color = pale})};
    LandingChartBuilder onDark = builderOf(s);
    EXPECT_EQ(onDark.contrastColor(pale), pale);

    LandingChartBuilder onLight = builderOf(s);
    // Set on the finished builder, and the contrast rule still follows it, so the rule works from
    // the current background rather than one fixed at construction.
    onLight.backgroundColor = QColor(245, 245, 245);
    const QColor darkened = onLight.contrastColor(pale);
    // The pale colour has a lightness of about 0.75 and is brought down to 0.45 with its hue kept.
    // The dark one is at about 0.25 already and comes back unchanged.
    EXPECT_NEAR(darkened.lightnessF(), 0.45, 0.01);
    EXPECT_NEAR(darkened.hslHueF(), pale.hslHueF(), 0.01);
    EXPECT_EQ(onLight.contrastColor(dark), dark);

    const LineChartData magnitude = onLight.buildMagnitudeChartData();
    EXPECT_EQ(magnitude.series.front().color, darkened) << "saved graph";
    EXPECT_EQ(magnitude.series.back().color, darkened) << "live magnitude of the magnitude chart";
    const LineChartData unified = onLight.buildUnifiedChartData();
    // The one exception to the rule: the same curve is darkened in the magnitude chart but not in
    // the unified one.
    EXPECT_EQ(unified.series.back().color, pale) << "the unified live magnitude keeps the chosen colour";
    EXPECT_EQ(onLight.buildPhaseChartData().series.back().color, darkened);
}

TEST(ChartBuilder, SavedGraphsAreSmoothedAtDrawingTimeUnlessBaked) {
    LandingChartState s = liveFrame();
    s.smoothingDivisions = 1;
    // Semitone bands, so a whole-octave window holds a dozen of them.
    SavedGraphSnapshot::Fields f;
    for (int i = 0; i < 24; ++i) {
        // Twelve bands to the octave, from 1000 Hz to about 3775 Hz. Level and phase alternate
        // between neighbours, so smoothing cannot leave them as they were.
        f.frequenciesHz.push_back(1000.0 * std::pow(2.0, i / 12.0));
        f.magnitudeDb.push_back(i % 2 ? -12.0 : 0.0);
        f.phaseDeg.push_back(i % 2 ? 90.0 : 0.0);
    }
    // One set of fields serves three snapshots, so the order of the edits counts: plain first,
    // then baked, then the flag is put back before the phase is removed.
    SavedGraphSnapshot plain(f);
    f.hasBakedDisplayProcessing = true;
    SavedGraphSnapshot baked(f);
    f.hasBakedDisplayProcessing = false;
    f.phaseDeg.clear();
    SavedGraphSnapshot magnitudeOnly(f);
    const LandingChartBuilder b = builderOf(s);

    // A baked graph already has its display processing in the values, so it must come through
    // untouched; smoothing it again would flatten it twice.
    EXPECT_EQ(b.displayValues(baked).magnitudeDb, baked.magnitudeDb());
    EXPECT_EQ(b.displayValues(baked).phaseDeg, baked.phaseDeg());
    const auto smoothed = b.displayValues(plain);
    std::vector<Complex> z;
    // Decibels become linear amplitudes first, -12 dB being about 0.251, because level and phase
    // are smoothed together as complex numbers.
    for (std::size_t i = 0; i < 24; ++i)
        z.push_back(Complex::polarDegrees(std::pow(10.0, plain.magnitudeDb()[i] / 20.0), plain.phaseDeg()[i]));
    const auto expected = TransferFunctionUtils::applyFractionalOctaveSmoothingComplex(1, plain.frequenciesHz(), z);
    ASSERT_EQ(smoothed.magnitudeDb.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_NEAR(smoothed.magnitudeDb[i], 20.0 * std::log10(expected[i].magnitude()), 1e-9);
        EXPECT_NEAR(smoothed.phaseDeg[i], expected[i].phaseDegrees(), 1e-9);
    }
    EXPECT_NE(smoothed.magnitudeDb, plain.magnitudeDb()) << "the fixture changes under smoothing";
    // Without phase there are no complex values to average, so the magnitudes are smoothed alone
    // and the phase stays empty.
    EXPECT_EQ(b.displayValues(magnitudeOnly).magnitudeDb,
              smoothMagnitudeForDisplay(1, f.frequenciesHz, f.magnitudeDb));
    EXPECT_TRUE(b.displayValues(magnitudeOnly).phaseDeg.empty());

    // Zero divisions means no smoothing, and the stored values come back exactly.
    s.smoothingDivisions = 0;
    EXPECT_EQ(builderOf(s).displayValues(plain).magnitudeDb, plain.magnitudeDb());
    // Values that cancel give the floor instead of minus infinity.
    const double half = 20.0 * std::log10(0.5);
    // The third frequency makes equal ratios between neighbours, so both outer bands weigh the
    // same around the middle one. Amplitudes 0.5 and 0.5 at 0 degrees then cancel the 1 at 180
    // degrees, and the sum of zero is shown as -120 dB.
    f.frequenciesHz = {1000, 1001, 1001.0 * 1001.0 / 1000.0};
    f.magnitudeDb = {half, 0.0, half};
    f.phaseDeg = {0, 180, 0};
    s.smoothingDivisions = 3;
    EXPECT_EQ(builderOf(s).displayValues(SavedGraphSnapshot(f)).magnitudeDb[1], -120.0);
}

TEST(ChartBuilder, ChartActionsAskTheTrackersAndTakeTheTheme) {
    CoherenceBandTracker overlay;
    CoherenceBandTracker blanking(0.5);
    LandingChartState s = liveFrame();
    // Low enough for both trackers to blank band 3, while the flag passed to the builder decides
    // whether the blanking result is used at all.
    s.coherence[3] = 0.1;
    const QuorvalenTheme theme = QuorvalenTheme::lightColors();
    LandingChartBuilder b = ChartActions::buildChartBuilder(s, overlay, blanking, false, &theme);
    ASSERT_TRUE(b.overlayBands().has_value());
    EXPECT_EQ((*b.overlayBands())[3], CoherenceBand::blanked);
    // With blanking switched off the bands are absent rather than all full.
    EXPECT_FALSE(b.blankingBands().has_value());
    EXPECT_EQ(b.backgroundColor, theme.plate);
    EXPECT_EQ(b.gridColor, theme.plateLine);
    EXPECT_EQ(b.zeroLineColor, theme.plateFrame);

    b = ChartActions::buildChartBuilder(s, overlay, blanking, true, nullptr);
    ASSERT_TRUE(b.blankingBands().has_value());
    EXPECT_EQ((*b.blankingBands())[3], CoherenceBand::blanked);
    // A null theme is allowed and leaves the fallback colours in place.
    EXPECT_EQ(b.zeroLineColor, LandingChartBuilder::kFallbackZeroLine);
    s.isTransferMode = false;
    // Blanking belongs to transfer mode: the flag is still true, but leaving that mode removes the
    // bands.
    EXPECT_FALSE(ChartActions::buildChartBuilder(s, overlay, blanking, true, nullptr).blankingBands().has_value());
    s.coherence.clear();
    EXPECT_FALSE(ChartActions::buildChartBuilder(s, overlay, blanking, true, nullptr).overlayBands().has_value());

    // An empty list has no mean, so the answer is empty instead of a division by zero.
    EXPECT_EQ(ChartActions::computeCoherenceMean({}), std::nullopt);
    EXPECT_DOUBLE_EQ(*ChartActions::computeCoherenceMean({0.2, 0.4, 0.9}), 0.5);
    EXPECT_EQ(ChartActions::normalizeDelaySeconds(std::nullopt), std::nullopt);
    EXPECT_EQ(ChartActions::normalizeDelaySeconds(std::nan("")), std::nullopt);
    // A missing or NaN delay gives no value, while a negative one loses its sign, so -2.5 ms is
    // reported as 2.5 ms.
    EXPECT_EQ(ChartActions::normalizeDelaySeconds(-0.0025), 0.0025);
}

}  // namespace
}  // namespace quorvalen

/*
 * Turns one chart state into the series of the magnitude, phase and unified charts and into the
 * cursor read-out for each of them. fromState takes over the state and the two band lists; after
 * that the chart and cursor methods can be called in any order, as they only read the state and
 * fill a cache of smoothed saved curves. The cursor methods repeat the visibility, band and colour
 * choices of the chart methods, so a change to what is drawn has to be made on both sides.
 * Frequencies are placed on a log10 axis throughout.
 */
#include "screens/landing/charts/landing_chart_builder.h"

#include <algorithm>
#include <cmath>

#include "utils/octave_smoothing.h"
#include "utils/phase_math.h"

namespace quorvalen {

// fromRgba reads 0xAARRGGBB and keeps the alpha: 0x99 makes this colour translucent, while the
// cursor's variant below is opaque.
const QColor LandingChartBuilder::kCoherenceColor = QColor::fromRgba(0x99FF0000);
const QColor LandingChartBuilder::kCoherenceCursorColor = QColor::fromRgba(0xFFFF0000);
const QColor LandingChartBuilder::kFallbackBackground = QColor::fromRgba(0xFF0A0A0C);
const QColor LandingChartBuilder::kFallbackGrid = QColor::fromRgba(0xFF1F1F1F);
const QColor LandingChartBuilder::kFallbackZeroLine = QColor::fromRgba(0xFF3D3D3D);

std::string toString(LandingChartDisplayMode mode) {
    // Indexed by the enum's numeric value, so the names must stand in the order of the
    // enumerators, and a new mode needs an entry here.
    static const char* const names[] = {"magnitude", "phase", "unified"};
    return std::string("LandingChartDisplayMode.") + names[static_cast<int>(mode)];
}

double ChartCursor::fraction() const {
    // Also catches a NaN bound and keeps the division below from dividing by zero.
    if (!(maxX > minX)) return 0.0;
    return std::clamp((x - minX) / (maxX - minX), 0.0, 1.0);
}

namespace {

const double kMinX = std::log10(LandingChartBuilder::kMinFrequencyHz);
const double kMaxX = std::log10(LandingChartBuilder::kMaxFrequencyHz);

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// A bin beyond the end of the band list counts as not blanked, as does every bin when there is no
// list.
bool isBlanked(const std::optional<std::vector<CoherenceBand>>& bands, std::size_t i) {
    return bands && i < bands->size() && (*bands)[i] == CoherenceBand::blanked;
}

// Undoes the sRGB transfer curve of one channel in 0..1, so that the luminance weights apply to
// linear light.
double linearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

LandingChartBuilder LandingChartBuilder::fromState(LandingChartState state,
                                                   std::optional<std::vector<CoherenceBand>> overlayBands,
                                                   std::optional<std::vector<CoherenceBand>> blankingBands) {
    LandingChartBuilder builder;
    builder.state_ = std::move(state);
    builder.overlayBands_ = std::move(overlayBands);
    builder.blankingBands_ = std::move(blankingBands);
    // One empty slot for each saved graph; cachedDisplayValues indexes this list without a bounds
    // check, so it must be sized after the state is in place.
    builder.displayCache_.resize(builder.state_.savedGraphs.size());
    return builder;
}

// The weights add up to 1, so black gives 0 and white gives 1; alpha is ignored.
double LandingChartBuilder::relativeLuminance(const QColor& color) {
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF()) +
           0.0722 * linearChannel(color.blueF());
}

// Darkens a light curve colour on a light background and leaves all other pairs alone. Hue,
// saturation and alpha are kept and only the lightness is lowered to 0.45: white becomes a mid
// grey on a white plate but stays white on the dark fallback background.
QColor LandingChartBuilder::contrastColor(const QColor& color) const {
    if (relativeLuminance(backgroundColor) <= 0.6 || relativeLuminance(color) <= 0.4) return color;
    float h = 0, s = 0, l = 0, a = 0;
    color.toHsl().getHslF(&h, &s, &l, &a);
    // A colour can pass the luminance test and still be this dark in HSL, as a strong green does;
    // setting 0.45 would then lighten it.
    if (l <= 0.45f) return color;
    return QColor::fromHslF(h, s, 0.45f, a).toRgb();
}

// Places -180 at the bottom of the dB axis, 0 in the middle and 180 at the top. On an axis from
// -40 to 20 dB, 90 degrees lands at -40 + 0.75 * 60 = 5.
double LandingChartBuilder::mapPhaseToMagnitudeAxis(double degrees) const {
    const double d = std::clamp(degrees, -180.0, 180.0);
    return state_.axisMinDb + (d + 180.0) / 360.0 * (state_.axisMaxDb - state_.axisMinDb);
}

// Coherence 0 lies on the bottom of the dB axis and 1 on the top; values outside 0..1 are held at
// the edges.
double LandingChartBuilder::mapCoherenceToMagnitudeAxis(double coherence) const {
    return state_.axisMinDb + std::clamp(coherence, 0.0, 1.0) * (state_.axisMaxDb - state_.axisMinDb);
}

LineChartData LandingChartBuilder::frame(double minY, double maxY, std::optional<double> horizontalInterval,
                                         bool zeroLine) const {
    LineChartData data;
    data.minX = kMinX;
    data.maxX = kMaxX;
    data.minY = minY;
    data.maxY = maxY;
    data.background = backgroundColor;
    const LineChartLineStyle thin{gridColor, 0.5};
    data.grid.vertical.styleFor = [thin](double) { return thin; };
    data.grid.horizontal.interval = horizontalInterval;
    const QColor zero = zeroLineColor;
    // The style functions capture copies, not the builder, because the returned data can outlive
    // it.
    data.grid.horizontal.styleFor = [thin, zero, zeroLine](double value) {
        // The tolerance accepts a grid value that rounding has left slightly off zero.
        if (zeroLine && std::abs(value) < 0.001) return LineChartLineStyle{zero, 1.0};
        return thin;
    };
    return data;
}

// Pairs the two lists up to the shorter one. A blanked bin leaves a gap marker that breaks the
// line, whereas a bin without a positive frequency has no logarithm and is dropped without a gap.
std::vector<QPointF> LandingChartBuilder::magnitudePoints(const std::vector<double>& frequenciesHz,
                                                          const std::vector<double>& valuesDb,
                                                          const std::optional<std::vector<CoherenceBand>>& bands) const {
    const std::size_t n = std::min(frequenciesHz.size(), valuesDb.size());
    std::vector<QPointF> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double f = frequenciesHz[i];
        if (!(f > 0.0)) continue;
        if (isBlanked(bands, i)) {
            points.push_back(lineChartGap());
            continue;
        }
        points.emplace_back(std::log10(f), valuesDb[i]);
    }
    return points;
}

LineChartSeries LandingChartBuilder::curveSeries(std::vector<QPointF> points, const QColor& color, double width) const {
    LineChartSeries series;
    series.points = std::move(points);
    series.color = color;
    series.width = width;
    return series;
}

LineChartSeries LandingChartBuilder::liveMagnitudeSeries(const QColor& color) const {
    LineChartSeries series =
        curveSeries(magnitudePoints(state_.frequenciesHz, state_.magnitudeDb, blankingBands_), color, 2.5);
    // Alpha runs from 0 to 255 here, so the fill goes from about a quarter opacity to fully
    // transparent.
    series.area = LineChartArea{withAlpha(color, 70), withAlpha(color, 0)};
    series.shadow = LineChartShadow{withAlpha(color, 90), 4.0};
    return series;
}

// Works in two passes. The first collects the drawable points and marks where a gap or a jump
// across ±180 degrees precedes them; the second cuts the points into separate series at those
// marks. A wrapped curve thus leaves at one edge and enters again at the other instead of crossing
// the whole plot.
std::vector<LineChartSeries> LandingChartBuilder::phaseTrace(const std::vector<double>& frequenciesHz,
                                                             const std::vector<double>& phaseDeg,
                                                             const std::optional<std::vector<CoherenceBand>>& bands,
                                                             bool mapToMagnitude, const QColor& color) const {
    // Both flags describe the link to the preceding point in this list, not to the preceding bin.
    struct TracePoint {
        double x, y;
        bool gapBefore, wrapBefore;
    };
    std::vector<TracePoint> points;
    const std::size_t n = std::min(frequenciesHz.size(), phaseDeg.size());
    points.reserve(n);
    bool gapOpen = false;
    std::optional<double> previous;
    for (std::size_t i = 0; i < n; ++i) {
        const double f = frequenciesHz[i];
        const double p = phaseDeg[i];
        if (!(f > 0.0) || !std::isfinite(p) || isBlanked(bands, i)) {
            // A run of dropped bins makes one gap. Forgetting the previous value keeps the first
            // point after the gap from being taken for a wrap.
            gapOpen = true;
            previous.reset();
            continue;
        }
        const double wrapped = wrapDegrees(p);
        // Compared in wrapped degrees, before any mapping to the dB axis. From 170 to -170 the
        // difference is 340, so the shorter way leads over the edge.
        const bool wrap = previous && std::abs(wrapped - *previous) > 180.0;
        // Dropped bins ahead of the first point are no gap, since there is no line to break yet.
        points.push_back({std::log10(f), mapToMagnitude ? mapPhaseToMagnitudeAxis(wrapped) : wrapped,
                          gapOpen && !points.empty(), wrap});
        previous = wrapped;
        gapOpen = false;
    }
    std::vector<LineChartSeries> result;
    if (points.size() < 2) return result;
    const double top = mapToMagnitude ? state_.axisMaxDb : 180.0;
    const double bottom = mapToMagnitude ? state_.axisMinDb : -180.0;
    const double middle = (top + bottom) / 2.0;
    std::vector<QPointF> segment{QPointF(points[0].x, points[0].y)};
    // Ends the current piece. A single point makes no line and is discarded, which is why
    // drawnValueAt asks for a drawable neighbour. The clear also brings the moved-from vector back
    // to a known empty state.
    auto flush = [&] {
        if (segment.size() >= 2) {
            LineChartSeries series = curveSeries(std::move(segment), color, 1.5);
            // Straight pieces match the linear interpolation used for the edge crossing below.
            series.smoothed = false;
            result.push_back(std::move(series));
        }
        segment.clear();
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TracePoint& a = points[i - 1];
        const TracePoint& b = points[i];
        if (b.gapBefore) {
            flush();
        } else if (b.wrapBefore) {
            // A point in the upper half leaves through the top, one in the lower half through the
            // bottom. For 170 followed by -170, b is unwrapped to 190, t = (180 - 170) / 20 = 0.5,
            // and the line meets the edge halfway between the two points.
            const bool upper = a.y > middle;
            const double edge = upper ? top : bottom;
            const double unwrapped = upper ? b.y + (top - bottom) : b.y - (top - bottom);
            const double denominator = unwrapped - a.y;
            // Both points practically on the edge leave nothing to interpolate, so the midpoint is
            // taken instead of dividing by almost zero.
            const double t = std::abs(denominator) < 1e-12 ? 0.5 : (edge - a.y) / denominator;
            const double crossing = a.x + t * (b.x - a.x);
            segment.emplace_back(crossing, edge);
            flush();
            // The next piece starts at the same x on the opposite edge, and b is then added to it.
            segment.emplace_back(crossing, upper ? bottom : top);
        }
        segment.emplace_back(b.x, b.y);
    }
    // The last piece has no gap or wrap after it to end it.
    flush();
    return result;
}

// Smooths a saved graph on first use and hands the same result to every chart and to the cursor.
// index must be below the number of saved graphs. This const method writes to the cache, so
// threads sharing a builder would need their own locking.
const LandingChartBuilder::DisplayValues& LandingChartBuilder::cachedDisplayValues(std::size_t index) const {
    if (!displayCache_[index]) displayCache_[index] = displayValues(state_.savedGraphs[index]);
    return *displayCache_[index];
}

// Gives the values to draw for a saved graph: unchanged when processing is already baked in or
// smoothing is off, magnitude alone when there is no phase, otherwise magnitude and phase smoothed
// together as complex numbers.
LandingChartBuilder::DisplayValues LandingChartBuilder::displayValues(const SavedGraphSnapshot& graph) const {
    const int divisions = state_.smoothingDivisions;
    if (graph.hasBakedDisplayProcessing() || divisions < 1) return {graph.magnitudeDb(), graph.phaseDeg()};
    const std::vector<double>& f = graph.frequenciesHz();
    if (graph.phaseDeg().empty()) return {smoothMagnitudeForDisplay(divisions, f, graph.magnitudeDb()), {}};
    // The lists may differ in length, so the result can be shorter than the graph's frequency
    // list; readers must bound their index by the values.
    const std::size_t n = std::min({f.size(), graph.magnitudeDb().size(), graph.phaseDeg().size()});
    DisplayValues out;
    if (n == 0) return out;
    std::vector<Complex> values(n);
    // Each bin becomes a vector, with 20 dB giving length 10. This avoids the phase wrap: the
    // plain mean of 179 and -179 degrees is 0, while the two vectors together point to 180.
    for (std::size_t i = 0; i < n; ++i)
        values[i] = Complex::polarDegrees(std::pow(10.0, graph.magnitudeDb()[i] / 20.0), graph.phaseDeg()[i]);
    const std::vector<double> frequencies(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<Complex> smoothed =
        TransferFunctionUtils::applyFractionalOctaveSmoothingComplex(divisions, frequencies, values);
    out.magnitudeDb.reserve(smoothed.size());
    out.phaseDeg.reserve(smoothed.size());
    for (const Complex& z : smoothed) {
        const double m = z.magnitude();
        out.magnitudeDb.push_back(m <= 1e-12 ? -120.0 : 20.0 * std::log10(m));
        out.phaseDeg.push_back(z.phaseDegrees());
    }
    return out;
}

// Adds the saved graphs in list order and then the live curve; buildCursor lists the live one
// first. state_.showMagnitude plays no part here, only in the unified chart.
LineChartData LandingChartBuilder::buildMagnitudeChartData() const {
    LineChartData data = frame(state_.axisMinDb, state_.axisMaxDb, std::nullopt, true);
    for (std::size_t i = 0; i < state_.savedGraphs.size(); ++i) {
        const SavedGraphSnapshot& g = state_.savedGraphs[i];
        // A graph marked for the unified chart appears in the separate magnitude and phase charts
        // too.
        if (!g.isVisible() || !(g.showMagnitude() || g.showUnified())) continue;
        data.series.push_back(curveSeries(magnitudePoints(g.frequenciesHz(), cachedDisplayValues(i).magnitudeDb, std::nullopt),
                                          contrastColor(g.color()), 2.0));
    }
    if (isLive()) data.series.push_back(liveMagnitudeSeries(contrastColor(state_.magnitudeColor)));
    return data;
}

LineChartData LandingChartBuilder::buildPhaseChartData() const {
    LineChartData data = frame(-180.0, 180.0, 90.0, false);
    // Outside transfer mode the phase chart keeps its axes and grid but has no series.
    if (!state_.isTransferMode) return data;
    for (std::size_t i = 0; i < state_.savedGraphs.size(); ++i) {
        const SavedGraphSnapshot& g = state_.savedGraphs[i];
        if (!g.isVisible() || !(g.showPhase() || g.showUnified())) continue;
        // Saved phases carry no bands, so only non-finite values and non-positive frequencies
        // break them; the live phase below also breaks at blanked overlay bands.
        for (auto& s : phaseTrace(g.frequenciesHz(), cachedDisplayValues(i).phaseDeg, std::nullopt, false,
                                  withAlpha(contrastColor(g.color()), 120)))
            data.series.push_back(std::move(s));
    }
    if (isLive()) {
        for (auto& s : phaseTrace(state_.frequenciesHz, state_.phaseDeg, overlayBands_, false,
                                  contrastColor(state_.phaseColor)))
            data.series.push_back(std::move(s));
    }
    return data;
}

// Puts all curves on the dB axis, with coherence and phase mapped onto it. Series are added in the
// order live coherence, saved graphs, live phase, live magnitude.
LineChartData LandingChartBuilder::buildUnifiedChartData() const {
    LineChartData data = frame(state_.axisMinDb, state_.axisMaxDb, std::nullopt, true);
    const bool live = isLive();
    if (live && phaseOn() && state_.showCoherence && !state_.frequenciesHz.empty() && !state_.coherence.empty()) {
        const std::size_t n = std::min(state_.frequenciesHz.size(), state_.coherence.size());
        std::vector<QPointF> points;
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double f = state_.frequenciesHz[i];
            if (!(f > 0.0)) continue;
            points.emplace_back(std::log10(f), mapCoherenceToMagnitudeAxis(state_.coherence[i]));
        }
        // withAlpha replaces the constant's own alpha instead of multiplying it. No bands are
        // applied, so the coherence line runs on where the other live curves are blanked.
        data.series.push_back(curveSeries(std::move(points), withAlpha(kCoherenceColor, 150), 1.0));
    }
    for (std::size_t i = 0; i < state_.savedGraphs.size(); ++i) {
        const SavedGraphSnapshot& g = state_.savedGraphs[i];
        // Passing this test means at least one of the two curves is shown; the conditions below
        // decide on each one separately.
        if (!isSnapshotShownInMode(g, LandingChartDisplayMode::unified)) continue;
        const QColor color = contrastColor(g.color());
        if (g.isVisible() && state_.showMagnitude && (g.showUnified() || g.showMagnitude()))
            data.series.push_back(
                curveSeries(magnitudePoints(g.frequenciesHz(), cachedDisplayValues(i).magnitudeDb, std::nullopt), color, 2.0));
        if (g.isVisible() && phaseOn() && !g.phaseDeg().empty() && (g.showUnified() || g.showPhase())) {
            for (auto& s : phaseTrace(g.frequenciesHz(), cachedDisplayValues(i).phaseDeg, std::nullopt, true,
                                      withAlpha(color, 120)))
                data.series.push_back(std::move(s));
        }
    }
    if (live && phaseOn()) {
        for (auto& s : phaseTrace(state_.frequenciesHz, state_.phaseDeg, overlayBands_, true,
                                  contrastColor(state_.phaseColor)))
            data.series.push_back(std::move(s));
    }
    // The magnitude colour is taken as it is here, without contrastColor; liveCursorCurve makes
    // the same choice so that the read-out matches the line.
    if (live && state_.showMagnitude) data.series.push_back(liveMagnitudeSeries(state_.magnitudeColor));
    return data;
}

LineChartData LandingChartBuilder::buildChartData(LandingChartDisplayMode mode) const {
    switch (mode) {
    case LandingChartDisplayMode::magnitude:
        return buildMagnitudeChartData();
    case LandingChartDisplayMode::phase:
        return buildPhaseChartData();
    case LandingChartDisplayMode::unified:
        break;
    }
    return buildUnifiedChartData();
}

// Decides whether a saved graph has a curve in the given chart. The magnitude and phase chart
// methods spell out the same conditions themselves, so the rules must be changed together.
bool LandingChartBuilder::isSnapshotShownInMode(const SavedGraphSnapshot& g, LandingChartDisplayMode mode) const {
    if (!g.isVisible()) return false;
    switch (mode) {
    case LandingChartDisplayMode::magnitude:
        return g.showMagnitude() || g.showUnified();
    case LandingChartDisplayMode::phase:
        return state_.isTransferMode && (g.showPhase() || g.showUnified());
    case LandingChartDisplayMode::unified:
        break;
    }
    if (state_.showMagnitude && (g.showUnified() || g.showMagnitude())) return true;
    // In the unified chart a graph without phase data does not count as shown for its phase flag
    // alone.
    return phaseOn() && !g.phaseDeg().empty() && (g.showUnified() || g.showPhase());
}

// Finds the bin nearest to the frequency on a logarithmic scale. The whole list is scanned, so it
// need not be sorted, and entries that are not positive and finite are passed over. A frequency
// outside the range of the usable entries gives none.
std::optional<std::size_t> LandingChartBuilder::cursorBin(const std::vector<double>& frequenciesHz, double frequencyHz) {
    if (!(frequencyHz > 0.0) || !std::isfinite(frequencyHz)) return std::nullopt;
    std::optional<std::size_t> best;
    double bestDistance = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
    for (std::size_t i = 0; i < frequenciesHz.size(); ++i) {
        const double f = frequenciesHz[i];
        if (!(f > 0.0) || !std::isfinite(f)) continue;
        if (!best) {
            lowest = highest = f;
        } else {
            lowest = std::min(lowest, f);
            highest = std::max(highest, f);
        }
        // The ratio matches distances on the log axis: 400 Hz is nearer to 1000 (ratio 2.5) than
        // to 100 (ratio 4), although the difference in hertz says the opposite.
        const double distance = std::abs(std::log(f / frequencyHz));
        // The strict comparison keeps the earlier bin on a tie or a duplicate frequency.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (!best || frequencyHz < lowest || frequencyHz > highest) return std::nullopt;
    return best;
}

// Returns a value only where a line can pass through it: the bin and at least one direct neighbour
// must be finite and not blanked. In {1, NaN, 3} the 3 gives none, while in {1, 2, NaN} the 1 is
// returned.
std::optional<double> LandingChartBuilder::drawnValueAt(const std::vector<double>& values, std::size_t index,
                                                        const std::optional<std::vector<CoherenceBand>>& bands) {
    // The size check also covers index + 1 past the last value.
    auto drawn = [&](std::size_t i) { return i < values.size() && std::isfinite(values[i]) && !isBlanked(bands, i); };
    if (!drawn(index)) return std::nullopt;
    if ((index > 0 && drawn(index - 1)) || drawn(index + 1)) return values[index];
    return std::nullopt;
}

// None means the live curve does not belong to this chart. A curve that belongs but has no value
// at the frequency is still returned, with its values unset.
std::optional<ChartCursorCurve> LandingChartBuilder::liveCursorCurve(LandingChartDisplayMode mode,
                                                                     double frequencyHz) const {
    if (!isLive()) return std::nullopt;
    ChartCursorCurve curve;
    curve.showsMagnitude = mode == LandingChartDisplayMode::magnitude ||
                           (mode == LandingChartDisplayMode::unified && state_.showMagnitude);
    curve.showsPhase = (mode == LandingChartDisplayMode::phase && state_.isTransferMode) ||
                       (mode == LandingChartDisplayMode::unified && phaseOn());
    if (!curve.showsMagnitude && !curve.showsPhase) return std::nullopt;
    curve.magnitudeColor =
        mode == LandingChartDisplayMode::unified ? state_.magnitudeColor : contrastColor(state_.magnitudeColor);
    curve.phaseColor = contrastColor(state_.phaseColor);
    if (const auto bin = cursorBin(state_.frequenciesHz, frequencyHz)) {
        // Magnitude uses the blanking bands and phase the overlay bands, as in the charts, so the
        // read-out is empty where the line has a gap.
        if (curve.showsMagnitude) curve.magnitudeDb = drawnValueAt(state_.magnitudeDb, *bin, blankingBands_);
        if (curve.showsPhase) {
            if (const auto p = drawnValueAt(state_.phaseDeg, *bin, overlayBands_)) {
                curve.phaseDeg = wrapDegrees(*p);
                curve.phaseY = mode == LandingChartDisplayMode::unified ? mapPhaseToMagnitudeAxis(*curve.phaseDeg)
                                                                        : *curve.phaseDeg;
            }
        }
    }
    return curve;
}

// index must be the position of g in the saved graphs, because it selects the cached values. The
// bin comes from the graph's own frequencies, so graphs with different grids each answer at their
// own nearest bin.
std::optional<ChartCursorCurve> LandingChartBuilder::savedCursorCurve(const SavedGraphSnapshot& g, std::size_t index,
                                                                      LandingChartDisplayMode mode,
                                                                      double frequencyHz) const {
    if (!isSnapshotShownInMode(g, mode)) return std::nullopt;
    ChartCursorCurve curve;
    curve.label = g.name();
    curve.magnitudeColor = curve.phaseColor = contrastColor(g.color());
    switch (mode) {
    case LandingChartDisplayMode::magnitude:
        curve.showsMagnitude = true;
        break;
    case LandingChartDisplayMode::phase:
        curve.showsPhase = true;
        break;
    case LandingChartDisplayMode::unified:
        // These conditions repeat those of buildUnifiedChartData and must stay in step with them.
        curve.showsMagnitude = g.isVisible() && state_.showMagnitude && (g.showUnified() || g.showMagnitude());
        curve.showsPhase = g.isVisible() && phaseOn() && !g.phaseDeg().empty() && (g.showUnified() || g.showPhase());
        break;
    }
    if (const auto bin = cursorBin(g.frequenciesHz(), frequencyHz)) {
        // Reads the smoothed values that the chart draws, not the stored ones.
        const DisplayValues& values = cachedDisplayValues(index);
        if (curve.showsMagnitude) curve.magnitudeDb = drawnValueAt(values.magnitudeDb, *bin, std::nullopt);
        if (curve.showsPhase) {
            if (const auto p = drawnValueAt(values.phaseDeg, *bin, std::nullopt)) {
                curve.phaseDeg = wrapDegrees(*p);
                curve.phaseY = mode == LandingChartDisplayMode::unified ? mapPhaseToMagnitudeAxis(*curve.phaseDeg)
                                                                        : *curve.phaseDeg;
            }
        }
    }
    return curve;
}

// Only the unified chart draws coherence, so the other modes give none. The bands are not applied,
// so a low value can still be read off.
std::optional<ChartCursorCoherence> LandingChartBuilder::cursorCoherence(LandingChartDisplayMode mode,
                                                                         double frequencyHz) const {
    if (mode != LandingChartDisplayMode::unified || !isLive() || !phaseOn() || !state_.showCoherence)
        return std::nullopt;
    const auto bin = cursorBin(state_.frequenciesHz, frequencyHz);
    if (!bin) return std::nullopt;
    const auto value = drawnValueAt(state_.coherence, *bin, std::nullopt);
    if (!value) return std::nullopt;
    return ChartCursorCoherence{*value, mapCoherenceToMagnitudeAxis(*value), kCoherenceCursorColor};
}

// Gathers the live curve, the saved graphs and the coherence at one frequency, within the same
// axis limits as the chart. The frequency should be positive, since its log10 is the cursor's x; x
// is not clamped here, which fraction() does later.
std::optional<ChartCursor> LandingChartBuilder::buildCursor(LandingChartDisplayMode mode, double frequencyHz) const {
    ChartCursor cursor;
    cursor.frequencyHz = frequencyHz;
    cursor.x = std::log10(frequencyHz);
    cursor.minX = kMinX;
    cursor.maxX = kMaxX;
    const bool phase = mode == LandingChartDisplayMode::phase;
    cursor.minY = phase ? -180.0 : state_.axisMinDb;
    cursor.maxY = phase ? 180.0 : state_.axisMaxDb;
    if (auto live = liveCursorCurve(mode, frequencyHz)) cursor.curves.push_back(std::move(*live));
    for (std::size_t i = 0; i < state_.savedGraphs.size(); ++i)
        if (auto saved = savedCursorCurve(state_.savedGraphs[i], i, mode, frequencyHz))
            cursor.curves.push_back(std::move(*saved));
    cursor.coherence = cursorCoherence(mode, frequencyHz);
    // A curve without a value still counts, so the cursor is dropped only when the chart has no
    // curve to list and no coherence.
    if (cursor.curves.empty() && !cursor.coherence) return std::nullopt;
    return cursor;
}

}  // namespace quorvalen

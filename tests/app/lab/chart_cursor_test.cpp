/*
 * Follows the chart cursor from touch to card. A controller turns touch kinds and frequencies into
 * one optional frequency, the builder finds the band and the drawn values there, and the card code
 * turns the result into texts, rows and a position. ChartActions joins these parts: it converts a
 * chart x to Hz for the controller, and it builds the overlay from a builder and the controller's
 * frequency. The number texts depend on the active locale, so a test has to set it before it
 * formats and clear it afterwards.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>

#include "chart_fixtures.h"
#include "l10n/app_localizations.h"
#include "screens/landing/charts/chart_actions.h"
#include "screens/landing/charts/chart_cursor_controller.h"
#include "screens/landing/charts/cursor_texts.h"
#include "screens/landing/widgets/chart_cursor_overlay.h"
#include "screens/landing/widgets/cursor_card.h"

namespace quorvalen {
namespace {

using namespace chart_fixtures;
using Kind = LineChartTouchKind;
using Mode = LandingChartDisplayMode;
using Hz = std::optional<double>;

// Both outputs are checked after each step, so a wrong state in the middle of a gesture fails even
// when the last one is right. The expected frequency is where the cursor stands, not what was
// touched: the NaN step still expects 800.
TEST(ChartCursorController, TouchTableMovesEndsAndCancelsTheCursor) {
    struct Step {
        Kind kind;
        Hz frequency;
        Hz expected;
        bool open;
    };
    struct Case {
        const char* name;
        Hz start;
        std::vector<Step> steps;
    };
    const double nan = std::nan("");
    // The first down event of a press stores the restore point and a later one must not replace
    // it: from 500, with tapDown at 100 and panDown at 120, a cancel returns to 500 and not to
    // 100. A cancel after the touch has closed changes nothing, because a plain tap ends in tapUp
    // and then panCancel and must keep 101. Moves after tapCancel still set the frequency but do
    // not reopen the touch, so the closing panCancel leaves the drag at 150.
    const Case cases[] = {
        {"a tap places the cursor and it stays", std::nullopt,
         {{Kind::tapDown, 100.0, 100.0, true}, {Kind::panDown, 100.0, 100.0, true}, {Kind::tapUp, 101.0, 101.0, false},
          {Kind::panCancel, std::nullopt, 101.0, false}}},
        {"a cancelled press returns to the previous frequency", 500.0,
         {{Kind::tapDown, 100.0, 100.0, true}, {Kind::panDown, 120.0, 120.0, true},
          {Kind::tapCancel, std::nullopt, 500.0, false}, {Kind::panCancel, std::nullopt, 500.0, false}}},
        {"a cancelled press without a cursor removes it", std::nullopt,
         {{Kind::panDown, 100.0, 100.0, true}, {Kind::panCancel, std::nullopt, std::nullopt, false}}},
        {"a drag moves it and keeps it at the end", 500.0,
         {{Kind::tapDown, 100.0, 100.0, true}, {Kind::panDown, 100.0, 100.0, true},
          {Kind::tapCancel, std::nullopt, 500.0, false}, {Kind::panStart, 110.0, 110.0, false},
          {Kind::panUpdate, 150.0, 150.0, false}, {Kind::panEnd, std::nullopt, 150.0, false},
          {Kind::panCancel, std::nullopt, 150.0, false}}},
        {"a long press moves it", std::nullopt,
         {{Kind::tapDown, 100.0, 100.0, true}, {Kind::longPressStart, 200.0, 200.0, false},
          {Kind::longPressMoveUpdate, 300.0, 300.0, false}, {Kind::longPressEnd, std::nullopt, 300.0, false}}},
        {"a touch without position records the restore point only", 800.0,
         {{Kind::tapDown, std::nullopt, 800.0, true}, {Kind::panUpdate, 90.0, 90.0, true},
          {Kind::tapCancel, std::nullopt, 800.0, false}}},
        {"frequencies that are not finite and positive do not move it", 800.0,
         {{Kind::tapDown, nan, 800.0, true}, {Kind::panUpdate, 0.0, 800.0, true}, {Kind::panUpdate, -5.0, 800.0, true},
          {Kind::panUpdate, INFINITY, 800.0, true}, {Kind::tapUp, 700.0, 700.0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case keeps the restore point and the open flag of one sequence
        // out of the next.
        ChartCursorController controller;
        controller.set(c.start);
        for (const Step& step : c.steps) {
            controller.handleTouch(step.kind, step.frequency);
            EXPECT_EQ(controller.frequencyHz(), step.expected);
            EXPECT_EQ(controller.touchOpen(), step.open);
        }
    }
}

TEST(ChartCursorController, NotifiesOnlyOnChangeAndCloseRemovesTheCursor) {
    ChartCursorController controller;
    QSignalSpy changed(&controller, &ChartCursorController::changed);
    controller.set(100.0);
    controller.set(100.0);
    // The second set(100) repeats the current value and must stay silent, otherwise listeners
    // would redraw for nothing.
    EXPECT_EQ(changed.size(), 1);
    controller.handleTouch(Kind::tapDown, 200.0);
    controller.close();
    EXPECT_EQ(controller.frequencyHz(), std::nullopt);
    EXPECT_FALSE(controller.touchOpen());
    // The count is cumulative: one signal for 100, one for the tap at 200 and one for the removal
    // by close().
    EXPECT_EQ(changed.size(), 3);
    // The chart x is log10 Hz.
    ChartActions::onChartTouch(controller, {Kind::tapDown, QPointF(1, 1)}, 3.0);
    // An x of 3.0 stands for 10^3 = 1000 Hz. The tolerance allows for rounding in the power.
    EXPECT_NEAR(*controller.frequencyHz(), 1000.0, 1e-9);
    ChartActions::onChartTouch(controller, {Kind::panUpdate, std::nullopt}, std::nullopt);
    // A touch without a chart x passes no frequency on, so the cursor keeps its place instead of
    // disappearing.
    EXPECT_NEAR(*controller.frequencyHz(), 1000.0, 1e-9);
}

TEST(ChartCursorRules, NearestBandAndDrawnValue) {
    const std::vector<double> f{0, 100, 200, 400, 800};
    struct BinCase {
        double frequency;
        std::optional<std::size_t> bin;
    };
    // Nearness is measured on the logarithmic axis. Between 100 and 200 the border is sqrt(100 *
    // 200), about 141.4, so 140 picks bin 1 and 142 picks bin 2, although both lie below the
    // linear middle of 150. Outside the bands there is no bin, and the 0 Hz band does not count
    // because it has no logarithm: the range starts at 100, which is why 99 finds nothing.
    for (const BinCase& c : std::vector<BinCase>{{100, 1}, {140, 1}, {142, 2}, {800, 4}, {99, std::nullopt},
                                                 {801, std::nullopt}, {0, std::nullopt}}) {
        EXPECT_EQ(LandingChartBuilder::cursorBin(f, c.frequency), c.bin) << c.frequency;
    }
    // Equal distances: the first band wins.
    EXPECT_EQ(LandingChartBuilder::cursorBin({100, 100, 200}, 100), 0u);
    EXPECT_EQ(LandingChartBuilder::cursorBin({}, 100), std::nullopt);

    const double nan = std::nan("");
    // The gaps at 2 and 5 leave index 6 without a neighbour and index 3 with only index 4 beside
    // it. Blanking band 4 then isolates index 3 as well.
    const std::vector<double> v{1, 2, nan, 4, 5, nan, 7};
    std::vector<CoherenceBand> bands(7, CoherenceBand::full);
    bands[4] = CoherenceBand::blanked;
    struct ValueCase {
        std::size_t index;
        bool classified;
        std::optional<double> value;
    };
    // A value counts as drawn when a line segment reaches it, so it needs a drawn neighbour. Index
    // 3 gives 4.0 through its neighbour 4, but nothing once band 4 is blanked. Index 6 holds 7 and
    // still gives nothing, since 5 is NaN and there is no index 7. Index 9 lies past the end of
    // the list and gives nothing instead of reading out of bounds.
    for (const ValueCase& c : std::vector<ValueCase>{{0, false, 1.0}, {1, false, 2.0}, {3, false, 4.0},
                                                     {3, true, std::nullopt}, {4, true, std::nullopt},
                                                     {6, false, std::nullopt}, {9, false, std::nullopt}}) {
        EXPECT_EQ(LandingChartBuilder::drawnValueAt(v, c.index, c.classified ? std::optional(bands) : std::nullopt),
                  c.value)
            << c.index;
    }
    // A classification shorter than the list leaves the bands past it drawn.
    EXPECT_EQ(LandingChartBuilder::drawnValueAt({1, 2}, 1, std::vector<CoherenceBand>{CoherenceBand::full}), 2.0);
}

// At 1000 Hz the live frame is read at band index 5, which holds -5 dB and -50°. Each mode fills
// in just the quantities its chart shows and leaves the others empty.
TEST(ChartCursor, EachChartReadsTheValuesItDraws) {
    LandingChartState s = liveFrame();
    s.savedGraphs = {graph({.name = "A"}), graph({.name = "Hidden", .visible = false})};
    const LandingChartBuilder b = builderOf(s);

    const auto magnitude = b.buildCursor(Mode::magnitude, 1000.0);
    ASSERT_TRUE(magnitude.has_value());
    // Two curves and not three: the live one, which has no label, comes first, and the invisible
    // saved graph is left out altogether.
    ASSERT_EQ(magnitude->curves.size(), 2u);
    EXPECT_FALSE(magnitude->curves[0].label.has_value());
    EXPECT_EQ(magnitude->curves[0].magnitudeDb, -5.0);
    EXPECT_EQ(magnitude->curves[0].phaseDeg, std::nullopt);
    EXPECT_EQ(magnitude->curves[1].label, QString("A"));
    EXPECT_EQ(magnitude->curves[1].magnitudeDb, -3.0);
    EXPECT_FALSE(magnitude->coherence.has_value());
    EXPECT_EQ(magnitude->minY, -20.0);
    EXPECT_DOUBLE_EQ(magnitude->x, 3.0);

    const auto phase = b.buildCursor(Mode::phase, 1000.0);
    EXPECT_EQ(phase->minY, -180.0);
    EXPECT_EQ(phase->curves[0].phaseDeg, -50.0);
    EXPECT_EQ(phase->curves[0].phaseY, -50.0);
    EXPECT_EQ(phase->curves[0].magnitudeDb, std::nullopt);

    const auto unified = b.buildCursor(Mode::unified, 1000.0);
    EXPECT_EQ(unified->curves[0].magnitudeDb, -5.0);
    // In the unified chart phase and coherence share the magnitude axis, so the y position is the
    // mapped one while the value itself stays in its own unit. On the phase chart phaseY equals
    // the degrees.
    EXPECT_DOUBLE_EQ(*unified->curves[0].phaseY, b.mapPhaseToMagnitudeAxis(-50.0));
    ASSERT_TRUE(unified->coherence.has_value());
    EXPECT_DOUBLE_EQ(unified->coherence->value, 0.9);
    EXPECT_DOUBLE_EQ(unified->coherence->y, b.mapCoherenceToMagnitudeAxis(0.9));
    EXPECT_EQ(unified->coherence->color, QColor(255, 0, 0));
}

TEST(ChartCursor, LiveValuesLeaveWithTheAnalysisAndTheCursorGoesWhenNothingIsLeft) {
    LandingChartState s = liveFrame();
    s.frequenciesHz = {100, 200, 400, 800};
    s.magnitudeDb = {-1, -2, -3, -4};
    s.phaseDeg = {10, 20, 30, 40};
    s.coherence = {0.9, 0.9, 0.9, 0.9};
    // The saved graph covers 20 to 160 Hz and the live bands 100 to 800 Hz, so 40 Hz is answered
    // by the graph alone and 400 Hz by the live curve alone.
    SavedGraphSnapshot::Fields wide;
    wide.name = "Wide";
    wide.frequenciesHz = {20, 40, 80, 160};
    wide.magnitudeDb = {1, 2, 3, 4};
    wide.phaseDeg = {540, 541, 542, 543};
    s.savedGraphs = {SavedGraphSnapshot(wide)};
    // builderOf takes the state by value, so this builder keeps the running frame while s is
    // changed below, and it can still serve the overlay checks at the end.
    const LandingChartBuilder running = builderOf(s);

    // Below the live bands: no live values, the saved graph still answers, with its phase wrapped.
    const auto low = running.buildCursor(Mode::unified, 40.0);
    ASSERT_EQ(low->curves.size(), 2u);
    EXPECT_EQ(low->curves[0].magnitudeDb, std::nullopt);
    EXPECT_EQ(low->curves[1].magnitudeDb, 2.0);
    // 40 Hz is the graph's second band with 541°, and 541 - 720 = -179 brings it into the -180 to
    // 180 range of the axis.
    EXPECT_EQ(low->curves[1].phaseDeg, -179.0);
    EXPECT_FALSE(low->coherence.has_value());

    // Past the saved graph's range the graph is still listed, without values.
    const auto high = running.buildCursor(Mode::magnitude, 400.0);
    EXPECT_EQ(high->curves[1].magnitudeDb, std::nullopt);

    s.isRunning = false;
    s.savedGraphs.clear();
    // With the analysis stopped and no saved graph, no curve is left to read, so the whole cursor
    // is absent rather than present with empty curves.
    EXPECT_FALSE(builderOf(s).buildCursor(Mode::unified, 200.0).has_value());
    s.isRunning = true;
    s.isSettled = false;
    EXPECT_FALSE(builderOf(s).buildCursor(Mode::unified, 200.0).has_value()) << "not settled yet";
    s.isSettled = true;
    s.showCoherence = false;
    // Turning coherence off removes just that entry. The live curve remains, so there is still a
    // cursor to dereference.
    EXPECT_FALSE(builderOf(s).buildCursor(Mode::unified, 200.0)->coherence.has_value());
    s.isTransferMode = false;
    EXPECT_FALSE(builderOf(s).buildCursor(Mode::phase, 200.0).has_value()) << "no phase in the simple RTA";

    ChartCursorController controller;
    // The overlay needs a frequency in the controller as well as something to read in the builder.
    // Here the builder would answer, but the controller is still empty.
    EXPECT_FALSE(ChartActions::buildCursorOverlay(running, controller, Mode::unified, 56).has_value());
    controller.set(200.0);
    auto overlay = ChartActions::buildCursorOverlay(running, controller, Mode::unified, 56);
    ASSERT_TRUE(overlay.has_value());
    EXPECT_EQ(overlay->cardTop, 56.0);
    // The card's close callback acts on the controller itself, so the controller has to outlive
    // the overlay that holds the callback.
    overlay->onClose();
    EXPECT_EQ(controller.frequencyHz(), std::nullopt);
}

// Clearing in the destructor also covers a test that stops at a failed ASSERT, so its locale
// cannot leak into the next test.
class CursorTextsTest : public ::testing::Test {
protected:
    ~CursorTextsTest() override { clearActiveLocaleCache(); }
};

TEST_F(CursorTextsTest, NumbersFollowTheLocaleAndTheSignRules) {
    const QString minus(QChar(0x2212));
    syncActiveLocale(AppLocale::english());
    struct Case {
        QString text, expected;
    };
    // The texts are formatted while this array is built, so the English locale must already be
    // active. Unit and decimals are chosen from the unrounded value: 999.6 stays in Hz and reads
    // 1000 Hz, and 9999 keeps two decimals as 10.00 kHz. A value that rounds to zero loses its
    // sign, so -0.04 gives 0.0 dB. Phase carries a plus sign when positive, magnitude does not,
    // and minus is U+2212 rather than a hyphen.
    const Case english[] = {
        {formatCursorFrequency(999.6), "1000 Hz"},     {formatCursorFrequency(999.4), "999 Hz"},
        {formatCursorFrequency(1000), "1.00 kHz"},     {formatCursorFrequency(9999), "10.00 kHz"},
        {formatCursorFrequency(12345), "12.3 kHz"},    {formatCursorMagnitude(-0.04), "0.0 dB"},
        {formatCursorMagnitude(-3.26), minus + "3.3 dB"}, {formatCursorMagnitude(5), "5.0 dB"},
        {formatCursorPhase(-0.4), "0°"},               {formatCursorPhase(45.5), "+46°"},
        {formatCursorPhase(-120.6), minus + "121°"},   {formatCursorCoherence(0.876), "88 %"},
    };
    for (const Case& c : english) EXPECT_EQ(c.text, c.expected);
    for (const AppLocale& locale : {AppLocale::brazilianPortuguese(), AppLocale::spanish()}) {
        syncActiveLocale(locale);
        EXPECT_EQ(formatCursorFrequency(12345), "12,3 kHz");
        EXPECT_EQ(formatCursorFrequency(1000), "1,00 kHz");
        EXPECT_EQ(formatCursorMagnitude(-3.26), minus + "3,3 dB");
    }
    // Both thresholds belong to the better colour: 0.8 is already green and 0.5 is already amber.
    EXPECT_EQ(coherenceSignalColor(0.8), QColor::fromRgba(0xFF31D37A));
    EXPECT_EQ(coherenceSignalColor(0.79), QColor::fromRgba(0xFFFFB300));
    EXPECT_EQ(coherenceSignalColor(0.5), QColor::fromRgba(0xFFFFB300));
    EXPECT_EQ(coherenceSignalColor(0.49), QColor::fromRgba(0xFFE74C3C));
}

// One live curve, five saved ones and the coherence entry make seven rows. The saved curves claim
// to show magnitude but hold no value, which exercises the placeholder text.
ChartCursor sevenRowCursor() {
    ChartCursor cursor;
    cursor.frequencyHz = 1000;
    ChartCursorCurve live;
    live.showsMagnitude = true;
    live.magnitudeDb = -2.0;
    cursor.curves.push_back(live);
    for (int i = 1; i <= 5; ++i) {
        ChartCursorCurve saved;
        saved.label = QString("Saved %1").arg(i);
        saved.showsMagnitude = true;
        cursor.curves.push_back(saved);
    }
    cursor.coherence = ChartCursorCoherence{0.9, 0.0, Qt::red};
    return cursor;
}

TEST_F(CursorTextsTest, CardRowsKeepTheirOrderAndFoldTheRestIntoAnOverflowRow) {
    syncActiveLocale(AppLocale::english());
    const ChartCursor cursor = sevenRowCursor();
    auto labels = [](const std::vector<CursorCard::Row>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.label;
        return out;
    };
    // The overflow row takes one of the allowed places. With a limit of 4, three rows remain and
    // the other 7 - 3 = 4 are counted in "+4". Coherence is listed before the saved graphs, so it
    // is folded away later than they are.
    EXPECT_EQ(labels(CursorCard::buildRows(cursor, 4)), QStringList({"Live", "Coherence", "Saved 1", "+4"}));
    EXPECT_EQ(labels(CursorCard::buildRows(cursor, 7)).size(), 7);
    EXPECT_EQ(labels(CursorCard::buildRows(cursor, 0)), QStringList({"+7"})) << "a limit of 0 still allows one row";
    EXPECT_EQ(CursorCard::buildRows(cursor, 4).back().kind, CursorCard::RowKind::overflow);

    const auto rows = CursorCard::buildRows(cursor, 7);
    EXPECT_EQ(rows[0].magnitude, QString(QChar(0x2212)) + "2.0 dB");
    EXPECT_EQ(rows[2].magnitude, QString(QChar(0x2014))) << "no value at the cursor";
    // Columns follow the shows flags and not the values, so the magnitude column stays even where
    // a row has just a dash.
    EXPECT_TRUE(CursorCard::columnsOf(cursor).magnitude);
    EXPECT_FALSE(CursorCard::columnsOf(cursor).phase) << "no curve shows phase";

    struct Legible {
        double height;
        int rows;
    };
    // The results fit (height / 0.85 - 60) / 26, rounded down and at least 1. For 300 that is
    // (352.9 - 60) / 26 = 11.3, so 11 rows; for 51 it is 0, raised to 1.
    for (const Legible& c : std::vector<Legible>{{0, 1}, {51, 1}, {0.85 * (60 + 26 * 4), 4}, {300, 11}}) {
        EXPECT_EQ(ChartCursorOverlay::rowsThatStayLegible(c.height), c.rows) << c.height;
    }
}

TEST(ChartCursorOverlayLayout, CardSitsAwayFromTheCursorWithinItsRoom) {
    ChartCursor cursor;
    cursor.minX = 0;
    cursor.maxX = 1;
    struct Case {
        double x, width;
        bool left;
        double maxWidth;
    };
    // The side changes just past the middle: 0.5 still puts the card on the right and 0.51 puts it
    // on the left, with the same 466 of width. In a chart 50 wide no room is left and the width
    // stops at 0 instead of going negative.
    for (const Case& c : std::vector<Case>{{0.5, 1000, false, 466}, {0.51, 1000, true, 466}, {0.2, 500, false, 436},
                                           {0.9, 50, true, 0}}) {
        cursor.x = c.x;
        const auto layout = ChartCursorOverlay::layoutFor(QSizeF(c.width, 300), cursor, 56);
        EXPECT_EQ(layout.cardOnLeft, c.left) << c.x;
        EXPECT_DOUBLE_EQ(layout.maxWidth, c.maxWidth);
        EXPECT_DOUBLE_EQ(layout.maxHeight, 300 - 56 - 8);
    }
    // A range without width would divide by zero, so the fraction is defined as 0.
    cursor.minX = cursor.maxX = 1;
    EXPECT_EQ(cursor.fraction(), 0.0);
}

}  // namespace
}  // namespace quorvalen

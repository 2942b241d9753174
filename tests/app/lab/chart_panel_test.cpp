/*
 * Checks the axis labels drawn over a chart and the panel that hosts the chart. The label tests
 * call static functions with plain numbers, while the panel tests send real mouse events to the
 * chart widget. A gesture goes either to the chart, where it moves the cursor controller, or to
 * the axis actions, which the fixture merely records. The touch list shows the order of events the
 * chart emitted, including the cancel that hands a drag over to the axis.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "chart_fixtures.h"
#include "l10n/app_localizations.h"
#include "screens/landing/charts/chart_actions.h"
#include "screens/landing/charts/chart_cursor_controller.h"
#include "screens/landing/widgets/chart_axes_overlay.h"
#include "screens/landing/widgets/chart_panel.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

using namespace chart_fixtures;
using Kind = LineChartTouchKind;
using Axes = ChartAxesOverlay;

// Returns tick and y pairs sorted by tick, so the expectations do not depend on the order in which
// labelsFor lists its labels.
std::vector<std::pair<double, double>> placed(double min, double max, double step, double height) {
    std::vector<std::pair<double, double>> out;
    for (const auto& label : Axes::labelsFor({min, max, step, {}}, height)) out.emplace_back(label.tick, label.dy);
    std::sort(out.begin(), out.end());
    return out;
}

using Placed = std::vector<std::pair<double, double>>;

TEST(ChartAxesOverlay, TicksAreThinnedAndPlacedByTheFrameHeight) {
    EXPECT_EQ(Axes::buildTicks(-20, 20, 5).size(), 9u);
    // The maximum is added even when it is off the step, so the top of the axis is labelled: after
    // 15 comes 18.
    EXPECT_EQ(Axes::buildTicks(-20, 18, 5), (std::vector<double>{-20, -15, -10, -5, 0, 5, 10, 15, 18}));
    EXPECT_EQ(Axes::buildTicks(0, 0.3, 0.1), (std::vector<double>{0, 0.1, 0.2, 0.3})) << "rounded to six decimals";
    EXPECT_TRUE(Axes::buildTicks(20, 20, 5).empty());
    EXPECT_TRUE(Axes::buildTicks(-20, 20, 0).empty());
    EXPECT_EQ(Axes::buildTicks(0, 1000, 1).size(), 301u) << "at most 300 ticks, then the maximum";

    const auto nine = Axes::buildTicks(-20, 20, 5);
    EXPECT_EQ(Axes::filterTicksByHeight(nine, 200), nine);
    // Nine ticks leave eight gaps, 15 px each at a height of 120, so every second tick is dropped.
    // At 40 even every second one would be 10 px apart, so every fourth is kept, 20 px apart.
    EXPECT_EQ(Axes::filterTicksByHeight(nine, 120), (std::vector<double>{-20, -10, 0, 10, 20}));
    EXPECT_EQ(Axes::filterTicksByHeight(nine, 70), (std::vector<double>{-20, -10, 0, 10, 20}));
    EXPECT_EQ(Axes::filterTicksByHeight(nine, 40), (std::vector<double>{-20, 0, 20}));

    // -20 (moved from 120 to 90) falls within 18 px of -10 and is dropped.
    EXPECT_EQ(placed(-20, 20, 5, 120), (Placed{{-10, 90}, {0, 60}, {10, 30}, {20, 10}}));
    EXPECT_EQ(placed(-180, 180, 90, 200), (Placed{{-180, 170}, {-90, 150}, {0, 100}, {90, 50}, {180, 10}}));
    // The lowest label is moved up to 30 px above the bottom edge, here to 120, which is 7.5 px
    // from -90 at 112.5, so -180 is dropped. At a height of 200 the two are 20 px apart and both
    // stay.
    EXPECT_EQ(placed(-180, 180, 90, 150), (Placed{{-90, 112.5}, {0, 75}, {90, 37.5}, {180, 10}}));

    ChartAxisOverlayScale degrees{-180, 180, 90, [](double t) -> std::optional<QString> {
                                     if (t == 0) return std::nullopt;
                                     return QString::number(t) + "°";
                                 }};
    EXPECT_EQ(Axes::labelText(degrees, 90), "90°");
    EXPECT_EQ(Axes::labelText(degrees, 0), "0") << "no text from the rule falls back to the number";
    EXPECT_EQ(Axes::labelText({}, -2.5), "-3") << "halves away from zero";
}

TEST(ChartAxesOverlay, OctaveLabelsDependOnTheWidthAndTheLocale) {
    // The label count steps at widths of 300 and 500, both inclusive: three below 300, five up to
    // 499, ten from 500.
    EXPECT_EQ(Axes::octaveFrequencies(299), (std::vector<double>{125, 1000, 8000}));
    EXPECT_EQ(Axes::octaveFrequencies(300).size(), 5u);
    EXPECT_EQ(Axes::octaveFrequencies(499).size(), 5u);
    EXPECT_EQ(Axes::octaveFrequencies(500).size(), 10u);
    EXPECT_DOUBLE_EQ(Axes::frequencyToNormalizedX(20), 0.0);
    EXPECT_DOUBLE_EQ(Axes::frequencyToNormalizedX(20000), 1.0);
    // Frequencies below 20 Hz are held at the left edge, because their logarithmic position would
    // be negative.
    EXPECT_DOUBLE_EQ(Axes::frequencyToNormalizedX(5), 0.0);
    syncActiveLocale(AppLocale::english());
    EXPECT_EQ(Axes::formatOctaveLabel(31.5), "31.5");
    EXPECT_EQ(Axes::formatOctaveLabel(125), "125");
    EXPECT_EQ(Axes::formatOctaveLabel(1000), "1k");
    EXPECT_EQ(Axes::formatOctaveLabel(16000), "16k");
    syncActiveLocale(AppLocale::brazilianPortuguese());
    EXPECT_EQ(Axes::formatOctaveLabel(31.5), "31,5");
    // This test has no fixture to do it, so the locale is cleared by hand before other tests run.
    clearActiveLocaleCache();
}

TEST(ChartPanelState, ChartXIsClampedToTheRange) {
    LineChartData data;
    data.minX = 1;
    data.maxX = 3;
    // Half of the width gives 1 + 0.5 * (3 - 1) = 2. A pointer outside the chart is held at the
    // nearest end, but a missing position or a width of 0 gives no x at all.
    EXPECT_EQ(ChartPanelState::chartXAt(QPointF(50, 0), data, 100), 2.0);
    EXPECT_EQ(ChartPanelState::chartXAt(QPointF(140, 0), data, 100), 3.0);
    EXPECT_EQ(ChartPanelState::chartXAt(QPointF(-4, 0), data, 100), 1.0);
    EXPECT_EQ(ChartPanelState::chartXAt(std::nullopt, data, 100), std::nullopt);
    EXPECT_EQ(ChartPanelState::chartXAt(QPointF(5, 0), data, 0), std::nullopt);
}

// A magnitude panel with recording axis actions, its touches driving a cursor controller.
class ChartPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChartPanelAxisActions actions;
        actions.onDoubleTap = [this] { ++resets; };
        actions.onMaxDrag = [this](double dy, double h) { maxDrags.emplace_back(dy, h); };
        actions.onMinDrag = [this](double dy, double h) { minDrags.emplace_back(dy, h); };
        actions.onPanEnd = [this] { ++panEnds; };
        panel.setAxisActions(actions);
        panel.setOnChartTouch([this](const LineChartTouchEvent& e, std::optional<double> x) {
            touches.push_back(e.kind);
            ChartActions::onChartTouch(cursor, e, x);
        });
        panel.setInputs(inputs(300));
        // The frame takes 2 px on each side, so 604 by 300 leaves a chart of 600 by 296, the size
        // that the drag and frequency expectations rely on.
        panel.resize(604, 300);
        panel.show();
        // Delivers events already posted by showing and resizing, so the tests start from a
        // settled widget.
        QCoreApplication::sendPostedEvents();
    }

    ChartPanelInputs inputs(double height, QString title = "Magnitude", std::optional<QString> revision = {}) {
        const LandingChartBuilder builder = builderOf(liveFrame());
        return {title, builder.buildMagnitudeChartData(), height, {-20, 20, 5, {}}, std::nullopt, revision, std::nullopt};
    }

    LineChart* chart() { return panel.chart(); }
    void press(QPoint at) { QTest::mousePress(chart(), Qt::LeftButton, {}, at); }
    void release(QPoint at) { QTest::mouseRelease(chart(), Qt::LeftButton, {}, at); }
    void moveTo(QPoint at) {
        // No button changes during a move, but the left one is reported as held. Without that the
        // event would be a hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, at, chart()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chart(), &move);
    }
    // The 600 px cover three decades from 20 Hz to 20 kHz, so x = 300 is 20 * 10^1.5, about 632
    // Hz.
    double frequencyAt(double x) const { return std::pow(10.0, std::log10(20.0) + x / 600.0 * 3.0); }

    testing::VirtualScheduler scheduler;
    ChartCursorController cursor;
    // The scheduler is passed in here, so it must stay declared above the panel; members are built
    // in declaration order and destroyed in reverse.
    ChartPanel panel{scheduler, "magnitude_chart_panel"};
    std::vector<Kind> touches;
    std::vector<std::pair<double, double>> maxDrags, minDrags;
    int resets = 0;
    int panEnds = 0;
};

TEST_F(ChartPanelTest, ATapPlacesTheCursorAtTheChartXUnderThePointer) {
    ASSERT_EQ(chart()->size(), QSize(600, 296)) << "2 px inside the frame";
    EXPECT_EQ(chart()->objectName(), "magnitude_chart_panel_line_chart");
    press({300, 100});
    release({300, 100});
    ASSERT_TRUE(cursor.frequencyHz().has_value());
    EXPECT_NEAR(*cursor.frequencyHz(), frequencyAt(300), 1e-6);
    // The pan is cancelled after the tap has already ended, and the cursor has to survive that
    // last event.
    EXPECT_EQ(touches, (std::vector<Kind>{Kind::tapDown, Kind::panDown, Kind::tapUp, Kind::panCancel}));
    EXPECT_TRUE(maxDrags.empty() && minDrags.empty());
}

TEST_F(ChartPanelTest, AVerticalDragMovesTheAxisOfItsStartingHalfAndReturnsTheCursor) {
    cursor.set(1000.0);
    press({300, 60});
    moveTo({301, 62});
    // The first move of 2 px is too short to decide the gesture. This one does, and the reported
    // 20 is the full distance from the press at y 60; the next move reports its own 150.
    moveTo({302, 80});
    moveTo({302, 230});
    EXPECT_EQ(panel.state().dragZone, ChartPanelState::DragZone::upper) << "crossing the middle keeps the zone";
    release({302, 230});
    EXPECT_EQ(maxDrags, (std::vector<std::pair<double, double>>{{20, 296}, {150, 296}}));
    EXPECT_TRUE(minDrags.empty());
    EXPECT_EQ(panEnds, 1);
    EXPECT_EQ(panel.state().dragZone, ChartPanelState::DragZone::none);
    // The press had already moved the cursor to about 632 Hz, so 1000 shows that the restore point
    // was used.
    EXPECT_EQ(cursor.frequencyHz(), 1000.0) << "the chart's pan was cancelled";
    EXPECT_EQ(touches, (std::vector<Kind>{Kind::tapDown, Kind::panDown, Kind::tapCancel, Kind::panCancel}));

    // From the lower half the minimum moves; without a cursor before, none after.
    cursor.close();
    touches.clear();
    press({100, 200});
    moveTo({100, 150});
    release({100, 150});
    // The press at 200 lies below the middle of 148, so the minimum is dragged. Upward movement is
    // negative.
    EXPECT_EQ(minDrags, (std::vector<std::pair<double, double>>{{-50, 296}}));
    EXPECT_EQ(panEnds, 2);
    EXPECT_EQ(cursor.frequencyHz(), std::nullopt);
}

TEST_F(ChartPanelTest, AMostlyHorizontalDragIsTheChartsPanAndADoubleClickResetsTheAxis) {
    // The first move, 30 across and 10 down, gives the gesture to the chart. The steeper second
    // move must not hand it to the axis afterwards.
    press({100, 100});
    moveTo({130, 110});
    moveTo({200, 200});
    release({200, 200});
    EXPECT_TRUE(maxDrags.empty() && minDrags.empty());
    EXPECT_EQ(panEnds, 0);
    EXPECT_NEAR(*cursor.frequencyHz(), frequencyAt(200), 1e-6);
    EXPECT_EQ(touches.back(), Kind::panEnd);

    QTest::mouseDClick(chart(), Qt::LeftButton, {}, {50, 50});
    EXPECT_EQ(resets, 1);
}

TEST_F(ChartPanelTest, APanelWithoutAxisActionsGivesEveryDragToTheChart) {
    ChartPanel phase(scheduler, "phase_chart_panel");
    phase.setOnChartTouch([this](const LineChartTouchEvent& e, std::optional<double> x) { ChartActions::onChartTouch(cursor, e, x); });
    phase.setInputs(inputs(200, "Phase"));
    phase.resize(604, 200);
    phase.show();
    QTest::mousePress(phase.chart(), Qt::LeftButton, {}, {300, 20});
    // Moves 10 across and 130 down, which a panel with axis actions would take as an axis drag.
    // Here the cursor must follow to x = 310.
    QMouseEvent move(QEvent::MouseMove, QPointF(310, 150), phase.chart()->mapToGlobal(QPointF(310, 150)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(phase.chart(), &move);
    QTest::mouseRelease(phase.chart(), Qt::LeftButton, {}, {310, 150});
    EXPECT_NEAR(*cursor.frequencyHz(), frequencyAt(310), 1e-6);
    EXPECT_EQ(phase.state().dragZone, ChartPanelState::DragZone::none);
}

TEST_F(ChartPanelTest, TitleChipHeightAndRevisionKeys) {
    // The pointer is used again after several setInputs calls, so the panel has to update this
    // chip in place and not replace it.
    QWidget* chip = panel.findChild<QWidget*>("magnitude_chart_panel_inner_title");
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isVisible());
    EXPECT_FALSE(chip->property("compact").toBool());
    panel.setInputs(inputs(150));
    EXPECT_TRUE(chip->property("compact").toBool());
    EXPECT_EQ(panel.height(), 150);
    panel.setInputs(inputs(180));
    EXPECT_FALSE(chip->property("compact").toBool());
    // A title of blanks counts as empty and hides the chip, and a negative height becomes 0.
    panel.setInputs(inputs(-5, "  "));
    EXPECT_EQ(panel.height(), 0);
    EXPECT_FALSE(chip->isVisible());
    EXPECT_NE(panel.findChild<QWidget*>("magnitude_chart_panel_plot_area"), nullptr);

    // The revision is part of the chart's object name. A new revision brings a new chart widget,
    // so a pointer from chart() must be fetched again after it changes.
    panel.setInputs(inputs(300, "", QString("mode:tfDual")));
    LineChart* first = chart();
    EXPECT_EQ(first->objectName(), "magnitude_chart_panel_line_chart_mode:tfDual");
    panel.setInputs(inputs(300, "", QString("mode:tfDual")));
    EXPECT_EQ(chart(), first) << "the same revision keeps the chart";
    panel.setInputs(inputs(300, "", QString("mode:rtaSimple")));
    EXPECT_NE(chart(), first);
    EXPECT_EQ(chart()->objectName(), "magnitude_chart_panel_line_chart_mode:rtaSimple");
}

}  // namespace
}  // namespace quorvalen

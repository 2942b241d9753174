/*
 * Checks the equalizer chart without a window: how touches choose a band or drag its knob, what a
 * drag commits, which gains the labels show, and what the painters draw. The Chart helper feeds
 * inputs to the state and records its callbacks but does not feed them back, so the chosen band
 * and the read gains stay as given until new inputs are set. Gains are whole tenths of a decibel,
 * from -120 to +120. Touches carry a pointer number, since the state ties a drag to one pointer.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "screens/device_control/input_equalizer/gain_label.h"
#include "screens/device_control/input_equalizer/input_equalizer_chart_painter.h"
#include "screens/device_control/input_equalizer/input_equalizer_chart_state.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/system_view/system_view_format.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen::testing {
namespace {

// The plot of this size starts at x 34 and is 1152 wide, which leaves 14 on the right; the
// expected positions below are built on these numbers.
const QSizeF kSize(1200, 400);

// A chart state over a bandLayout whose chosen band and commits are recorded.
struct Chart {
    // Not owned: the layout must outlive the chart.
    const InputEqualizerLayout* bandLayout;
    InputEqualizerChartState state;
    std::vector<int> chosen;
    std::vector<std::pair<int, int>> commits;

    explicit Chart(const InputEqualizerLayout& s, int chosenBand = 0, std::vector<int> gains = {}, bool editable = true)
        : bandLayout(&s) {
        if (gains.empty()) gains.assign(size_t(s.bandCount()), 0);
        give(chosenBand, gains, editable);
    }
    // Replaces the inputs as a whole. An uneditable chart gets no onCommit at all. The callbacks
    // hold this object's address, so a Chart must not be copied or moved once built.
    void give(int chosenBand, std::vector<int> gains, bool editable = true) {
        InputEqualizerChartInputs in;
        in.bandLayout = bandLayout;
        in.gains = std::move(gains);
        in.chosenBand = chosenBand;
        in.onChoose = [this](int band) { chosen.push_back(band); };
        if (editable) in.onCommit = [this](int band, int tenths) { commits.emplace_back(band, tenths); };
        state.setInputs(std::move(in));
    }
    // Uses the read gain, not a dragged or pending one, so the point stays put while a drag is
    // under way.
    QPointF knob(int band, QSizeF size = kSize) const {
        const QRectF plot = chart::plotOf(size);
        return {InputEqualizerChartState::bandCenterX(*bandLayout, band, size.width()),
                chart::yOf(plot, state.inputs().gains[size_t(band)])};
    }
};

TEST(InputEqualizerChartState, NearestBandTakesTheLowerOfTwoAsNearAndKeepsTheChosenOneOnAnEmptyPlot) {
    const InputEqualizerLayout ends({20, 20000}, {}, -120, 120);
    // Band 1 is chosen, so the 0 expected at the tie comes from the tie rule and not from keeping
    // the chosen band.
    Chart chart(ends, 1);
    // The plot's middle is exactly as far from 20 Hz as from 20 kHz.
    EXPECT_EQ(chart.state.nearestBand(kSize, 34 + 0.5 * 1152), 0);
    EXPECT_EQ(chart.state.nearestBand(kSize, 34 + 0.5 * 1152 + 1), 1);
    // Left of the plot the first band is nearest; far right the last one.
    EXPECT_EQ(chart.state.nearestBand(kSize, -50), 0);
    EXPECT_EQ(chart.state.nearestBand(kSize, 5000), 1);

    // 48 wide leaves no plot: every touch keeps the chosen band and picks nothing.
    chart.state.down(1, QPointF(2, 100), QSizeF(48, 400));
    // The margins of 34 on the left and 14 on the right use up the whole width of 48.
    EXPECT_EQ(chart.state.nearestBand(QSizeF(48, 400), 2), 1);
    EXPECT_TRUE(chart.chosen.empty());
    EXPECT_FALSE(chart.state.drag());
}

TEST(InputEqualizerChartState, KnobHitTestFollowsTheNearReachOnlyWhenTheChosenBandIsNearest) {
    const InputEqualizerLayout& bandLayout = InputEqualizerLayout::standard();
    struct Case {
        const char* what;
        int chosen;
        QPointF offset;
        bool hit;
    };
    // At 1200 wide the bands of 1 kHz and 1.25 kHz are about 37 px apart; 31 Hz's nearest neighbour is
    // far on its right, but nothing lies left of it.
    const Case cases[] = {
        {"on the knob", 15, {0, 0}, true},
        {"10 px beside", 15, {10, 0}, true},
        {"15 px left, still nearest", 15, {-15, 0}, true},
        {"22 px right of 1 kHz, 1.25 kHz nearer", 15, {22, 0}, false},
        {"15 px left of 31 Hz, nothing nearer", 0, {-15, 0}, true},
        {"30 px above", 15, {0, -30}, true},
        {"31 px above", 15, {0, -31}, false},
        {"31 px below", 15, {0, 31}, false},
        {"23 px beside", 0, {-23, 0}, false},
    };
    // The 22 px case leaves about 15 px to 1.25 kHz, so that band wins. The 23 px case has no
    // nearer band on its left and still misses, so the sideways reach ends before 23; upwards 30
    // still hits and 31 does not.
    for (const Case& c : cases) {
        Chart chart(bandLayout, c.chosen);
        EXPECT_EQ(chart.state.isOnChosenKnob(chart.knob(c.chosen) + c.offset, kSize), c.hit) << c.what;
    }
    // Near 1.25 kHz but closer than 22 px to 1 kHz: the band nearest the touch is 1.25 kHz, so no drag.
    Chart chart(bandLayout, 15);
    // 15 px left of 1.25 kHz is about 22 px right of 1 kHz, as the two are about 37 px apart.
    const double between = InputEqualizerChartState::bandCenterX(bandLayout, 16, 1200) - 15;
    EXPECT_EQ(chart.state.nearestBand(kSize, between), 16);
    chart.state.down(1, QPointF(between, chart.knob(15).y()), kSize);
    EXPECT_FALSE(chart.state.drag());
    EXPECT_EQ(chart.chosen, std::vector<int>{16});
}

TEST(InputEqualizerChartState, ADragCommitsOnceInWholeTenthsClampedToTheScale) {
    const InputEqualizerLayout& bandLayout = InputEqualizerLayout::standard();
    // Half the plot's height spans 120 tenths, so this is the height of one tenth in pixels.
    const double perTenth = chart::plotOf(kSize).height() / 2 / 120;
    Chart chart(bandLayout, 15);
    const QPointF start = chart.knob(15);

    // Back at the start gain: nothing is written.
    chart.state.down(7, start, kSize);
    ASSERT_TRUE(chart.state.drag());
    // Screen y grows downwards, so subtracting raises the gain, here by 20 tenths.
    chart.state.move(7, start - QPointF(0, 20 * perTenth), kSize);
    chart.state.move(7, start, kSize);
    chart.state.up(7);
    EXPECT_TRUE(chart.commits.empty());
    EXPECT_FALSE(chart.state.pointerAt());

    // Whole tenths, nearest; far above stops at +120, far below at -120.
    const std::pair<double, int> drags[] = {{3.4, 3}, {3.6, 4}, {-2.6, -3}, {5000, 120}, {-5000, -120}};
    // The recorded commits never change the inputs, so each drag starts again from gain 0 at the
    // same knob.
    for (const auto& [tenths, written] : drags) {
        chart.commits.clear();
        chart.state.down(7, start, kSize);
        chart.state.move(7, start - QPointF(0, tenths * perTenth), kSize);
        EXPECT_EQ(chart.state.drag()->gain, written);
        chart.state.up(7);
        EXPECT_EQ(chart.commits, (std::vector<std::pair<int, int>>{{15, written}})) << tenths;
    }
}

TEST(InputEqualizerChartState, OnlyTheDraggingPointerMovesOrEndsTheDrag) {
    const InputEqualizerLayout& bandLayout = InputEqualizerLayout::standard();
    Chart chart(bandLayout, 15);
    const QPointF start = chart.knob(15);
    chart.state.down(1, start, kSize);
    // A second finger elsewhere neither picks a band nor moves the drag, and its up or cancel ends nothing.
    chart.state.down(2, QPointF(100, 200), kSize);
    chart.state.move(2, QPointF(100, 10), kSize);
    chart.state.up(2);
    chart.state.cancel(2);
    EXPECT_TRUE(chart.chosen.empty());
    ASSERT_TRUE(chart.state.drag());
    EXPECT_EQ(chart.state.drag()->gain, 0);
    // The first pointer's own cancel drops the drag together with its 50 px of movement.
    chart.state.move(1, start - QPointF(0, 50), kSize);
    chart.state.cancel(1);
    EXPECT_FALSE(chart.state.drag());
    EXPECT_TRUE(chart.commits.empty());
}

TEST(InputEqualizerChartState, ADragNoLongerMeantCommitsNothingButStillBlocksNewDrags) {
    const InputEqualizerLayout& bandLayout = InputEqualizerLayout::standard();
    struct Case {
        const char* what;
        int chosen;
        bool editable;
    };
    // In the first case band 15 stays chosen but onCommit is gone; in the second commits are
    // possible but band 16 is chosen.
    for (const Case& c : {Case{"editing withdrawn", 15, false}, Case{"another band chosen", 16, true}}) {
        Chart chart(bandLayout, 15);
        const QPointF start = chart.knob(15);
        chart.state.down(1, start, kSize);
        chart.state.move(1, start - QPointF(0, 40), kSize);
        chart.give(c.chosen, std::vector<int>(28, 0), c.editable);
        EXPECT_EQ(chart.state.meantDrag(), nullptr) << c.what;
        EXPECT_TRUE(chart.state.pendingByBand().empty()) << c.what;
        // If this press had started a drag of its own, drag() would still hold it after pointer 1
        // goes up.
        chart.state.down(2, chart.knob(c.chosen), kSize);
        chart.state.move(1, start - QPointF(0, 80), kSize);
        chart.state.up(1);
        EXPECT_TRUE(chart.commits.empty()) << c.what;
        EXPECT_FALSE(chart.state.drag()) << c.what;
    }
}

TEST(InputEqualizerChartState, TagAndBubbleShowTheDraggedThenTheOnTheWayThenTheReadGain) {
    const InputEqualizerLayout& bandLayout = InputEqualizerLayout::standard();
    Chart chart(bandLayout, 15);
    InputEqualizerChartInputs in = chart.state.inputs();
    // Band 3 is on its way to +4.0 dB and band 15 to -2.0 dB, while both still read 0.
    in.onTheWay = {{3, 40}, {15, -20}};
    chart.state.setInputs(in);
    EXPECT_EQ(chart.state.bubbleValue().tenths, -20);
    EXPECT_TRUE(chart.state.bubbleValue().pending);
    EXPECT_EQ(chart.state.pendingByBand(), (std::vector<std::pair<int, int>>{{3, 40}, {15, -20}}));
    chart.state.down(1, chart.knob(15), kSize);
    // The knob() helper stays at the read gain of 0, so 30 tenths above it is +3.0 dB and not 30
    // added to the pending -20.
    chart.state.move(1, chart.knob(15) - QPointF(0, 30 * chart::plotOf(kSize).height() / 2 / 120), kSize);
    EXPECT_EQ(chart.state.tagValue().tenths, 30);
    // The dragged ring replaces the band's own on-the-way ring and comes last.
    EXPECT_EQ(chart.state.pendingByBand(), (std::vector<std::pair<int, int>>{{3, 40}, {15, 30}}));

    // The bubble hangs below a knob near the top; the tag stays within the chart.
    EXPECT_EQ(InputEqualizerChartState::bubbleTop(100), 30);
    // A knob at 100 has its bubble 70 above; at 40 that would give -30, so the bubble goes 22
    // below instead.
    EXPECT_EQ(InputEqualizerChartState::bubbleTop(40), 62);
    EXPECT_EQ(InputEqualizerChartState::tagTop(20, 400), -36);
    // Here the tag sits 92 above the knob. For the knob at 20 that would be -72, and the result
    // stops at -36.
    EXPECT_EQ(InputEqualizerChartState::tagTop(300, 400), 208);
    EXPECT_EQ(InputEqualizerChartState::alignmentAt(0, 1200), -1);
    EXPECT_EQ(InputEqualizerChartState::alignmentAt(600, 1200), 0);
    EXPECT_EQ(InputEqualizerChartState::alignmentAt(1300, 1200), 1);
}

TEST(InputEqualizerChartPainter, TheCurveStaysWithinItsPointsAndIsFlatWhereThePointsAre) {
    // A monotone curve never overshoots: a step between two flat runs stays between their heights.
    const std::vector<QPointF> points{{0, 100}, {10, 100}, {20, 0}, {30, 0}, {40, 0}};
    const QPainterPath curve = InputEqualizerChartPainter::smoothCurveThrough(points);
    for (int i = 0; i <= 400; ++i) {
        const QPointF at = curve.pointAtPercent(i / 400.0);
        EXPECT_GE(at.y(), -1e-9);
        EXPECT_LE(at.y(), 100 + 1e-9);
    }
    // One move to the start, then three elements for each cubic: five points make four pieces, 13
    // elements in all. A single point leaves just the move.
    EXPECT_EQ(curve.elementCount(), 1 + 3 * 4);
    EXPECT_EQ(InputEqualizerChartPainter::smoothCurveThrough({{5, 5}}).elementCount(), 1);
}

TEST(InputEqualizerChartPainter, AChartWithoutAPlotPaintsNothing) {
    const InputEqualizerLayout& bandLayout = InputEqualizerLayout::standard();
    Chart chart(bandLayout, 15);
    for (const QSize size : {QSize(48, 400), QSize(600, 54)}) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so both pictures are cleared before they are
        // compared.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        InputEqualizerChartPainter::paint(painter, QSizeF(size), chart.state, QuorvalenTheme::darkColors(),
                                          SystemViewFormat("en"));
        PendingPainter::paint(painter, QSizeF(size), chart.state, 0.5, Qt::cyan);
        painter.end();
        QImage blank(size, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        EXPECT_EQ(image, blank) << size.width() << "x" << size.height();
    }
}

TEST(GainLabel, SignsEveryGainButZeroInTheLocalesDecimalMark) {
    // The -5 case shows that the minus stays although the whole part is 0.
    const struct {
        const char* locale;
        int tenths;
        const char* text;
    } cases[] = {{"en", 0, "0.0"}, {"en", 15, "+1.5"}, {"en", -30, "-3.0"}, {"en", -5, "-0.5"},
                 {"pt", 15, "+1,5"}, {"pt-BR", -30, "-3,0"}, {"es", 120, "+12,0"}};
    for (const auto& c : cases) EXPECT_EQ(GainLabel(c.locale).number(c.tenths), QString::fromUtf8(c.text)) << c.locale;
    EXPECT_EQ(GainLabel("en").withUnit(-120), "-12.0 dB");
}

}  // namespace
}  // namespace quorvalen::testing

/*
 * Covers the overview, delay and phase screens, and the short text that sums up a channel's cuts.
 * Stored samples, slopes and flags are seeded in a simulated processor and compared with what the
 * screens show, and clicks are followed back to the command sent. The overview test also moves
 * between screens that share one controller, which is how a failed gain write made elsewhere comes
 * to colour an overview row and mark a crossover badge.
 */
#include "screens/device_control/widgets/channel_badge.h"
#include "screens/device_control/widgets/crossover_sub_screen.h"
#include "screens/device_control/widgets/delay_sub_screen.h"
#include "screens/device_control/widgets/framed_card.h"
#include "screens/device_control/widgets/gain_sub_screen.h"
#include "screens/device_control/widgets/overview_sub_screen.h"
#include "screens/device_control/widgets/phase_sub_screen.h"
#include "tab_fixture.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"

namespace quorvalen::testing {
namespace {

using OverviewTab = TabFixture;
using DelayTab = TabFixture;
using PhaseTab = TabFixture;

// A cut counts only if its frequency is above zero and its slope is not "OFF"; one that fails
// either test is shown as a dash. From 1000 Hz the text uses "k" with one decimal, so 2500 becomes
// "2.5k". If neither cut acts, the caller's own text is returned instead of two dashes.
TEST(CutSummary, CountsOnlyCutsThatAct) {
    struct Case {
        double hpfHz;
        const char* hpf;
        double lpfHz;
        const char* lpf;
        const char* summary;
    };
    const Case cases[] = {
        {80, "24DBLKR", 2500, "12DBBTW", "80 · 2.5k Hz"},
        {80, "OFF", 120, "24DBLKR", "— · 120 Hz"},
        {60, "18DBBTW", 20000, "OFF", "60 · — Hz"},
        {1000, "6DBBTW", 0, "24DBLKR", "1.0k · — Hz"},
        {0, "24DBLKR", 500, "OFF", "no crossover"},
        {80, "OFF", 2500, "OFF", "no crossover"},
    };
    for (const Case& c : cases) {
        ChannelState channel;
        channel.hpfFreqHz = c.hpfHz;
        channel.hpfSlope = Slope(c.hpf);
        channel.lpfFreqHz = c.lpfHz;
        channel.lpfSlope = Slope(c.lpf);
        EXPECT_EQ(cutSummary(channel, "no crossover"), QString::fromUtf8(c.summary)) << c.summary;
    }
}

TEST_F(OverviewTab, RowsShowEachChannelAndTheirFramesFollowMuteAndUnverifiedWrites) {
    connect([](SimulatedProcessorState& s) {
        s.channels[0].gainTenths = 0;
        s.channels[0].hpfHz = 80;
        s.channels[0].hpfSlope = "24DBLKR";
        s.channels[0].lpfHz = 2500;
        s.channels[0].lpfSlope = "24DBLKR";
        s.channels[1].gainTenths = -65;
        s.channels[1].inverted = true;
        s.channels[1].delaySamples = 60;
        s.channels[2].muted = true;
    });
    auto* tab = host<OverviewSubScreen>();
    // The metric names repeat in each row, so the row is found first and the metric is searched
    // for only inside it.
    auto metric = [&](int row, const char* key) {
        return find<OverviewMetric>(find(tab, QStringLiteral("overview_row_%1").arg(row)), key);
    };
    EXPECT_EQ(metric(0, "overview_gain")->text(), "+0.0 dB");
    EXPECT_EQ(metric(0, "overview_cuts")->text(), QString::fromUtf8("80 · 2.5k Hz"));
    EXPECT_EQ(metric(0, "overview_delay")->text(), "0.00 ms");
    EXPECT_FALSE(metric(0, "overview_polarity")->isVisibleTo(tab));
    EXPECT_EQ(metric(1, "overview_gain")->text(), "-6.5 dB");
    // 48 samples make a millisecond, so the 60 samples set above read as 60 / 48 = 1.25 ms.
    EXPECT_EQ(metric(1, "overview_delay")->text(), "1.25 ms");
    EXPECT_TRUE(metric(1, "overview_polarity")->isVisibleTo(tab));
    const QuorvalenTheme& colors = QuorvalenTheme::of(tab);
    EXPECT_EQ(metric(1, "overview_polarity")->color(), colors.warning);
    EXPECT_EQ(metric(1, "overview_cuts")->text(), "no crossover");

    // Gain writes to channels 2 and 3 do not land: both become unverified.
    processor.setLandingRule([](const QString& command) {
        return !command.startsWith("[100][2][") && !command.startsWith("[100][3][");
    });
    // Pushed on top of the overview, which stays alive underneath. The same tab pointer is used
    // again after pop(), so its frames must have followed changes made while it was covered.
    auto* gains = new GainSubScreen(controller, clock);
    app.navigator().pushPage(gains, "gains");
    clock.runDue();
    click(nudge(find<GainRow>(gains, "gain_row_3")->slider(), -1));
    // Channel index 2 is muted, and a muted row's slider is disabled, so this write is sent
    // through the controller and not by a click.
    auto second = slotOf(controller->setGain(2, -3));
    settle();
    // Both writes must be known to have failed before the frames are compared; otherwise a plain
    // mute frame on row 2 would prove nothing about which state wins.
    ASSERT_TRUE(controller->unverifiedChannels().contains(3));
    ASSERT_TRUE(controller->unverifiedChannels().contains(2));
    app.navigator().pop();
    settle(Millis(500));
    struct Frame {
        int row;
        QColor color;
    };
    const Frame frames[] = {{0, colors.border},
                            {2, withAlphaF(colors.danger, 0.4)},  // muted and unverified: mute wins
                            {3, withAlphaF(colors.warning, 0.5)}};
    for (const Frame& f : frames)
        EXPECT_EQ(find<OverviewRow>(tab, QStringLiteral("overview_row_%1").arg(f.row))->frameColor(), f.color) << f.row;
    saveScreenshot(&app.window(), "overview_muted_and_unverified");

    // This screen is built after the failed writes, so the mark must come from the controller's
    // current state and not from a change the badge saw happen.
    auto* crossover = host<CrossoverSubScreen>();
    EXPECT_TRUE(find<ChannelBadge>(crossover, "channel_badge_3")->unverifiedShown());
    EXPECT_FALSE(find<ChannelBadge>(crossover, "channel_badge_0")->unverifiedShown());
}

// Checks the button and the row frame before settle(), while the processor still holds the channel
// as muted, and the command and stored state after it.
TEST_F(OverviewTab, TheMuteButtonWritesTheOppositeAndShowsItAtOnce) {
    connect([](SimulatedProcessorState& s) { s.channels[2].muted = true; });
    auto* tab = host<OverviewSubScreen>();
    auto* row = find(tab, "overview_row_2");
    auto* mute = find(row, "overview_mute");
    EXPECT_EQ(mute->toolTip(), "Mute");
    const int before = mark();
    click(mute);
    EXPECT_FALSE(mute->property("muted").toBool());
    // find() is used here without a type, so the row is cast to reach frameColor(). The cast
    // relies on the object name belonging to an OverviewRow.
    EXPECT_EQ(static_cast<OverviewRow*>(row)->frameColor(), QuorvalenTheme::of(tab).border);
    settle();
    EXPECT_EQ(commandsSince(before).first(), "[999][2][0]");
    EXPECT_FALSE(processor.state().channels[2].muted);
}

TEST_F(DelayTab, DelaysReadAsTimeAndDistance) {
    connect([](SimulatedProcessorState& s) {
        s.channels[0].delaySamples = 0;
        s.channels[1].delaySamples = 60;
        s.channels[2].delaySamples = 835;
    });
    auto* tab = host<DelaySubScreen>();
    struct Case {
        int channel;
        const char* time;
        const char* distance;
        bool minus, plus;
    };
    // 835 samples are 835 / 48, about 17.40 ms, and the distances correspond to about 345 mm per
    // millisecond. The first and last cases are the two ends of the range: at 0 the minus button
    // is inactive, and at 835, the maximum named in the note, the plus button is.
    const Case cases[] = {{0, "0.00 ms", "0 mm · 0.00 m", false, true},
                          {1, "1.25 ms", "431 mm · 0.43 m", true, true},
                          {2, "17.40 ms", "6002 mm · 6.00 m", true, false}};
    for (const Case& c : cases) {
        QWidget* card = find(tab, QStringLiteral("delay_card_%1").arg(c.channel));
        auto* slider = find<ParamSlider>(card, "param_slider");
        EXPECT_EQ(slider->valueText(), c.time);
        EXPECT_EQ(find<QLabel>(card, "delay_distance")->text(), QString::fromUtf8(c.distance));
        EXPECT_EQ(slider->minusButton()->isActive(), c.minus) << c.time;
        EXPECT_EQ(slider->plusButton()->isActive(), c.plus) << c.time;
    }
    EXPECT_EQ(find<QLabel>(tab, "dc_delay_note")->text(), "Maximum delay on this model: 17.4 ms (6.00 m).");
    saveScreenshot(&app.window(), "delay");
    // One "−" step writes one sample less.
    const int before = mark();
    click(nudge(find<ParamSlider>(find(tab, "delay_card_1"), "param_slider"), -1));
    settle();
    EXPECT_EQ(commandsSince(before).first(), "[7][1][59]");
}

// The text flips at once while the icon makes a half turn, so the angle of the tapped card is read
// only after settle(). The last field of the command is the new state: 1 for inverted, 0 for
// normal.
TEST_F(PhaseTab, ATapShowsTheOtherPolarityAtOnceAndWritesIt) {
    connect([](SimulatedProcessorState& s) { s.channels[1].inverted = true; });
    auto* tab = host<PhaseSubScreen>();
    auto* normal = find<PolarityCard>(tab, "polarity_card_0");
    auto* inverted = find<PolarityCard>(tab, "polarity_card_1");
    EXPECT_EQ(normal->polarityText(), QString::fromUtf8("0°"));
    EXPECT_EQ(inverted->polarityText(), QString::fromUtf8("180°"));
    EXPECT_DOUBLE_EQ(inverted->iconAngle(), std::numbers::pi);
    // The width is compared with itself, so this line fixes only the height at 120. The next line
    // limits the width.
    EXPECT_EQ(normal->size(), QSize(normal->width(), 120));
    EXPECT_LE(normal->width(), 200);
    const int before = mark();
    click(normal);
    EXPECT_EQ(normal->polarityText(), QString::fromUtf8("180°")) << "before the processor answers";
    settle();
    EXPECT_EQ(commandsSince(before).first(), "[6][0][1]");
    EXPECT_TRUE(processor.state().channels[0].inverted);
    EXPECT_DOUBLE_EQ(normal->iconAngle(), std::numbers::pi) << "the half turn has ended";
    const int back = mark();
    click(inverted);
    settle();
    EXPECT_EQ(commandsSince(back).first(), "[6][1][0]");
    saveScreenshot(&app.window(), "phase");
    struct Columns {
        int width, columns;
    };
    // The values fit one column for each started 210 pixels: 210 gives 1, 211 already gives 2, and
    // 688 / 210 is about 3.3, which gives 4. Cards therefore shrink below their greatest width and
    // do not leave a gap.
    const Columns widths[] = {{150, 1}, {210, 1}, {211, 2}, {688, 4}, {1000, 5}};
    for (const Columns& c : widths) EXPECT_EQ(PhaseSubScreen::columnsFor(c.width), c.columns) << c.width;
    // The grid has 32 pixels less than the viewport, so the same width must be passed here to get
    // the same count.
    EXPECT_EQ(tab->columns(), PhaseSubScreen::columnsFor(tab->viewport()->width() - 32));
}

}  // namespace
}  // namespace quorvalen::testing

/*
 * Drives the crossover screen against a simulated processor and a clock that the tests move by
 * hand. A test usually seeds the processor state through connect(), builds the screen with host(),
 * clicks its widgets and lets settle() run before it reads the stored state. A mark() taken before
 * a click limits commandsSince() to what that click caused, so the first command can be compared
 * as text. The curve geometry is checked apart from this, by calling the painter directly with
 * channel states built in the test.
 */
#include <QMenu>
#include <QPainter>

#include "screens/device_control/widgets/channel_badge.h"
#include "screens/device_control/widgets/crossover_sub_screen.h"
#include "screens/device_control/widgets/curve_card.h"
#include "tab_fixture.h"
#include "providers/app_scope.h"
#include "providers/app_theme_provider.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"

namespace quorvalen::testing {
namespace {

using CrossoverTab = TabFixture;

void cutsOn(SimulatedProcessorState& s) {
    s.channels[0].hpfHz = 1000;
    s.channels[0].hpfSlope = "24DBLKR";
    s.channels[0].lpfHz = 999;
    s.channels[0].lpfSlope = "12DBBTW";
}

// The step depends on the direction at a decade boundary. Going up from 1000 Hz the step is 100 Hz
// and gives 1100; going down it belongs to the decade below, so it is 10 Hz and gives 990.
TEST_F(CrossoverTab, NudgesStepATenthOfTheDecadeAndTheTextSwitchesToKilohertzAt1000) {
    connect(cutsOn);
    auto* tab = host<CrossoverSubScreen>();
    ParamSlider* high = tab->highPassCard()->slider();
    ParamSlider* low = tab->lowPassCard()->slider();
    EXPECT_EQ(high->valueText(), "1.00 kHz");
    EXPECT_EQ(low->valueText(), "999 Hz");
    struct Case {
        int direction;
        const char* command;
        int storedHz;
    };
    // Each case starts from 1000 Hz again.
    const Case cases[] = {{+1, "[2][0][0][1100]", 1100}, {-1, "[2][0][0][990]", 990}};
    for (const Case& c : cases) {
        // Taken before the nudge, so that first() is the nudge's own command and not the keypad
        // write that ended the previous case.
        const int before = mark();
        click(nudge(high, c.direction));
        settle();
        EXPECT_EQ(commandsSince(before).first(), c.command);
        EXPECT_EQ(processor.state().channels[0].hpfHz, c.storedHz);
        click(valueChip(high));
        clock.advance(Millis(50));
        ValueDialog* dialog = shownKeypad();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(find<QLabel>(dialog, "value_keypad_range")->text(), QString::fromUtf8("20 – 20000 Hz"));
        type(dialog, "1000");
        click(find(dialog, "value_keypad_ok"));
        settle();
        // An ASSERT, because the next case's expected value holds only if the frequency really is
        // back at 1000 Hz.
        ASSERT_EQ(processor.state().channels[0].hpfHz, 1000);
    }
}

TEST_F(CrossoverTab, AnOffSlopeDimsItsSliderUntilASlopeIsChosenFromTheMenu) {
    connect([](SimulatedProcessorState& s) { s.channels[0].lpfHz = 0; });
    auto* tab = host<CrossoverSubScreen>();
    FilterCard* low = tab->lowPassCard();
    EXPECT_DOUBLE_EQ(low->sliderOpacity(), 0.4);
    EXPECT_FALSE(low->slider()->slider()->isEnabled());
    EXPECT_FALSE(low->slider()->plusButton()->isActive());
    EXPECT_EQ(low->slider()->valueText(), "0 Hz") << "the stored value, with the thumb at the end";
    // The slider works on the base-10 logarithm of the frequency. Zero has no logarithm, so the
    // thumb rests at the 20 Hz end, about 1.301, while the text keeps the stored 0.
    EXPECT_EQ(low->slider()->slider()->value(), std::log10(20.0));
    click(low->slopeChips());
    QMenu* menu = low->slopeChips()->menu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> entries = menu->actions();
    // "Off" plus 14 slopes. The size is asserted first because the checks below index up to entry
    // 14.
    ASSERT_EQ(entries.size(), 15);
    EXPECT_EQ(entries[0]->text(), "Off");
    EXPECT_EQ(entries[1]->text(), "Butterworth 6 dB/oct");
    EXPECT_EQ(entries[14]->text(), "Elliptic 48 dB/oct");
    QPixmap picture = app.window().grab();
    {
        // The menu is a window of its own, so a grab of the main window does not contain it. It is
        // painted in at its screen position mapped to window coordinates, and the inner block ends
        // the painter before the pixmap is saved.
        QPainter painter(&picture);
        painter.drawPixmap(app.window().mapFromGlobal(menu->pos()), menu->grab());
    }
    saveScreenshot(picture, "crossover_slope_menu_open");
    const int before = mark();
    // The action is triggered directly, without a click on the menu, so the menu does not close by
    // itself and is closed on the next line.
    menu->findChild<QAction*>("slope_24DBLKR")->trigger();
    menu->close();
    settle();
    EXPECT_EQ(commandsSince(before).first(), "[2][0][3][24DBLKR]");
    EXPECT_DOUBLE_EQ(low->sliderOpacity(), 1.0);
    EXPECT_TRUE(low->slider()->slider()->isEnabled());
    // The slope already shown is written again.
    const int again = mark();
    click(low->slopeChips());
    low->slopeChips()->menu()->findChild<QAction*>("slope_24DBLKR")->trigger();
    settle();
    EXPECT_EQ(commandsSince(again).first(), "[2][0][3][24DBLKR]");
}

// Compares sampled curve points with expected levels, then checks how the progress argument cuts
// the curve short. It needs neither a connection nor a hosted screen.
TEST_F(CrossoverTab, TheCurveOfEachCase) {
    struct Case {
        const char* name;
        ChannelState channel;
        double atHz;
        double db;
    };
    ChannelState flat;
    ChannelState highPass;
    highPass.hpfFreqHz = 100;
    highPass.hpfSlope = Slope("24DBLKR");
    // 50 Hz is one octave below the 100 Hz cut, so a 24 dB slope gives about -24 dB. 41 Hz is
    // about 1.29 octaves below, which would give about -31 dB, but the drawn curve is expected to
    // stop at -30.
    const Case cases[] = {{"flat", flat, 1000, 0}, {"high-pass", highPass, 50, -24}, {"floor", highPass, 41, -30}};
    const QSizeF size(600, 120);
    for (const Case& c : cases) {
        const auto points = CurvePainter(c.channel, 1, Qt::gray, Qt::yellow).points(size);
        ASSERT_EQ(points.size(), 201u) << c.name;
        const double x = CurvePainter::xFor(c.atHz, size.width());
        // The samples need not fall exactly on the wanted frequency, so the point closest in x is
        // compared, with a tolerance of 2.5 pixels in y.
        const auto nearest = std::min_element(points.begin(), points.end(), [x](QPointF a, QPointF b) {
            return std::abs(a.x() - x) < std::abs(b.x() - x);
        });
        EXPECT_NEAR(nearest->y(), CurvePainter::yFor(c.db, size.height()), 2.5) << c.name;
    }
    EXPECT_DOUBLE_EQ(CurvePainter::yFor(0, 120), 20.0) << "0 dB lies a sixth of the height from the top";
    // At progress 0 the curve still has its starting point, so the result is not empty.
    EXPECT_EQ(CurvePainter(flat, 0, Qt::gray, Qt::yellow).points(size).size(), 1u);
    const auto half = CurvePainter(flat, 0.5, Qt::gray, Qt::yellow).points(size);
    // The last index is turned back into a frequency on the logarithmic axis from 20 Hz to 20 kHz.
    // Half way is 20 * 1000^0.5, about 632 Hz, which is index 100 of 200. One index more or less
    // moves the result by over 20 Hz, so the tolerance of 10 catches a curve that is one point
    // off.
    EXPECT_NEAR(20 * std::pow(1000.0, double(half.size() - 1) / 200), 632, 10);
}

// The reveal runs from 0 to 1 within 400 ms of the screen being built. Choosing another channel
// must swap the curve without starting the reveal again.
TEST_F(CrossoverTab, TheCurveGrowsInOnlyWhenTheCardFirstAppears) {
    connect(cutsOn);
    auto* tab = host<CrossoverSubScreen>();
    EXPECT_LT(tab->curveCard()->reveal(), 0.1);
    clock.advance(Millis(200));
    EXPECT_GT(tab->curveCard()->reveal(), 0.5);
    clock.advance(Millis(200));
    EXPECT_DOUBLE_EQ(tab->curveCard()->reveal(), 1.0);
    saveScreenshot(&app.window(), "crossover");
    // Under the peak the area is tinted with the curve colour, not covered by the plate.
    const QImage card = tab->curveCard()->grab().toImage();
    // The plot lies 10 pixels inside the card on each side, so 20 come off both dimensions and 10
    // are added back to the sample point. At 60 % of the height the point is well below the 0 dB
    // line, which lies at a sixth.
    const QSizeF plot(card.width() - 20, card.height() - 20);
    const QPoint underPeak(10 + int(CurvePainter::xFor(1000, plot.width())) + 8, 10 + int(plot.height() * 0.6));
    EXPECT_NE(card.pixelColor(underPeak).rgb(), QuorvalenTheme::darkColors().plate.rgb());
    click(find(tab, "channel_badge_1"));
    EXPECT_EQ(tab->selectedChannel(), 1);
    EXPECT_EQ(tab->curveCard()->channel().index, 1);
    EXPECT_DOUBLE_EQ(tab->curveCard()->reveal(), 1.0);
    // A new tab starts on the first channel.
    auto* again = host<CrossoverSubScreen>();
    EXPECT_EQ(again->selectedChannel(), 0);
}

TEST_F(CrossoverTab, TheCurveCardStaysDarkInTheLightTheme) {
    connect(cutsOn);
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    clock.advance(Millis(400));
    auto* tab = host<CrossoverSubScreen>();
    clock.advance(Millis(400));
    // Proves that the screen around the card has left the dark theme. Without this, the two
    // comparisons below would also hold if the theme switch had done nothing.
    EXPECT_NE(QuorvalenTheme::of(tab).surface, QuorvalenTheme::darkColors().surface);
    EXPECT_EQ(QuorvalenTheme::of(tab->curveCard()).plate, QuorvalenTheme::darkColors().plate);
    EXPECT_EQ(QuorvalenTheme::of(tab->curveCard()).accent, QuorvalenTheme::darkColors().accent);
    saveScreenshot(&app.window(), "crossover_light_theme");
}

TEST_F(CrossoverTab, TheThirdBadgeAndResetResetOnlyThatChannel) {
    connect(cutsOn);
    auto* tab = host<CrossoverSubScreen>();
    click(find(tab, "channel_badge_2"));
    const int before = mark();
    click(find(tab, "crossover_reset"));
    settle();
    // The mask has ten digits, one for each channel. Only the third is 1, which is channel index
    // 2.
    EXPECT_EQ(commandsSince(before).first(), "[CCHRST][0010000000]");
}

TEST_F(CrossoverTab, BadgesShowSelectionMuteAndUnverifiedMarks) {
    connect([](SimulatedProcessorState& s) {
        s.channels[0].muted = true;
        s.channels[2].muted = true;
    });
    auto* tab = host<CrossoverSubScreen>();
    // A gain write the processor does not take marks channel 3 unverified.
    processor.setLandingRule([](const QString& command) { return !command.startsWith("[100][3]["); });
    // Goes straight to the controller, since this screen has no gain control. isDone() below shows
    // that the call finishes even though the write does not land.
    auto landed = slotOf(controller->setGain(3, -6));
    settle();
    ASSERT_TRUE(landed.isDone());
    click(find(tab, "channel_badge_1"));
    const QuorvalenTheme& colors = QuorvalenTheme::of(tab);
    // Selection sets the fill, frame opacity and frame width: 0.16, 0.7 and 1.4 when selected,
    // otherwise 0.08, 0.3 and 1.0. Mute sets the danger colour and the pulsing dot, and the
    // unverified mark comes on top without changing the colour.
    struct Case {
        int channel;
        QColor color;
        double fill, frame, width;
        bool pulsing, unverified;
    };
    const Case cases[] = {
        {0, colors.danger, 0.08, 0.3, 1.0, true, false},      // muted, not selected
        {1, colors.accent, 0.16, 0.7, 1.4, false, false},     // selected
        {2, colors.danger, 0.08, 0.3, 1.0, true, false},      // muted
        {3, colors.textSecondary, 0.08, 0.3, 1.0, false, true},
    };
    for (const Case& c : cases) {
        auto* badge = find<ChannelBadge>(tab, QStringLiteral("channel_badge_%1").arg(c.channel));
        EXPECT_EQ(badge->text(), QStringLiteral("Ch %1").arg(c.channel + 1));
        EXPECT_EQ(badge->color(), c.color) << c.channel;
        EXPECT_DOUBLE_EQ(badge->fillAlpha(), c.fill) << c.channel;
        EXPECT_DOUBLE_EQ(badge->frameAlpha(), c.frame) << c.channel;
        EXPECT_DOUBLE_EQ(badge->frameWidth(), c.width) << c.channel;
        EXPECT_EQ(badge->dot()->muted(), c.pulsing) << c.channel;
        EXPECT_EQ(badge->unverifiedShown(), c.unverified) << c.channel;
    }
    // The muted dot pulses: its opacity moves between 0.4 and 1.
    StatusDot* dot = find<ChannelBadge>(tab, "channel_badge_0")->dot();
    const double first = dot->opacity();
    clock.advance(Millis(550));
    EXPECT_NE(dot->opacity(), first);
    EXPECT_GE(dot->opacity(), 0.4);
    // With both states on one badge, mute decides the colour and selection still decides the frame
    // width.
    click(find(tab, "channel_badge_0"));
    auto* selectedMuted = find<ChannelBadge>(tab, "channel_badge_0");
    EXPECT_EQ(selectedMuted->color(), colors.danger);
    EXPECT_DOUBLE_EQ(selectedMuted->frameWidth(), 1.4);
}

}  // namespace
}  // namespace quorvalen::testing

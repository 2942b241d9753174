// The desk's mixer controls driven by presses and drags over the real mixer controller on the engine
// double: what a control sends is read from the double, what it shows comes only with the next reading.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "desk_window.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/state/mixer_controller.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_center_mixer.h"
#include "screens/kivo_dj/widgets/kivo_cut_button.h"
#include "screens/kivo_dj/widgets/kivo_eq_chart.h"
#include "screens/kivo_dj/widgets/kivo_eq_module.h"
#include "screens/kivo_dj/widgets/kivo_eq_tab.h"
#include "screens/kivo_dj/widgets/kivo_filter_gain_views.h"
#include "screens/kivo_dj/widgets/kivo_fader.h"
#include "screens/kivo_dj/widgets/kivo_level_meter.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"
#include "screens/kivo_dj/widgets/kivo_step_button.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

using testing::deskWindow;
using testing::saveScreenshot;
using testing::VirtualScheduler;

// The engine double, its mixer reading refreshed every 100 ms on virtual time, and the controller.
struct MixerViewsRig {
    // The members are built from top to bottom and destroyed in reverse, so the ticker goes before
    // the holder and engine its callback touches, and the clock outlives the ticker.
    VirtualScheduler clock;
    FakeKivoEngine engine;
    // Seeded from the engine so that a view built before the first tick already has a reading to
    // show.
    ListenableValue<MixerReading> holder{engine.readSnapshot().mixer};
    MixerController mixer{engine, holder};
    // This callback is what carries engine state to the views. It captures this, so a rig has to
    // stay at the address where it was built.
    TimerHandle ticker = clock.repeating(Millis(100), [this] { holder.setValue(engine.readSnapshot().mixer); });

    // Reads the engine directly and leaves the holder alone, so a test can see what a control sent
    // while the views still have the old reading. The reference points at one member that the next
    // call overwrites; copy a number out to compare before and after.
    const MixerReading& sent() {
        latest = engine.readSnapshot().mixer;
        return latest;
    }
    // Moves the clock by exactly one ticker period, which publishes one new reading through the
    // holder.
    void nextReading() { clock.advance(Millis(100)); }
    MixerReading latest;
};

// Presses at from, visits each point in turn and releases at the last one. The points are
// positions in the widget, not distances from the previous point. With an empty list the release
// falls on the press point, which makes a tap.
void drag(QWidget* widget, QPoint from, const QList<QPoint>& through) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& p : through) QTest::mouseMove(widget, p);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, through.isEmpty() ? from : through.back());
}

// Checks that a tint changes the alpha alone and that text styles are independent values.
TEST(KivoDeskTheme, TintsAndStyles) {
    EXPECT_EQ(KivoPalette::deckTint(QColor(0x12, 0x34, 0x56, 0x80)), QColor(0x12, 0x34, 0x56, 0x40));
    // QColor::rgb() reports the colour as opaque, so this compares red, green and blue and ignores
    // the alpha that the tint changes.
    EXPECT_EQ(KivoPalette::deckTint(KivoPalette::deckA()).rgb(), KivoPalette::deckA().rgb());
    // Both styles are alive at once before either is checked. If the function handed out one
    // shared style, building the grey one would also turn the red one grey.
    const TextStyle red = KivoTextStyles::heavy14(Qt::red);
    const TextStyle grey = KivoTextStyles::heavy14(QColor::fromRgba(0xFF999999));
    EXPECT_EQ(red.color, QColor(Qt::red)) << "two styles of one name keep their own colours";
    EXPECT_EQ(grey.color, QColor::fromRgba(0xFF999999));
    EXPECT_EQ(*red.weight, 800);
    EXPECT_EQ(*KivoTextStyles::semibold11().size, 11);
    EXPECT_EQ(KivoTextStyles::bold17().color, QColor::fromRgba(0xFFDEDEDE));
}

TEST(KivoMixerControls, FadersAndCutButtonsSendThroughTheController) {
    // Declared before the window, so the window and its controls are destroyed first and their
    // callbacks never outlive the controller they call.
    MixerViewsRig rig;
    auto window = deskWindow(400, 200, AppLocale::english());
    auto* gain = new KivoMixerFader(
        MixerScale(12, 12), 0, [&](double v) { rig.mixer.dragGain(DeckId::a, v); },
        [&](int s) { rig.mixer.stepGain(DeckId::a, s); }, "Gain", Qt::Horizontal, window.get());
    gain->setGeometry(0, 0, 220, 48);  // travel 200 px from x = 10
    auto* squeezed = new KivoMixerFader(
        MixerScale(9, 9), 0, [&](double v) { rig.mixer.dragEqBand(DeckId::a, EqBand::bass, v); }, [](int) {}, "Bass",
        Qt::Horizontal, window.get());
    // A width of 20 px less the 10 px kept at each end leaves a travel of zero, where a position
    // cannot be turned into a value by division.
    squeezed->setGeometry(0, 60, 20, 48);
    auto* cut = new KivoCutButton(EqBand::treble, "A", KillState::off,
                                  [&](KillState s) { rig.mixer.setEqKill(DeckId::a, EqBand::treble, s); }, std::nullopt,
                                  std::nullopt, window.get());
    cut->setGeometry(240, 0, 48, 48);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // The click at x = 70 gives (70 - 10) / 200 = 0.3. On a scale from -1 to 1 that is 2 x 0.3 - 1
    // = -0.4, and -0.4 x 12 = -4.8 rounds to step -5.
    QTest::mouseClick(gain, Qt::LeftButton, Qt::NoModifier, QPoint(10 + 60, 24));  // 0.3 of the travel
    EXPECT_DOUBLE_EQ(rig.sent().channelA.gain, -5.0 / 12) << "the value -0.4 goes out as the nearest step";
    EXPECT_EQ(gain->value(), 0) << "nothing shows before the next reading";

    // Kept as a plain number, because the next sent() replaces the reading behind the reference.
    // Index 0 of eq is bass, 1 is mid and 2 is treble.
    const double bassBefore = rig.sent().channelA.eq[0];
    QTest::mouseClick(squeezed, Qt::LeftButton, Qt::NoModifier, QPoint(5, 24));
    EXPECT_EQ(rig.sent().channelA.eq[0], bassBefore) << "a fader with no travel reports nothing";

    // Two clicks with no reading between them. The button still holds off, so both ask for on; a
    // button that flipped its own state would have asked for off the second time.
    QTest::mouseClick(cut, Qt::LeftButton);
    QTest::mouseClick(cut, Qt::LeftButton);
    EXPECT_EQ(rig.sent().channelA.kills[2], KillState::on) << "each tap toggles from the state given";
    EXPECT_EQ(cut->state(), KillState::off);
    rig.nextReading();
    // No listener ties this button to the holder, so the test plays the owner and hands the new
    // state over. Only then does the next click ask for off.
    cut->setState(rig.holder.value().channelA.kills[2]);
    EXPECT_EQ(cut->accessibleName(), "Treble cut of deck A: on");
    QTest::mouseClick(cut, Qt::LeftButton);
    EXPECT_EQ(rig.sent().channelA.kills[2], KillState::off);
}

// Covers the look and the spoken names of the buttons. The cut buttons get empty callbacks because
// nothing here presses them.
TEST(KivoMixerControls, CutAndStepButtonsDrawAndSpeak) {
    auto window = deskWindow(420, 80, AppLocale::portuguese());
    auto* iconOnly = new KivoCutButton(EqBand::bass, "B", KillState::on, [](KillState) {}, std::nullopt, std::nullopt,
                                       window.get());
    iconOnly->setGeometry(8, 8, 48, 48);
    auto* labelled = new KivoCutButton(EqBand::bass, "B", KillState::on, [](KillState) {},
                                       KivoCutButton::shortNameOf(window.get(), EqBand::bass), QString("GRAVE CORTADO"),
                                       window.get());
    labelled->move(64, 8);
    // The labelled button takes its size from its text, so it is sized from the hint; the later
    // check wants at least 24 px beyond the 48 px square.
    labelled->resize(labelled->sizeHint());
    int taps = 0;
    auto* plus = new KivoStepButton(LineIconKind::plus, QString("+"), "Mais", [&] { ++taps; }, QString("3"), window.get());
    plus->move(260, 8);
    plus->resize(plus->sizeHint());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(iconOnly->accessibleName(), QString::fromUtf8("Corte de Grave do deck B: ligado"));
    EXPECT_EQ(KivoCutButton::nameOf(window.get(), EqBand::mid), QString::fromUtf8("Médio"));
    EXPECT_GE(labelled->width(), 48 + 24);

    // The icon-only face on: band colour, and the dark slash across the corner.
    const QImage face = iconOnly->grab().toImage();
    // Probes the left edge at half height, clear of the slash. Image pixels match widget
    // coordinates only at a device pixel ratio of 1, which these fixed positions rely on.
    EXPECT_EQ(face.pixelColor(6, 24).rgb(), KivoPalette::waveLow().rgb());
    // A bound on red rather than an exact colour leaves room for smoothed edges on the slanted
    // line.
    EXPECT_LT(face.pixelColor(36, 12).red(), 40) << "the slash";
    const QImage labelledFace = labelled->grab().toImage();
    // The same upper right area on the labelled button must not have the dark colour. The x is
    // counted from the right edge because the width depends on the text.
    EXPECT_NE(labelledFace.pixelColor(labelled->width() - 8, 8).rgb(), QColor::fromRgba(0xFF0A0A0C).rgb())
        << "a labelled button has no slash";

    QTest::mousePress(plus, Qt::LeftButton);
    // Waits in real time, since the button has no link to a virtual clock here. A repeating button
    // would have had 700 ms to add more taps.
    QTest::qWait(700);
    QTest::mouseRelease(plus, Qt::LeftButton);
    EXPECT_EQ(taps, 1) << "holding does not repeat";
    EXPECT_TRUE(saveScreenshot(window.get(), "kivo_cut_and_step_buttons"));
}

// The five faders append to one list and nothing passes a reported value back to them. A fader's
// own value therefore stays where it was until the test calls setValue.
TEST(KivoLongFaders, DragsPushTheCapAndAssistiveStepsBuildOnWhatWasAsked) {
    auto window = deskWindow(420, 320);
    std::vector<double> reported;
    auto* cross = new KivoFader(0.5, [&](double v) { reported.push_back(v); }, "Crossfader", Qt::Horizontal,
                                QColor::fromRgba(0xFFDEDEDE), 10.0, window.get());
    cross->setGeometry(0, 0, 300, 48);  // travel 252
    auto* plain = new KivoFader(0.5, [&](double v) { reported.push_back(v); }, "Strip", Qt::Horizontal,
                                QColor::fromRgba(0xFFDEDEDE), std::nullopt, window.get());
    plain->setGeometry(0, 60, 300, 48);
    auto* volume = new KivoFader(0.4, [&](double v) { reported.push_back(v); }, "Deck A volume", Qt::Vertical,
                                 KivoPalette::deckA(), std::nullopt, window.get());
    // The travel is the length less 48 px, here 248 - 48 = 200, so 1 px is 0.005 of the range.
    volume->setGeometry(320, 0, 48, 248);  // travel 200
    auto* tiny = new KivoFader(0.5, [&](double v) { reported.push_back(v); }, "Tiny", Qt::Horizontal,
                               QColor::fromRgba(0xFFDEDEDE), std::nullopt, window.get());
    // As long as the 48 px that the travel leaves out, so nothing remains to drag along.
    tiny->setGeometry(0, 120, 48, 48);
    auto* master = new KivoMasterFader(0.7, [&](double v) { reported.push_back(v); }, "Master", window.get());
    master->setGeometry(372, 0, 48, 248);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // 0.03 x 252 = 7.56 px from the middle snaps to it; 0.05 x 252 = 12.6 px does not.
    drag(cross, {150, 24}, {{154, 24}, {158, 24}});
    EXPECT_DOUBLE_EQ(reported.back(), 0.5);
    reported.clear();
    // The button stays down through both moves, so one gesture enters the snap zone and then
    // leaves it. Two separate drags would not show that leaving works.
    QTest::mousePress(cross, Qt::LeftButton, Qt::NoModifier, {150, 24});
    QTest::mouseMove(cross, {154, 24});
    // Rounds 7.56 to 8 px, which is inside the snap distance of 10 px, so the report is exactly
    // the middle.
    QTest::mouseMove(cross, QPoint(150 + int(std::round(0.03 * 252)), 24));
    EXPECT_DOUBLE_EQ(reported.back(), 0.5);
    // Rounds 12.6 to 13 px, beyond the 10 px. The report is 0.5 + 13 / 252, about 0.5516, counted
    // from the press and not from the edge of the snap zone.
    QTest::mouseMove(cross, QPoint(150 + int(std::round(0.05 * 252)), 24));
    EXPECT_NEAR(reported.back(), 0.5 + 13.0 / 252, 1e-9) << "out of the snap, the drag value itself";
    QTest::mouseRelease(cross, Qt::LeftButton, Qt::NoModifier, QPoint(163, 24));
    EXPECT_TRUE(cross->centreMark().has_value());
    EXPECT_FALSE(plain->centreMark().has_value());
    reported.clear();
    // The same 8 px move as on the crossfader, but this fader was built without a snap distance
    // and reports 0.5 + 8 / 252.
    drag(plain, {150, 24}, {{154, 24}, {158, 24}});
    EXPECT_NEAR(reported.back(), 0.5 + 8.0 / 252, 1e-9) << "no snap distance, no snapping";

    reported.clear();
    // The value follows the distance moved since the press: from y = 150 to 140 is 10 px, 10 / 200
    // = 0.05, and 0.4 + 0.05 = 0.45. Upward raises the value although y falls.
    drag(volume, {24, 150}, {{24, 146}, {24, 140}});
    EXPECT_NEAR(reported.back(), 0.45, 1e-9) << "10 px up on a travel of 200";
    reported.clear();
    // The pointer ends 550 px above the press, far outside the widget. That would add 2.75 to 0.4,
    // and the report is held at 1.
    drag(volume, {24, 150}, {{24, 146}, {24, -400}});
    EXPECT_DOUBLE_EQ(reported.back(), 1.0);
    reported.clear();
    // The first move is 6 px sideways on a vertical fader. The gesture is refused from there, so
    // the 2 px of vertical movement that follows does not count either.
    drag(volume, {24, 150}, {{30, 150}, {60, 152}});
    EXPECT_TRUE(reported.empty()) << "a drag across the fader is not taken";
    // The list is deliberately not cleared from here to the tap: it has to stay empty through all
    // three gestures.
    drag(tiny, {24, 24}, {{30, 24}, {40, 24}});
    EXPECT_TRUE(reported.empty()) << "a fader of 48 px has no travel";
    // Pressed near the left end, far from the cap in the middle. A fader that jumps to the pressed
    // point would report a value close to 0.
    QTest::mouseClick(cross, Qt::LeftButton, Qt::NoModifier, {20, 24});
    EXPECT_TRUE(reported.empty()) << "a tap does not move the fader";

    // The two steps come before any setValue, so the fader still holds 0.4. The second one gives
    // 0.50 because it builds on the 0.45 just asked for; counting from the held value would give
    // 0.45 twice.
    volume->assistiveStep(+1);
    volume->assistiveStep(+1);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NEAR(reported[0], 0.45, 1e-9);
    EXPECT_NEAR(reported[1], 0.50, 1e-9);
    // Plays a late reading that confirms just the first step. The next step still starts from the
    // 0.50 last asked for and gives 0.55, so a slow answer does not swallow steps.
    volume->setValue(0.45);
    volume->assistiveStep(+1);
    EXPECT_NEAR(reported.back(), 0.55, 1e-9) << "on from the last value asked";

    // Half of the 48 px sits below the travel: 24 + 0.7 x 200 = 164 px from the bottom.
    EXPECT_DOUBLE_EQ(KivoMasterFader::capCentreFromBottom(248, 0.7), 164);
    // capRect counts y downward from the top, so the distance from the bottom is the height less
    // the centre, 248 - 84.
    EXPECT_DOUBLE_EQ(master->height() - master->capRect().center().y(), 164);
    reported.clear();
    // From y = 100 to 80 is 20 px up, and 20 / 200 = 0.1 is added to 0.7.
    drag(master, {24, 100}, {{24, 96}, {24, 80}});
    EXPECT_NEAR(reported.back(), 0.8, 1e-9);

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(volume);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), "Deck A volume");
    // The fader has to be a single node to a screen reader, with its steps offered as actions and
    // no child parts.
    EXPECT_EQ(node->childCount(), 0);
    ASSERT_NE(node->actionInterface(), nullptr);
    reported.clear();
    // The accessible action shares its memory with assistiveStep: the last value asked was 0.55,
    // so one step down gives 0.50 and not 0.40 from the held 0.45.
    node->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_NEAR(reported.back(), 0.5, 1e-9);
    EXPECT_TRUE(saveScreenshot(window.get(), "kivo_long_faders"));
}

TEST(KivoLevelMeter, ZonesSpansAndTheBarsColour) {
    const LevelMeterPainter meter{0, MeterZone::green, 0.75, 0.9, Qt::Vertical};
    const QSizeF size(14, 200);
    // Level 0 lies at the bottom and y grows downward, so the span from 0 to 0.75 is the lower 150
    // px of 200 and ends at y = 200.
    EXPECT_EQ(meter.span(size, 0, 0.75).height(), 150);
    EXPECT_EQ(meter.span(size, 0, 0.75).bottom(), 200);
    // Compared with a tolerance because 0.9 - 0.75 has no exact binary value; the span is 0.15 x
    // 200 = 30 px.
    EXPECT_DOUBLE_EQ(meter.span(size, 0.75, 0.9).height(), 30);
    EXPECT_DOUBLE_EQ(meter.span(size, 0.9, 1).height(), 20);
    EXPECT_EQ(meter.span(size, 0.9, 1).top(), 0);

    struct Case {
        double level;
        MeterZone zone;
        int probeY;
        QColor expected;
    };
    // The expected dimmed colour is made by the same kind of blend, green at 0.3 over the
    // background, so it carries the painter's own rounding and can be compared exactly.
    const QColor dimmedGreen = [] {
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(QColor::fromRgba(0xFF0A0A0C));
        QPainter p(&pixel);
        QColor c = LevelMeterPainter::colorOf(MeterZone::green);
        c.setAlphaF(0.3);
        p.fillRect(0, 0, 1, 1, c);
        return pixel.pixelColor(0, 0);
    }();
    // At level 0 the row y = 190 is unlit and dimmed. Level 0.8 lights the rows from y = 40 down,
    // and y = 45 lies at 0.775, past the 0.75 limit, yet shows green: the lit bar takes the colour
    // of the zone given, not of the span. Level 1.3 fills the meter to the top like 1.
    const std::vector<Case> cases{
        {0, MeterZone::green, 190, dimmedGreen},
        {0.8, MeterZone::green, 45, LevelMeterPainter::colorOf(MeterZone::green)},
        {1.3, MeterZone::red, 1, LevelMeterPainter::colorOf(MeterZone::red)},
    };
    for (const Case& c : cases) {
        QImage image(14, 200, QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(0xFF0A0A0C));
        QPainter p(&image);
        LevelMeterPainter{c.level, c.zone, 0.75, 0.9, Qt::Vertical}.paint(p, size);
        // Ends the painting before the image is read.
        p.end();
        EXPECT_EQ(image.pixelColor(7, c.probeY).rgb(), c.expected.rgb()) << c.level;
    }

    auto window = deskWindow(40, 220, AppLocale::english());
    KivoLevelMeter& widget = *new KivoLevelMeter("Signal level of deck A", window.get());
    widget.setReading(0.8, MeterZone::yellow, 0.75, 0.9);
    EXPECT_EQ(widget.accessibleName(), "Signal level of deck A: yellow zone");
    // The level is the same as before, so an update that compares levels alone would keep the old
    // name.
    widget.setReading(0.8, MeterZone::red, 0.75, 0.9);
    EXPECT_EQ(widget.accessibleName(), "Signal level of deck A: red zone") << "the zone alone changed";
}

// The view a desk builds from the controller's reading.
KivoMixerView viewOf(const MixerReading& r) {
    // Converts by number, so both enums must list their zones in the same order.
    const auto zoneOf = [](MeterZone z) { return KivoMeterZone(int(z)); };
    KivoMixerView view;
    view.volumeA = r.channelA.volume;
    view.volumeB = r.channelB.volume;
    view.crossfader = r.crossfader;
    view.meterA = {r.channelA.level, zoneOf(r.channelA.zone)};
    view.meterB = {r.channelB.level, zoneOf(r.channelB.zone)};
    // The reading has a single master level and zone, so the left and right meters get the same
    // values.
    view.masterLeft = view.masterRight = {r.masterLevel, zoneOf(r.masterZone)};
    return view;
}

TEST(KivoCenterMixer, TheColumnFollowsItsViewAndSendsEachMoveToItsCallback) {
    MixerViewsRig rig;
    std::vector<double> crossfades;
    int volumeACalls = 0, volumeBCalls = 0;
    auto window = deskWindow(340, 300, AppLocale::english());
    auto* mixer = new KivoCenterMixer(viewOf(rig.holder.value()), 0.75, 0.9,
                                      {.onVolumeA = [&](double v) { ++volumeACalls; rig.mixer.setVolume(DeckId::a, v); },
                                       .onVolumeB = [&](double v) { ++volumeBCalls; rig.mixer.setVolume(DeckId::b, v); },
                                       .onCrossfader = [&](double v) { crossfades.push_back(v); rig.mixer.setCrossfader(v); }},
                                      window.get());
    mixer->setGeometry(0, 0, 340, 300);
    // Closes the loop: a callback sets the controller, the next tick publishes a reading, and this
    // listener turns it into a view. Without it the caps would stay where they were built.
    rig.holder.addListener([&] { mixer->setView(viewOf(rig.holder.value()), 0.75, 0.9); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    auto* volumeA = mixer->findChild<KivoFader*>("kivoDjVolumeA");
    auto* cross = mixer->findChild<KivoFader*>("kivoDjCrossfader");
    ASSERT_TRUE(volumeA && cross);
    EXPECT_EQ(cross->height(), 48);
    const double before = volumeA->value();
    // Taking the cap's present place keeps the press on the cap whatever volume the engine starts
    // with.
    const QRect cap = volumeA->capRect().toRect();
    // Ends 30 px lower, enough for the value to fall visibly once the reading arrives.
    drag(volumeA, cap.center(), {cap.center() + QPoint(0, 5), cap.center() + QPoint(0, 30)});
    EXPECT_GT(volumeACalls, 0);
    EXPECT_EQ(volumeBCalls, 0) << "only deck A's callback";
    EXPECT_EQ(volumeA->value(), before) << "the cap waits for the view";
    rig.nextReading();
    EXPECT_LT(volumeA->value(), before) << "and moves with the next reading";

    const QPoint middle(cross->width() / 2, 24);
    drag(cross, middle, {middle + QPoint(5, 0), middle + QPoint(8, 0)});
    EXPECT_DOUBLE_EQ(crossfades.back(), 0.5) << "a drag ending within 10 px of the middle";

    FakeEngineControls(rig.engine).setMeters(0.95, 0.8, 0.3);
    rig.nextReading();
    // The zones are then overwritten by hand, so the yellow and red checks do not hang on how the
    // engine double sorts levels into zones.
    KivoMixerView shown = viewOf(rig.holder.value());
    shown.meterA.zone = KivoMeterZone::yellow;
    shown.masterLeft.zone = shown.masterRight.zone = KivoMeterZone::red;
    mixer->setView(shown, 0.75, 0.9);
    auto* left = mixer->findChild<KivoLevelMeter*>("kivoDjMeterMasterLeft");
    auto* right = mixer->findChild<KivoLevelMeter*>("kivoDjMeterMasterRight");
    ASSERT_TRUE(left && right);
    // Compares the whole painters, so level, zone and limits have to agree.
    EXPECT_EQ(left->painter(), right->painter()) << "both master meters show the master";
    EXPECT_EQ(mixer->findChild<KivoLevelMeter*>("kivoDjMeterA")->accessibleName(), "Signal level of deck A: yellow zone");
    EXPECT_TRUE(saveScreenshot(window.get(), "kivo_center_mixer_yellow_red"));
}

TEST(KivoEqChart, GeometryOfThePlotTheKnobsAndTheCurve) {
    const QRectF plot = ChartPainter::plotOf(QSizeF(416, 266));
    // The margins are 28 px at the sides and 20 px above and below: 416 - 28 = 388 and 266 - 20 =
    // 246.
    EXPECT_EQ(plot, QRectF(QPointF(28, 20), QPointF(388, 246)));
    // The side margins need 56 px and the size has 20, so the width is cut off at 0 and does not
    // become -36.
    EXPECT_EQ(ChartPainter::plotOf(QSizeF(20, 10)).width(), 0) << "never inverted";
    const ChartPainter flat{MixerScale(9, 9), {0, 0, 0}, EqBand::mid};
    const QPainterPath line = flat.curveThrough(plot);
    const double zeroY = plot.center().y();
    // Samples along the whole line, since matching ends alone would miss a bulge between the
    // knobs.
    for (double t : {0.0, 0.2, 0.5, 0.8, 1.0}) EXPECT_NEAR(line.pointAtPercent(t).y(), zeroY, 1e-9) << t;
    EXPECT_DOUBLE_EQ(line.pointAtPercent(0).x(), plot.left());
    EXPECT_DOUBLE_EQ(line.pointAtPercent(1).x(), plot.right());

    const ChartPainter tilted{MixerScale(9, 9), {1, 0, -1}, EqBand::bass};
    EXPECT_DOUBLE_EQ(tilted.knobCenter(plot, EqBand::bass).y(), plot.top());
    EXPECT_DOUBLE_EQ(tilted.knobCenter(plot, EqBand::mid).y(), zeroY);
    EXPECT_DOUBLE_EQ(tilted.knobCenter(plot, EqBand::treble).y(), plot.bottom());
    // The plot is split into three equal columns with a knob in the middle of each, at 0.5, 1.5
    // and 2.5 thirds. For treble that is 28 + 360 x 2.5 / 3 = 328.
    EXPECT_DOUBLE_EQ(tilted.knobCenter(plot, EqBand::treble).x(), plot.left() + plot.width() * 2.5 / 3);
    const QPainterPath curve = tilted.curveThrough(plot);
    EXPECT_DOUBLE_EQ(curve.elementAt(0).y, plot.top()) << "flat left of the bass knob";
    EXPECT_DOUBLE_EQ(curve.elementAt(curve.elementCount() - 1).y, plot.bottom()) << "flat right of the treble knob";

    struct Case {
        double x;
        EqBand band;
    };
    // x = 0 lies left of the plot and x = 400 right of it, and both fall to the nearest end band.
    // x = 28 + 120 = 148 is the border, 60 px from the bass and the mid knob alike, and the tie
    // goes to bass.
    for (const Case& c : {Case{0, EqBand::bass}, Case{plot.left() + plot.width() / 3, EqBand::bass},
                          Case{plot.center().x(), EqBand::mid}, Case{400, EqBand::treble}})
        EXPECT_EQ(ChartPainter::nearestBand(plot, c.x), c.band) << c.x;
    // A plot without width has no columns to choose from, and the answer is mid even for an x
    // outside it.
    EXPECT_EQ(ChartPainter::nearestBand(QRectF(28, 20, 0, 100), 5), EqBand::mid);
}

TEST(KivoEqChart, TouchesSelectOrDragTheSelectedKnob) {
    MixerViewsRig rig;
    auto window = deskWindow(416, 220, AppLocale::english());
    // The test plays the owner: onSelect changes this variable, and the chart learns of it only
    // through setValues. onStep reads it as well, so a step goes to the band selected last.
    EqBand selected = EqBand::bass;
    int selections = 0;
    KivoEqChart* chart = nullptr;
    chart = new KivoEqChart(
        MixerScale(9, 9), {0, 0, 0}, selected,
        {.onSelect = [&](EqBand band) { ++selections; selected = band; },
         .onDrag = [&](EqBand band, double v) { rig.mixer.dragEqBand(DeckId::a, band, v); },
         .onStep = [&](int s) { rig.mixer.stepEqBand(DeckId::a, selected, s); }},
        "Equalizer of deck A", {"Bass", "Mid", "Treble"}, window.get());
    chart->setGeometry(0, 0, 416, 220);  // a plot 180 px high
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRectF plot = ChartPainter::plotOf(QSizeF(chart->size()));
    ASSERT_EQ(plot.height(), 180);
    const QPointF knob = chart->painter().knobCenter(plot, EqBand::bass);

    // 40 px from the selected knob, over the treble column: a selection and no move.
    const QPoint trebleColumn(int(plot.left() + plot.width() * 2.5 / 3), int(knob.y() + 40));
    // If the press had grabbed a knob, 30 px up would have sent 3/9; treble staying at 0 shows the
    // touch was spent on the selection.
    drag(chart, trebleColumn, {trebleColumn - QPoint(0, 30)});
    EXPECT_EQ(selected, EqBand::treble);
    EXPECT_EQ(rig.sent().channelA.eq[2], 0.0);
    // Hands the new selection back to the chart, so that the treble knob is the one a drag can
    // take hold of next.
    chart->setValues({0, 0, 0}, selected);

    // On the knob, 30 px up: a third of the half travel, sent as 3/9.
    const QPoint onKnob = chart->painter().knobCenter(plot, EqBand::treble).toPoint() + QPoint(5, 0);
    // The press is 5 px off the knob's centre, within its grip. The half travel is 180 / 2 = 90
    // px, so 30 px up is 1/3, or 3 of 9 steps.
    drag(chart, onKnob, {onKnob - QPoint(0, 10), onKnob - QPoint(0, 30)});
    EXPECT_DOUBLE_EQ(rig.sent().channelA.eq[2], 3.0 / 9);
    EXPECT_EQ(chart->painter().values[2], 0) << "the knob waits for the owner's value";

    // A second finger during a knob drag neither selects nor drags.
    QPointingDevice* screen = QTest::createTouchDevice();
    selections = 0;
    // Each statement is one touch event, sent when the temporary sequence object is destroyed at
    // its end. The fingers named in one statement therefore arrive together, and a finger held
    // still is listed as stationary.
    QTest::touchEvent(chart, screen).press(0, onKnob);
    QTest::touchEvent(chart, screen).stationary(0).press(1, QPoint(40, 200));
    QTest::touchEvent(chart, screen).stationary(0).move(1, QPoint(40, 100));
    EXPECT_EQ(selections, 0);
    EXPECT_DOUBLE_EQ(rig.sent().channelA.eq[2], 3.0 / 9);
    // 60 px up from the press is 60 / 90 = 6/9. It is added to the 0 the chart still holds, not to
    // the 3/9 sent by the earlier drag.
    QTest::touchEvent(chart, screen).move(0, onKnob - QPoint(0, 60)).stationary(1);
    EXPECT_DOUBLE_EQ(rig.sent().channelA.eq[2], 3.0 / 9 * 2) << "the first finger still drags";
    QTest::touchEvent(chart, screen).release(0, onKnob - QPoint(0, 60)).release(1, QPoint(40, 100));
    EXPECT_FALSE(chart->isDragging());

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(chart);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->actionInterface(), nullptr);
    EXPECT_TRUE(node->actionInterface()->actionNames().contains("Mid"));
    // The band names serve as accessible actions, which gives a way to select without touching a
    // column. This one goes through onSelect, so the increase below steps mid.
    node->actionInterface()->doAction("Mid");
    EXPECT_EQ(selected, EqBand::mid);
    node->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(rig.sent().channelA.eq[1], 1.0 / 9);
    rig.nextReading();
    const MixerReading& r = rig.holder.value();
    chart->setValues(r.channelA.eq, EqBand::treble);
    EXPECT_TRUE(saveScreenshot(window.get(), "kivo_eq_chart_treble_selected"));
}

// Finds a child by object name. EXPECT_NE is used because the fatal ASSERT macros need a function
// returning void, so a missing child comes back as null and the caller must check before using it.
template <typename T = QWidget>
T* keyed(QWidget* root, const QString& key) {
    T* found = root->findChild<T*>(key);
    EXPECT_NE(found, nullptr) << key.toStdString();
    return found;
}

TEST(KivoEqTab, TheSelectedBandsStepsZeroUndoAndKills) {
    MixerViewsRig rig;
    auto window = deskWindow(420, 440, AppLocale::english());
    auto* tab = new KivoEqTab(rig.mixer, rig.holder, DeckId::a, window.get());
    tab->setGeometry(0, 0, 420, 440);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(tab->selectedBand(), EqBand::bass);
    auto* zero = keyed<KivoStepButton>(tab, "kivoEqTabZero");
    auto* bassCut = keyed<KivoCutButton>(tab, "kivoEqTabCutbass");
    ASSERT_TRUE(zero && bassCut);
    EXPECT_EQ(*zero->glyph(), "0");

    // Two steps and a drag, then undo: back to the value at the tab's opening.
    QTest::mouseClick(keyed(tab, "kivoEqTabPlus"), Qt::LeftButton);
    rig.nextReading();
    QTest::mouseClick(keyed(tab, "kivoEqTabPlus"), Qt::LeftButton);
    rig.nextReading();
    EXPECT_DOUBLE_EQ(rig.holder.value().channelA.eq[0], 2.0 / 9);
    // Goes straight to the controller, as a drag on the chart would: 1/3 is step 3 of 9, which the
    // zero button shows as +3.
    rig.mixer.dragEqBand(DeckId::a, EqBand::bass, 1.0 / 3);
    rig.nextReading();
    EXPECT_EQ(*zero->glyph(), "+3");
    // One undo takes back both steps and the drag together; it does not return to the 2/9 before
    // the drag.
    QTest::mouseClick(keyed(tab, "kivoEqTabUndo"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(rig.sent().channelA.eq[0], 0.0);
    rig.mixer.dragEqBand(DeckId::a, EqBand::bass, -1);
    rig.nextReading();
    // Negative steps are written with the Unicode minus sign, so a comparison with an ASCII hyphen
    // would fail.
    EXPECT_EQ(*zero->glyph(), QString(QChar(0x2212)) + "9");

    // The cut button's texts, and a kill from the cuts page showing in the tab and the module.
    EXPECT_EQ(bassCut->sizeHint().width() > 48, true);
    auto* cuts = new KivoEqCutsPage(rig.mixer, rig.holder, std::nullopt, window.get());
    auto* module = new KivoEqModule(rig.mixer, rig.holder, std::nullopt, window.get());
    // With no deck given the module shows both: two decks by three bands make six faders, and six
    // cut buttons likewise.
    EXPECT_EQ(module->findChildren<KivoMixerFader*>().size(), 6u);
    EXPECT_EQ(module->findChildren<KivoCutButton*>().size(), 6u);
    ASSERT_NE(module->findChild<KivoMixerFader*>(KivoEqModule::faderKey(DeckId::b, EqBand::treble)), nullptr);
    auto* pageTreble = keyed<KivoCutButton>(cuts, "kivoEqCutsPageatreble");
    ASSERT_NE(pageTreble, nullptr);
    pageTreble->click();
    // The three views share a holder and do not tell each other anything, so a press on the page
    // reaches the tab with the next reading.
    EXPECT_EQ(keyed<KivoCutButton>(tab, "kivoEqTabCuttreble")->state(), KillState::off) << "not before the reading";
    rig.nextReading();
    EXPECT_EQ(keyed<KivoCutButton>(tab, "kivoEqTabCuttreble")->state(), KillState::on);
    EXPECT_EQ(module->findChild<KivoCutButton*>(KivoEqModule::cutKey(DeckId::a, EqBand::treble))->state(), KillState::on);
    {
        auto shown = deskWindow(420, 330, AppLocale::english());
        // Reparenting passes ownership to the inner window. The page and the module are destroyed
        // with it at the end of this block, so neither pointer may be used afterwards.
        cuts->setParent(shown.get());
        cuts->setGeometry(0, 0, 420, 56);
        module->setParent(shown.get());
        module->setGeometry(0, 70, 420, 250);
        shown->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
        EXPECT_TRUE(saveScreenshot(shown.get(), "kivo_eq_cuts_page_and_module"));
    }

    // Touching the treble column selects treble: the glyph and the chart's label follow.
    auto* chart = keyed<KivoEqChart>(tab, "kivoEqTabChart");
    const QRectF plot = ChartPainter::plotOf(QSizeF(chart->size()));
    // The treble value is 0, so its knob is at half height; 4 px below the top of the plot is in
    // its column but away from the knob.
    const QPoint treble(int(plot.left() + plot.width() * 2.5 / 3), int(plot.top() + 4));
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, treble);
    EXPECT_EQ(tab->selectedBand(), EqBand::treble);
    EXPECT_EQ(chart->accessibleName(), "Treble of deck A");
    // Bass still stands at -9 steps, so a zero here shows that the glyph has switched to treble.
    EXPECT_EQ(*zero->glyph(), "0");
    EXPECT_TRUE(saveScreenshot(window.get(), "kivo_eq_tab_treble_kill"));

    // Another deck takes its own opening.
    tab->setDeck(DeckId::b);
    // Moves the band off its opening value first, so that undo has a change to take back.
    QTest::mouseClick(keyed(tab, "kivoEqTabMinus"), Qt::LeftButton);
    rig.nextReading();
    QTest::mouseClick(keyed(tab, "kivoEqTabUndo"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(rig.sent().channelB.eq[2], 0.0);
}

TEST(KivoEqTab, CutLabelsInEachLanguage) {
    MixerViewsRig rig;
    struct Case {
        AppLocale locale;
        const char* off;
        const char* on;
    };
    // While the cut is off the label names what a tap will do; while it is on it names the state.
    for (const Case& c : {Case{AppLocale::english(), "CUT LOW", "LOW CUT"},
                          Case{AppLocale::portuguese(), "TIRAR GRAVE", "GRAVE CORTADO"},
                          Case{AppLocale::spanish(), "QUITAR GRAVES", "GRAVES QUITADOS"}}) {
        auto window = deskWindow(420, 440, c.locale);
        auto* tab = new KivoEqTab(rig.mixer, rig.holder, DeckId::a, window.get());
        auto* cut = tab->findChild<KivoCutButton*>("kivoEqTabCutbass");
        ASSERT_NE(cut, nullptr);
        // Measured before setState, because the label changes with the state and the width hint
        // changes with it.
        const int offWidth = cut->sizeHint().width();
        EXPECT_EQ(cut->shownLabel(), QString::fromUtf8(c.off));
        cut->setState(KillState::on);
        EXPECT_EQ(cut->shownLabel(), QString::fromUtf8(c.on));
        const QFontMetricsF metrics(KivoTextStyles::heavy14().font(cut->font()));
        // The hint is a fixed 54 px plus the width of the text in the button's own font, rounded
        // up so that a fraction of a pixel is not lost.
        EXPECT_EQ(offWidth, int(std::ceil(12 + 24 + 6 + metrics.horizontalAdvance(QString::fromUtf8(c.off)) + 12))) << c.off;
    }
}

TEST(KivoFilterAndGain, PassCurveStepsAndFaders) {
    struct Case {
        double filter;
        double x;
        double pass;
    };
    // The cases fit a ramp as wide as the filter's size: min(1, x / filter) when positive, min(1,
    // (1 - x) / -filter) when negative. So 0.5 at x = 0.25 gives 0.5, and -0.5 at x = 0.75 gives
    // 0.25 / 0.5 = 0.5. A filter of 0 passes everything and has to avoid the division.
    for (const Case& c : {Case{0, 0.3, 1}, Case{0.5, 0, 0}, Case{0.5, 0.25, 0.5}, Case{0.5, 0.7, 1},
                          Case{-0.5, 0.4, 1}, Case{-0.5, 0.75, 0.5}, Case{-0.5, 1, 0}, Case{1, 0.5, 0.5},
                          Case{-1, 0.25, 0.75}})
        EXPECT_NEAR(PassCurvePainter{c.filter}.passAt(c.x), c.pass, 1e-12) << c.filter << " at " << c.x;
    const auto flat = PassCurvePainter{0}.pointsOver(QSizeF(200, 100));
    // 49 points make 48 equal steps, which puts index 24 exactly at the middle of the width.
    ASSERT_EQ(flat.size(), 49u);
    for (const QPointF& p : flat) EXPECT_DOUBLE_EQ(p.y(), 12);
    const auto rise = PassCurvePainter{0.5}.pointsOver(QSizeF(200, 100));
    // With 12 px kept free on each side, pass 0 lies at y = 100 - 12 = 88 and pass 1 at y = 12.
    EXPECT_EQ(rise.front(), QPointF(12, 88)) << "from the bottom-left corner";
    EXPECT_EQ(rise[24], QPointF(100, 12)) << "full at the middle";
    // The two 12 px margins use up the 24 px width, so there is nothing to draw and no points come
    // back.
    EXPECT_TRUE(PassCurvePainter{0.5}.pointsOver(QSizeF(24, 100)).empty());

    MixerViewsRig rig;
    auto window = deskWindow(700, 420, AppLocale::english());
    auto* filter = new KivoFilterTab(rig.mixer, rig.holder, DeckId::a, window.get());
    filter->setGeometry(0, 0, 340, 260);
    auto* gain = new KivoGainTab(rig.mixer, rig.holder, DeckId::b, window.get());
    gain->setGeometry(360, 0, 320, 260);
    auto* filterModule = new KivoFilterModule(rig.mixer, rig.holder, {DeckId::a, DeckId::b}, window.get());
    filterModule->setGeometry(0, 280, 330, 96);
    auto* gainModule = new KivoGainModule(rig.mixer, rig.holder, {DeckId::a, DeckId::b}, window.get());
    gainModule->setGeometry(360, 280, 330, 96);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Compared in global coordinates, since positions inside two different parents could not be
    // set against each other.
    const auto leftToRight = [](QWidget* a, QWidget* b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); };
    const auto topToBottom = [](QWidget* a, QWidget* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); };
    EXPECT_TRUE(leftToRight(keyed(filter, "kivoFilterTabMinus"), keyed(filter, "kivoFilterTabZero")));
    EXPECT_TRUE(leftToRight(keyed(filter, "kivoFilterTabZero"), keyed(filter, "kivoFilterTabPlus")));
    EXPECT_TRUE(leftToRight(keyed(filter, "kivoFilterTabPlus"), keyed(filter, "kivoFilterTabUndo")));
    EXPECT_TRUE(topToBottom(keyed(gain, "kivoGainTabPlus"), keyed(gain, "kivoGainTabZero")));
    EXPECT_TRUE(topToBottom(keyed(gain, "kivoGainTabZero"), keyed(gain, "kivoGainTabMinus")));
    EXPECT_TRUE(topToBottom(keyed(gain, "kivoGainTabMinus"), keyed(gain, "kivoGainTabUndo")));

    auto* fader = keyed<KivoMixerFader>(filter, "kivoFilterTabFader");
    // The same 10 px at each end as on the gain fader. Half the travel is then value 0, and three
    // quarters is 2 x 0.75 - 1 = 0.5.
    const int travel = fader->width() - 20;
    QTest::mouseClick(fader, Qt::LeftButton, Qt::NoModifier, QPoint(10 + travel / 2, 24));
    EXPECT_DOUBLE_EQ(rig.sent().channelA.filter, 0.0);
    QTest::mouseClick(fader, Qt::LeftButton, Qt::NoModifier, QPoint(10 + travel * 3 / 4, 24));
    EXPECT_NEAR(rig.sent().channelA.filter, 0.5, 1e-9);
    // Placed just short of the end, so that one step has to stop at 1.0 and not pass it.
    rig.mixer.setFilter(DeckId::a, 0.95);
    rig.nextReading();
    QTest::mouseClick(keyed(filter, "kivoFilterTabPlus"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(rig.sent().channelA.filter, 1.0);
    QTest::mouseClick(keyed(filter, "kivoFilterTabPlus"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(rig.sent().channelA.filter, 1.0) << "the end of the scale, sent again";
    rig.mixer.setFilter(DeckId::a, 0.5);
    // 0.5 is exactly step 6 of 12, so it goes out unrounded and the module's fader can be compared
    // with 0.5 itself.
    rig.mixer.dragGain(DeckId::b, 0.5);
    // The third number is deck B's level, which the gain tab's meter must show as 0.8.
    FakeEngineControls(rig.engine).setMeters(0.5, 0.3, 0.8);
    rig.nextReading();
    EXPECT_EQ(keyed<KivoPassCurve>(filter, "kivoFilterTabCurve")->painter().filter, 0.5);
    EXPECT_EQ(keyed<KivoLevelMeter>(gain, "kivoGainTabMeter")->painter().level, 0.8);
    EXPECT_TRUE(keyed<KivoLevelMeter>(gain, "kivoGainTabMeter")->accessibleName().startsWith("Signal level of deck B"));
    ASSERT_NE(filterModule->findChild<KivoMixerFader*>(KivoFilterModule::faderKey(DeckId::b)), nullptr);
    EXPECT_DOUBLE_EQ(gainModule->findChild<KivoMixerFader*>(KivoGainModule::faderKey(DeckId::b))->value(), 0.5);
    EXPECT_TRUE(saveScreenshot(window.get(), "kivo_filter_gain_tabs_and_modules"));
    // The negative side, where the curve falls toward the right. The picture is of the tab alone,
    // not the window.
    rig.mixer.setFilter(DeckId::a, -0.5);
    rig.nextReading();
    EXPECT_TRUE(saveScreenshot(filter, "kivo_filter_tab_low_pass"));
}

}  // namespace
}  // namespace quorvalen

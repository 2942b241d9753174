/*
 * Drives the bottom row of the Kivo DJ desk as real widgets: how the pads share the width, how a
 * pad colours itself, fades and counts down, and what taps, the list button and the hold-to-talk
 * pad do. Pads are found by object name, and geometry is read only after the window is exposed,
 * since layout may not have run before that. Time comes from a virtual scheduler, so fades and
 * countdowns move only when a test advances it. In the controller test a listener hands each new
 * view to the row, so clicks travel from pad to controller to engine and back as a view.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/modules/kivo_modular_slots.h"
#include "screens/kivo_dj/widgets/kivo_bottom_pad.h"
#include "screens/kivo_dj/widgets/kivo_bottom_row.h"
#include "desk_rig.h"
#include "desk_window.h"
#include "spoken.h"
#include "live_voice_rig.h"
#include "module_rig.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;
using testing::spokenName;
using testing::spokenDisabled;
using testing::LiveVoiceRig;
using testing::VirtualScheduler;

// Without a seconds value the view has no length to count down from, which is the normal case for
// a pad that is not playing.
KivoJingleView jingle(const QString& name, QRgb colour, bool playing = false, std::optional<double> seconds = {}) {
    return {name, LineIconKind::megaphone, QColor::fromRgba(colour), playing, seconds};
}

// The order matters: the position in this list is the index that jingleKey and the tap callback
// use, so siren is 0, horn 1 and call 2.
KivoBottomRowView threePads() {
    return {{jingle("siren", 0xFFF21CC0), jingle("horn", 0xFF1E96F5), jingle("call", 0xFFFFB800)}};
}

// Gives null when the row has no such pad. Tests use that to prove a pad is absent, so check it
// before reading from a pad that may be missing.
KivoBottomPad* padOf(QWidget* row, const QString& key) { return row->findChild<KivoBottomPad*>(key); }

TEST(KivoBottomRowTest, PadsShareTheWidthByForm) {
    // room = W - padding - list - gaps; each item gets room x share / shares.
    struct Case {
        int width;
        KivoStageForm form;
        bool voice;
        bool extra;
        QList<int> shares;  // jingles, voice, extra
        int padding;
        int listWidth;
    };
    // The first two rows differ by one pixel because the shares change between 599 and 600. At 600
    // the room is 600 - 20 - 72 - 5 x 8 = 468 and the shares add up to 6, so a jingle gets 78 and
    // the extra 156. At 599 the room is 467 over 34 shares, so a jingle gets about 82.4, the voice
    // pad 68.7 and the extra 151.1.
    const Case cases[] = {
        {599, KivoStageForm::tabletWide, true, true, {6, 6, 6, 5, 11}, 10, 72},
        {600, KivoStageForm::tabletWide, true, true, {1, 1, 1, 1, 2}, 10, 72},
        {599, KivoStageForm::phone, true, false, {6, 6, 6, 5}, 0, 64},
        {900, KivoStageForm::tabletUpright, false, true, {1, 1, 1, 2}, 10, 72},
    };
    VirtualScheduler clock;
    LiveVoiceRig voice;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto window = deskWindow(c.width, 110);
        KivoBottomRow::Inputs inputs{threePads(), c.form, [](int) {}, {}, nullptr, nullptr, nullptr};
        if (c.extra) inputs.extra = new QLabel("extra");
        if (c.voice) inputs.liveVoice = voice.voice.get();
        auto* row = new KivoBottomRow(inputs, clock, window.get());
        row->setGeometry(0, 0, c.width, 110);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Collected from left to right in the order of the shares, because both lists are read
        // with the same index below.
        QList<QWidget*> items;
        for (int i = 0; i < 3; ++i) items << padOf(row, KivoBottomRow::jingleKey(i));
        if (c.voice) items << padOf(row, "kivoDjLiveVoiceButton");
        if (c.extra) items << inputs.extra;
        EXPECT_EQ(padOf(row, "kivoDjLiveVoiceButton") != nullptr, c.voice);
        int total = 0;
        for (int share : c.shares) total += share;
        // One gap per item, not one fewer, because the last item also has a gap between it and the
        // list button.
        const int room = c.width - 2 * c.padding - c.listWidth - KivoBottomRow::kGap * int(items.size());
        ASSERT_EQ(items.size(), c.shares.size());
        for (int i = 0; i < items.size(); ++i) {
            // Widths are whole pixels while the shares rarely divide evenly, so each may be off by
            // up to one.
            EXPECT_NEAR(items[i]->width(), double(room) * c.shares[i] / total, 1.0) << i;
            EXPECT_EQ(items[i]->height(), 110 - 2 * c.padding);
            if (i > 0) {
                // QRect::right() is x + width - 1, hence the extra 1. An item at 10 with width 78
                // has its right edge at 87, so the next one at 96 is 8 away.
                EXPECT_EQ(items[i]->x() - items[i - 1]->geometry().right() - 1, 8) << "8 apart";
            }
        }
        EXPECT_EQ(items.first()->x(), c.padding);
        QWidget* list = padOf(row, "kivoDjJingleListButton");
        EXPECT_EQ(list->width(), c.listWidth);
        // The list button ends at the right padding: at width 600 with padding 10, its last pixel
        // is 589.
        EXPECT_EQ(list->geometry().right(), c.width - 1 - c.padding);
        EXPECT_EQ(list->x() - items.last()->geometry().right() - 1, 8);
    }
}

TEST(KivoBottomRowTest, AVoicePadWithoutJinglesComesFirstWithoutAGap) {
    VirtualScheduler clock;
    LiveVoiceRig voice;
    auto window = deskWindow(700, 100);
    auto* row = new KivoBottomRow({{}, KivoStageForm::tabletWide, [](int) {}, {}, nullptr, nullptr, voice.voice.get()},
                                  clock, window.get());
    row->setGeometry(0, 0, 700, 100);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(padOf(row, "kivoDjLiveVoiceButton")->x(), 10);
    // A lone voice pad takes all the room: 700 less 20 of padding, 72 for the list button and the
    // single gap of 8 before it leaves 600.
    EXPECT_EQ(padOf(row, "kivoDjLiveVoiceButton")->width(), 700 - 20 - 72 - 8);
}

TEST(KivoBottomPadTest, ForegroundFillChangeAndCountdown) {
    struct Colour {
        QRgb fill;
        QRgb foreground;
    };
    // The text colour follows from the fill. Amber and white get the dark foreground, while
    // magenta, blue and dark grey get the light one.
    for (const Colour& c : {Colour{0xFFFFB800, 0xFF0A0A0C}, Colour{0xFFF21CC0, 0xFFDEDEDE}, Colour{0xFF1E96F5, 0xFFDEDEDE},
                            Colour{0xFF242428, 0xFFDEDEDE}, Colour{0xFFFFFFFF, 0xFF0A0A0C}})
        EXPECT_EQ(KivoBottomPad::foregroundOn(QColor::fromRgba(c.fill)).rgba(), c.foreground) << std::hex << c.fill;

    VirtualScheduler clock;
    KivoBottomPad::Look look{QColor::fromRgba(0xFF242428), LineIconKind::microphone, QString("Talk"), false, {}, {}};
    KivoBottomPad pad(clock, "pad", 32, look, [] {});
    EXPECT_EQ(pad.shownFill(), look.fill);
    look.fill = QColor::fromRgba(0xFFFF4444);
    pad.setLook(look);
    // At 96 ms the fade is about half done, so the red part has left its start of 0x24 but the
    // fill is not yet the target. Another 112 ms makes 208, just past the 200 ms the fade takes.
    clock.advance(Millis(96));
    EXPECT_NE(pad.shownFill(), look.fill) << "the fill changes over 200 ms";
    EXPECT_GT(pad.shownFill().red(), 0x24);
    clock.advance(Millis(112));
    EXPECT_EQ(pad.shownFill(), look.fill);

    // No countdown reads as nullopt, which differs from 0.0, the value of one that has run out.
    EXPECT_EQ(pad.countdownLeft(), std::nullopt);
    look.countdownSeconds = 2.5;
    pad.setLook(look);
    EXPECT_DOUBLE_EQ(*pad.countdownLeft(), 1.0);
    clock.advance(Millis(1248));
    // 1248 of 2500 ms have passed, which leaves 0.5008.
    EXPECT_NEAR(*pad.countdownLeft(), 0.5, 0.01);
    // A restart would read 1.0 here, and rescaling to 9 s would read about 0.86. Staying near 0.5
    // shows that the first length is kept while the countdown runs.
    look.countdownSeconds = 9;
    pad.setLook(look);
    EXPECT_NEAR(*pad.countdownLeft(), 0.5, 0.01) << "a later length neither restarts nor rescales it";
    // This makes 2496 ms, 4 ms short of the end, so a sliver is left. The next 16 ms pass 2500,
    // and the value must stop at 0 instead of going negative.
    clock.advance(Millis(1248));
    EXPECT_GT(*pad.countdownLeft(), 0.0);
    clock.advance(Millis(16));
    EXPECT_DOUBLE_EQ(*pad.countdownLeft(), 0.0) << "2.5 s empties in 2500 ms";
    // Taking the countdown away first lets the following value start a new one; while one is
    // present, a new length is ignored.
    look.countdownSeconds.reset();
    pad.setLook(look);
    look.countdownSeconds = 0;
    pad.setLook(look);
    EXPECT_DOUBLE_EQ(*pad.countdownLeft(), 0.0) << "a 0 s countdown is empty at once";
}

TEST(KivoBottomRowTest, JinglePadsOverTheDeskController) {
    testing::DeskRig rig;
    auto window = deskWindow(900, 110, AppLocale::english());
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    QList<int> taps;
    KivoBottomRow* row = nullptr;
    auto onJingle = [&](int pad) {
        // The tap is noted before the controller is asked, so the list counts clicks whatever the
        // trigger makes of them.
        taps << pad;
        detach([&rig, pad]() -> QCoro::Task<void> { co_await rig.controller->playJingle(pad); }(), "test");
    };
    row = new KivoBottomRow({rig.controller->bottomRow.value(), KivoStageForm::tabletWide, onJingle, {}, nullptr, nullptr,
                             nullptr},
                            rig.jingles.sound.scheduler);
    column->addWidget(row);
    // The row does not watch the controller itself; this listener copies every new view into it.
    const int listener = rig.controller->bottomRow.addListener([&] { row->setView(rig.controller->bottomRow.value()); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(rig.controller->bottomRow.value().jingles.size(), 3);
    KivoBottomPad* call = padOf(row, KivoBottomRow::jingleKey(2));
    EXPECT_EQ(call->foreground().rgba(), 0xFF0A0A0Cu) << "the amber call pad is dark on light";
    EXPECT_EQ(padOf(row, KivoBottomRow::jingleKey(0))->foreground().rgba(), 0xFFDEDEDEu);
    EXPECT_FALSE(spokenDisabled(call));
    EXPECT_FALSE(spokenName(call).isEmpty()) << "the pad speaks the jingle's name";

    QTest::mouseClick(padOf(row, KivoBottomRow::jingleKey(1)), Qt::LeftButton);
    // Three steps bring the change to the row: pump runs until the engine reports the jingle, then
    // the snapshot and the frame carry it into the controller's view.
    rig.jingles.pump([&] { return !rig.engine().readSnapshot().jingles.playing.isEmpty(); });
    rig.jingles.sound.snapshot();
    rig.frame();
    KivoBottomPad* horn = padOf(row, KivoBottomRow::jingleKey(1));
    ASSERT_TRUE(rig.controller->bottomRow.value().jingles[1].playing);
    EXPECT_EQ(horn->look().icon, LineIconKind::stop);
    EXPECT_TRUE(horn->look().highlighted);
    ASSERT_TRUE(horn->countdownLeft().has_value());
    // Little time has passed since the start, so more than half must be left. The siren pad, which
    // is not playing, has no countdown at all.
    EXPECT_GT(*horn->countdownLeft(), 0.5);
    EXPECT_FALSE(padOf(row, KivoBottomRow::jingleKey(0))->countdownLeft().has_value());
    // Longer than the 200 ms fade of a pad, so the picture shows settled colours.
    rig.jingles.sound.scheduler.advance(Millis(400));
    EXPECT_TRUE(testing::saveScreenshot(window.get(), "kivo_bottom_row_playing_pad"));

    QTest::mouseClick(horn, Qt::LeftButton);
    rig.jingles.pump([&] { return rig.engine().readSnapshot().jingles.playing.isEmpty(); });
    rig.jingles.sound.snapshot();
    rig.frame();
    EXPECT_EQ(taps, (QList<int>{1, 1})) << "a playing pad's tap goes to the trigger again";
    EXPECT_TRUE(rig.engine().readSnapshot().jingles.playing.isEmpty()) << "and the trigger stops it";
    // The pointer was taken before this view change and is still read, so setView has to update a
    // pad in place; replacing the widgets would leave it dangling.
    EXPECT_NE(horn->look().icon, LineIconKind::stop);
    EXPECT_FALSE(horn->countdownLeft().has_value());
    // The listener captures the local row pointer, and the window is destroyed before the rig, so
    // it must be removed while the row still exists.
    rig.controller->bottomRow.removeListener(listener);
}

TEST(KivoBottomRowTest, TheListButtonOpensTheLargePanelOnlyWithABuilder) {
    VirtualScheduler clock;
    for (const bool withPanel : {false, true}) {
        SCOPED_TRACE(withPanel);
        auto window = deskWindow(800, 120, AppLocale::spanish());
        KivoPanelController panels;
        std::optional<QPoint> askedAt;
        // Stays empty in the first round, and an empty builder is what disables the list button.
        KivoBottomRow::PanelBuilder builder;
        if (withPanel)
            builder = [&](QPoint at) {
                askedAt = at;
                return new QLabel("jingles");
            };
        auto* row = new KivoBottomRow({threePads(), KivoStageForm::tabletWide, [](int) {}, builder, nullptr, nullptr, nullptr},
                                      clock);
        auto* host = new KivoPanelHost(panels, KivoStageForm::tabletWide, row, nullptr, {}, {}, 0, window.get());
        host->setGeometry(0, 0, 800, 120);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        KivoBottomPad* list = padOf(row, "kivoDjJingleListButton");
        EXPECT_EQ(spokenName(list), "Lista y volumen de los jingles");
        // Without a builder the button is reported as disabled to assistive technology and a click
        // opens nothing, though its fill is unchanged.
        EXPECT_EQ(spokenDisabled(list), !withPanel);
        EXPECT_EQ(list->shownFill().rgba(), 0xFF1A1A1Eu) << "it looks the same either way";
        QTest::mouseClick(list, Qt::LeftButton);
        EXPECT_EQ(panels.panel() != nullptr, withPanel);
        EXPECT_EQ(panels.large(), withPanel);
        if (withPanel) {
            // The builder is given the top left corner of the button in global coordinates, not
            // the place of the click.
            EXPECT_EQ(*askedAt, list->mapToGlobal(QPoint(0, 0)));
        }
        // The controller is declared after the window and so is destroyed first; disposing it here
        // happens while the host that uses it is still alive.
        panels.dispose();
    }
}

TEST(KivoBottomRowTest, TheVoicePadTalksWhileHeldAndShowsARefusal) {
    LiveVoiceRig voice;
    auto window = deskWindow(700, 110, AppLocale::brazilianPortuguese());
    // The row shares the clock of the voice rig, so advancing that clock also moves the fades of
    // the pad.
    auto* row = new KivoBottomRow({threePads(), KivoStageForm::tabletWide, [](int) {}, {}, nullptr, nullptr, voice.voice.get()},
                                  voice.clock, window.get());
    row->setGeometry(0, 0, 700, 110);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    KivoBottomPad* pad = padOf(row, "kivoDjLiveVoiceButton");
    EXPECT_EQ(pad->look().label, "Falar");
    EXPECT_EQ(spokenName(pad),
              "Segurar para falar ao vivo por cima da música; a música abaixa enquanto você segura");
    EXPECT_FALSE(spokenDisabled(pad));

    QPointingDevice* touch = QTest::createTouchDevice();
    // The press is sent when the temporary touch sequence ends with the statement. The pad's
    // geometry is relative to the row, which sits at 0, 0, so its centre is also right in window
    // coordinates.
    QTest::touchEvent(window.get(), touch).press(0, pad->geometry().center(), window.get());
    testing::settle();
    EXPECT_TRUE(voice.voice->pressed()) << "the press starts as the finger lands";
    EXPECT_EQ(pad->look().label, "Falando");
    EXPECT_EQ(pad->look().fill.rgba(), 0xFFFF4444u);
    EXPECT_TRUE(pad->look().highlighted);
    QTest::touchEvent(window.get(), touch).release(0, pad->geometry().center(), window.get());
    testing::settle();
    EXPECT_FALSE(voice.voice->pressed());
    EXPECT_EQ(pad->look().label, "Falar");

    // Permission is neither held nor given when asked for, so the next press ends in a refusal.
    // The label and icon must keep showing it after the button is released.
    voice.capture.allowed = false;
    voice.capture.granted = false;
    QTest::mousePress(pad, Qt::LeftButton);
    testing::settle();
    QTest::mouseRelease(pad, Qt::LeftButton);
    testing::settle();
    ASSERT_EQ(voice.voice->failure(), LiveVoiceFailure::permissionDenied);
    EXPECT_EQ(pad->look().label, "Sem mic");
    EXPECT_EQ(pad->look().icon, LineIconKind::microphoneOff);
    voice.clock.advance(Millis(250));
    EXPECT_TRUE(testing::saveScreenshot(window.get(), "kivo_bottom_row_refused_voice"));

    voice.capture.allowed = voice.capture.granted = true;
    QTest::mousePress(pad, Qt::LeftButton);
    testing::settle();
    EXPECT_EQ(pad->look().icon, LineIconKind::microphone) << "the next press clears the refusal";
    EXPECT_EQ(pad->look().label, "Falando");
    // Ends the hold, so the voice is not left pressed when the window and the rig are torn down.
    QTest::mouseRelease(pad, Qt::LeftButton);
    testing::settle();
}

TEST(KivoBottomRowTest, ChosenModulesShowThePhonePagesInstead) {
    testing::ModuleRig modules;
    VirtualScheduler clock;
    // The page builder returns a label with a known name, which is how the checks below tell the
    // pages from the pads.
    KivoModularSlots moduleSlots(
        modules.catalog, modules.layout, [](QWidget*, DeckId) { return new QWidget; },
        [](QWidget*) {
            auto* pages = new QLabel("pages");
            pages->setObjectName("pages");
            return pages;
        });
    auto window = deskWindow(600, 100);
    auto* plain = new KivoBottomRow({threePads(), KivoStageForm::phone, [](int) {}, {}, nullptr, &moduleSlots, nullptr}, clock,
                                    window.get());
    EXPECT_EQ(plain->findChild<QLabel*>("pages"), nullptr) << "no chosen module: the pads";
    EXPECT_NE(padOf(plain, KivoBottomRow::jingleKey(0)), nullptr);
    modules.layout.setModules({KivoModule::loop});
    // Same inputs as the first row; only the chosen modules differ. It is a new row, so this
    // covers the choice made when a row is built, not a change under an existing one.
    auto* paged = new KivoBottomRow({threePads(), KivoStageForm::phone, [](int) {}, {}, nullptr, &moduleSlots, nullptr}, clock,
                                    window.get());
    EXPECT_NE(paged->findChild<QLabel*>("pages"), nullptr);
    EXPECT_EQ(padOf(paged, KivoBottomRow::jingleKey(0)), nullptr);
    // The pages take the place of the whole row, so the list button is gone along with the jingle
    // pads.
    EXPECT_EQ(padOf(paged, "kivoDjJingleListButton"), nullptr);
}

}  // namespace
}  // namespace quorvalen

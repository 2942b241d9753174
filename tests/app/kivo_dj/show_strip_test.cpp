/*
 * Tests the strip with two deck blocks and a crossfader: its time text, its sizes and its wiring
 * to the controller. Input goes from a widget through the controller to a fake engine, and the
 * tests read the result from the engine's snapshot. The way back needs a rig.frame() before the
 * deck blocks show a new state, and the fader shows the mixer value put into mixerHolder. The
 * layout tests check exact pixels, so gaps, insets and part widths have to add up to the strip's
 * width.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

#include "screens/kivo_dj/deck/kivo_show_strip.h"
#include "screens/kivo_dj/widgets/kivo_fader.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "desk_rig.h"
#include "desk_window.h"
#include "spoken.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;
using testing::spokenName;
using Block = KivoShowStrip::DeckBlock;

TEST(KivoShowStripTest, RemainingTimes) {
    using std::chrono::microseconds;
    struct Case {
        std::optional<microseconds> remaining;
        QString shown;
    };
    // An unknown time is an em dash, while zero keeps its minus sign, U+2212 rather than a hyphen.
    // Part seconds are cut, so 59.9 s shows 0:59, and minutes don't roll over into hours: 3903 s =
    // 65 * 60 + 3 shows 65:03.
    const Case cases[] = {
        {std::nullopt, QString(QChar(0x2014))},
        {microseconds(245'000'000), QString::fromUtf8("\u22124:05")},
        {microseconds(59'900'000), QString::fromUtf8("\u22120:59")},
        {microseconds(3'903'000'000), QString::fromUtf8("\u221265:03")},
        {microseconds(0), QString::fromUtf8("\u22120:00")},
    };
    for (const Case& c : cases) EXPECT_EQ(kivoRemainingText(c.remaining), c.shown);
}

TEST(KivoShowStripTest, BlockFitByWidth) {
    struct Case {
        int width;
        bool oneLine;
        int letter, cue, play;
    };
    // One line holds the letter, time, cue and play inside insets of 11 with gaps of 10. At 446
    // that is 22 + 44 + 100 + 100 + 150 + 30. At 356 the letter, cue and play shrink to 28, 69 and
    // 107, which again leaves 100 for the time. At 330 the block goes to two lines.
    const Case cases[] = {
        {446, true, 44, 100, 150},
        {400, true, 28, 70, 150},
        {330, false, 28, 69, 0},
        {356, true, 28, 69, 107},
    };
    for (const Case& c : cases) {
        const Block::Fit fit = Block::fitFor(c.width);
        EXPECT_EQ(fit.oneLine, c.oneLine) << c.width;
        EXPECT_EQ(fit.letter, c.letter) << c.width;
        EXPECT_EQ(fit.cue, c.cue) << c.width;
        // The 0 given for the two-line case is only a filler, so play is compared for one-line
        // blocks alone.
        if (c.oneLine) EXPECT_EQ(fit.play, c.play) << c.width;
    }
}

// The rig is declared before the window, so the window and the strip in it are destroyed while the
// controller still exists.
struct StripRig {
    testing::DeskRig rig{false};
    std::unique_ptr<QWidget> window;
    KivoShowStrip* strip = nullptr;

    StripRig(int width, bool upright, AppLocale locale = AppLocale::english()) {
        // The extra 20 matches the column's margins of 10 above and below, so the strip gets
        // exactly its own height and, with no side margins, the full width.
        window = deskWindow(width, KivoShowStrip::heightFor(upright) + 20, locale);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 10, 0, 10);
        strip = new KivoShowStrip(*rig.controller, upright);
        column->addWidget(strip);
        // The controller is attached and one frame run before the window shows, so the strip
        // starts from a real engine reading.
        rig.controller->attach();
        rig.frame();
        window->show();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and can't be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Detaches first, while the window and the strip are still there.
    ~StripRig() { rig.controller->detach(); }
    Block* block(DeckId deck) const { return strip->block(deck); }
};

TEST(KivoShowStripTest, WideAndUprightLayouts) {
    struct Case {
        int width;
        bool upright;
        QRect a, crossfader, b;
    };
    // Gaps are 12 wide. Side by side, 446 + 12 + 340 + 12 + 446 = 1256, and at 700 all three
    // blocks shrink. Upright, the decks share the top row, 394 + 12 + 394 = 800, and the
    // crossfader takes the full width below at 112 + 12 = 124.
    const Case cases[] = {
        {1256, false, {0, 0, 446, 112}, {458, 0, 340, 112}, {810, 0, 446, 112}},
        {700, false, {0, 0, 222, 112}, {234, 0, 232, 112}, {478, 0, 222, 112}},
        {800, true, {0, 0, 394, 112}, {0, 124, 800, 88}, {406, 0, 394, 112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        StripRig s(c.width, c.upright);
        // Upright height is the deck row, the gap and the crossfader: 112 + 12 + 88 = 212.
        EXPECT_EQ(s.strip->height(), c.upright ? 212 : 112);
        EXPECT_EQ(s.block(DeckId::a)->geometry(), c.a);
        EXPECT_EQ(s.strip->crossfaderBlock()->geometry(), c.crossfader);
        EXPECT_EQ(s.block(DeckId::b)->geometry(), c.b);
        EXPECT_EQ(s.strip->findChild<QWidget*>("kivoShowStrip-b"), s.block(DeckId::b));
        ASSERT_NE(s.strip->findChild<KivoFader*>("kivoDjCrossfader"), nullptr);
    }
}

// Deck B mirrors the letter and time to the outer edge, but cue stays left of play on both decks.
TEST(KivoShowStripTest, OneLineAndTwoLineBlocksMirrorDeckB) {
    StripRig wide(1256, false);
    Block* a = wide.block(DeckId::a);
    Block* b = wide.block(DeckId::b);
    EXPECT_EQ(a->letter()->width(), 44);
    // The letter's font is half its width here: 22 for 44, and 14 for 28 in the narrow block.
    EXPECT_EQ(a->letterFont().pixelSize(), 22);
    EXPECT_EQ(a->cue()->width(), 100);
    EXPECT_EQ(a->play()->width(), 150);
    EXPECT_EQ(a->time()->width(), 100);
    EXPECT_EQ(a->letter()->x(), 11);
    EXPECT_LT(a->letter()->x(), a->time()->x());
    EXPECT_LT(a->time()->x(), a->cue()->x());
    EXPECT_LT(a->cue()->x(), a->play()->x());
    EXPECT_LT(b->cue()->x(), b->play()->x());
    EXPECT_LT(b->play()->x(), b->time()->x());
    EXPECT_LT(b->time()->x(), b->letter()->x());
    // QRect::right() is the last pixel inside, x + width - 1, so an inset of 11 puts it at width -
    // 12.
    EXPECT_EQ(b->letter()->geometry().right(), b->width() - 12);
    // The block is 112 high, less 11 above and below.
    EXPECT_EQ(a->cue()->height(), 90) << "every part the full height";

    // Two decks and the gap: (672 - 12) / 2 = 330, too narrow for one line.
    StripRig narrow(672, true);  // blocks of 330
    a = narrow.block(DeckId::a);
    b = narrow.block(DeckId::b);
    ASSERT_EQ(a->width(), 330);
    EXPECT_FALSE(a->fit().oneLine);
    EXPECT_EQ(a->letter()->geometry(), QRect(11, 11, 28, 36));
    EXPECT_EQ(a->letterFont().pixelSize(), 14);
    EXPECT_EQ(b->letter()->geometry(), QRect(330 - 11 - 28, 11, 28, 36)) << "deck B's letter last";
    // The second row starts at 11 + 36 + 4 = 51 and ends at 101, which leaves the inset of 11
    // below.
    EXPECT_EQ(a->cue()->geometry(), QRect(11, 51, 69, 50));
    // Play takes what cue leaves: it starts at 11 + 69 + 10 = 90 and is 330 - 22 - 79 = 229 wide.
    EXPECT_EQ(a->play()->geometry(), QRect(90, 51, 330 - 22 - 79, 50));
}

TEST(KivoShowStripTest, DeckButtonsReachTheControllerAndTheDouble) {
    StripRig s(1256, false);
    Block* a = s.block(DeckId::a);
    EXPECT_FALSE(a->cue()->usable()) << "without a track";
    EXPECT_FALSE(a->play()->usable());
    EXPECT_EQ(a->timeText(), QString(QChar(0x2014)));
    EXPECT_EQ(spokenName(a->time()), QString()) << "nothing spoken for an unknown time";
    EXPECT_TRUE(testing::saveScreenshot(s.window.get(), "kivo_show_strip_wide_empty"));

    // The length is in frames, 48000 to the second, so from position 0 the whole 65:03 remains.
    s.rig.controls().loadTrack(DeckId::a, std::int64_t(48000) * (65 * 60 + 3));
    s.rig.controls().setPosition(DeckId::a, 0);
    s.rig.frame();
    EXPECT_EQ(a->timeText(), QString::fromUtf8("\u221265:03"));
    EXPECT_EQ(spokenName(a->time()), "Deck A time remaining: 65:03");
    EXPECT_TRUE(a->cue()->usable());
    EXPECT_TRUE(a->play()->usable());
    EXPECT_EQ(a->cue()->border().rgba(), 0xFFDEDEDEu) << "lit at the cue point";
    EXPECT_EQ(spokenName(a->cue()), "Deck A cue: at the cue point");

    const int presses = s.rig.controls().cuePresses(DeckId::a);
    // Press and release are sent apart because cue acts on both; a single click couldn't show
    // which half reached the deck.
    QTest::mousePress(a->cue(), Qt::LeftButton);
    s.rig.jingles.pump();
    EXPECT_EQ(s.rig.controls().cuePresses(DeckId::a), presses + 1) << "CUE down reaches the double";
    QTest::mouseRelease(a->cue(), Qt::LeftButton);
    s.rig.jingles.pump();
    EXPECT_EQ(s.rig.controls().cueReleases(DeckId::a), 1) << "and CUE up";

    QTest::mouseClick(a->play(), Qt::LeftButton);
    // Starting goes through the sound gate, so the pump is given a condition on the engine's own
    // state, and the frame after it brings that state to the block.
    s.rig.jingles.pump([&] { return s.rig.engine().readSnapshot().deck(DeckId::a).state == DeckState::playing; });
    s.rig.frame();
    ASSERT_TRUE(a->playing()) << "play goes through the sound gate to the deck";
    EXPECT_EQ(a->play()->fill().rgba(), 0xFF00FF88u);
    EXPECT_EQ(spokenName(a->play()), "Play and pause A: playing");
    // Ten seconds in, the deck is away from its cue point at 0, so the border dims and the spoken
    // name drops its ending.
    s.rig.controls().setPosition(DeckId::a, 48000 * 10);
    s.rig.frame();
    EXPECT_EQ(a->cue()->border().rgba(), 0xFF3D3D3Du) << "off the cue point";
    EXPECT_EQ(spokenName(a->cue()), "Deck A cue");
    EXPECT_TRUE(testing::saveScreenshot(s.window.get(), "kivo_show_strip_wide_playing"));

    QTest::mouseClick(a->play(), Qt::LeftButton);
    s.rig.frame();
    EXPECT_EQ(s.rig.engine().readSnapshot().deck(DeckId::a).state, DeckState::stopped) << "a playing deck pauses";
    EXPECT_FALSE(a->playing());

    auto* fader = s.strip->findChild<KivoFader*>("kivoDjCrossfader");
    const double before = s.rig.controller->mixer.value().crossfader;
    fader->setFocus();
    QTest::keyClick(fader, Qt::Key_Right);
    EXPECT_NEAR(s.rig.engine().readSnapshot().mixer.crossfader, before + 0.05, 1e-9) << "the crossfader reaches the mixer";
    // The engine already has the new value; passing its mixer reading to the holder closes the
    // loop, and the fader must then agree with it.
    s.rig.mixerHolder.setValue(s.rig.engine().readSnapshot().mixer);
    EXPECT_NEAR(fader->value(), before + 0.05, 1e-9) << "and shows the mixer's reading";
}

// The locale goes in through the window, so the Portuguese and Spanish strips can exist side by
// side.
TEST(KivoShowStripTest, UprightInTheOtherLanguages) {
    StripRig pt(800, true, AppLocale::brazilianPortuguese());
    pt.rig.controls().loadTrack(DeckId::b, 48000 * 245);
    pt.rig.controls().setPosition(DeckId::b, 0);
    pt.rig.frame();
    Block* b = pt.block(DeckId::b);
    EXPECT_EQ(spokenName(b->time()), "Tempo restante do deck B: 4:05");
    EXPECT_EQ(spokenName(b->cue()), "Cue do deck B: no ponto");
    EXPECT_EQ(spokenName(b->play()), "Tocar e pausar B: pausado");
    EXPECT_EQ(spokenName(pt.strip->findChild<KivoFader*>("kivoDjCrossfader")), "Crossfader: do deck A ao deck B");
    EXPECT_TRUE(testing::saveScreenshot(pt.window.get(), "kivo_show_strip_upright"));

    StripRig es(800, true, AppLocale::spanish());
    // Checked before a track is loaded: an empty deck speaks as being at the cue point and paused.
    EXPECT_EQ(spokenName(es.block(DeckId::a)->cue()), "Cue del deck A: en el punto");
    EXPECT_EQ(spokenName(es.block(DeckId::a)->play()), "Reproducir y pausar A: en pausa");
    es.rig.controls().loadTrack(DeckId::a, 48000 * 245);
    // 5 s into 245 s leaves 240 s, spoken as 4:00, and the deck is off its cue point.
    es.rig.controls().setPosition(DeckId::a, 48000 * 5);
    es.rig.frame();
    EXPECT_EQ(spokenName(es.block(DeckId::a)->cue()), "Cue del deck A");
    EXPECT_EQ(spokenName(es.block(DeckId::a)->time()), "Tiempo restante del deck A: 4:00");
    EXPECT_EQ(spokenName(es.strip->findChild<KivoFader*>("kivoDjCrossfader")), "Crossfader: del deck A al deck B");
}

}  // namespace
}  // namespace quorvalen

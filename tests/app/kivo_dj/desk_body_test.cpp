/*
 * The tests build a desk body in a real window and check where its regions lie, when its passage
 * exists, how panels and overviews follow the controller, and which clicks get through. BodyRig
 * keeps a desk controller over an engine double, makes the body's inputs and records the body's
 * callbacks. A test shows the body, changes the double through the desk's controls, runs pumpDesk
 * so that the controller reads the change, and then looks at the widgets. The body works on
 * pointers into the rig, so its window has to go before the controller is detached.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "core/async/detach.h"
#include "screens/kivo_dj/deck/kivo_track_overview.h"
#include "screens/kivo_dj/deck/kivo_wave_strip.h"
#include "screens/kivo_dj/kivo_desk_body.h"
#include "screens/kivo_dj/modules/kivo_modular_slots.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/widgets/kivo_bottom_pad.h"
#include "screens/kivo_dj/widgets/kivo_center_mixer.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"
#include "screens/kivo_dj/widgets/kivo_transport.h"
#include "desk_rig.h"
#include "desk_window.h"
#include "module_rig.h"
#include "support/screenshots.h"
#include "wave_fixtures.h"

namespace quorvalen {
namespace {

using testing::deskWindow;

// The slots whose boxes must exist in the body even when no module is chosen; the first test looks
// each of them up by its key.
constexpr KivoModuleSlot kBodySlots[] = {KivoModuleSlot::aboveDeckA, KivoModuleSlot::aboveDeckB,
                                         KivoModuleSlot::aboveMiddle, KivoModuleSlot::besideVinhetas};

// mapTo needs body to be an ancestor of part. QRect counts its right and bottom edges as inside,
// so a part at 0 with width 100 has right() 99; hence the + 1 where the tests compare an edge with
// the start of the next region.
QRect rectIn(const QWidget* part, const QWidget* body) { return {part->mapTo(body, QPoint(0, 0)), part->size()}; }

// Settling comes before the frame in each round, so the frame reads what the settled work left
// behind. Twenty rounds is a fixed count, not a wait for a condition, so the tests check the state
// they need afterwards.
void pumpDesk(testing::DeskRig& rig) {
    for (int i = 0; i < 20; ++i) {
        testing::settle();
        rig.frame();
    }
}

// A desk body in a window over the desk controller, with what it calls recorded.
struct BodyRig {
    testing::DeskRig desk;
    KivoTouchLock lock{[] {}};
    KivoLayoutState ownLayout;
    // One entry per callback, in the order they came: name and deck as in "play-b", or the pad as
    // in "jingle-2".
    QStringList calls;
    int passageBuilds = 0;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it is null before show() and no longer valid once the
    // window is reset.
    KivoDeskBody* body = nullptr;

    // The controller is attached and pumped before any body exists, so show() builds the body from
    // values the controller has already read from frames.
    BodyRig() {
        desk.controls().setOutput(OutputKind::cable, "Line", 2);
        desk.jingles.sound.snapshot();
        desk.controller->attach();
        pumpDesk(desk);
    }
    ~BodyRig() {
        // The body reads the controller, the layout and the scheduler through raw pointers and its
        // callbacks capture this rig, so the window is destroyed while all of these still live.
        window.reset();
        // The overview test has already detached its controller by now, so detach() has to stand
        // being called twice.
        desk.controller->detach();
    }

    KivoDeskBody::Inputs inputs(const QSizeF& screen, const KivoModuleFootprint& footprint = {},
                                const KivoModularSlots* moduleSlots = nullptr, KivoLayoutState* layout = nullptr) {
        KivoDeskBody::Inputs in;
        // The arrangement is chosen from the whole screen, not from the smaller body size that
        // show() gets. The form and the gap are then derived from this choice, so it has to be set
        // first.
        in.choice = chooseKivoArrangement(screen, footprint);
        in.footprint = footprint;
        in.form = in.choice.form();
        in.gap = KivoDeskBodyMetrics::gapFor(in.choice);
        in.controller = desk.controller.get();
        // A test with modules passes its own layout, so that the body and the module slots read
        // the same set of modules.
        in.layout = layout ? layout : &ownLayout;
        in.scheduler = &desk.jingles.sound.scheduler;
        // Every gate made here shares the rig's one lock, so a single lock.lock() closes them
        // together.
        in.gate = [this](QWidget* child) { return new KivoTouchLockGate(lock, child); };
        in.moduleSlots = moduleSlots;
        // Makes a callback for one action. It keeps only the pointer to the name, so pass string
        // literals, which live as long as the program.
        const auto record = [this](const char* name) {
            return [this, name](DeckId d) { calls << QString::fromLatin1(name) + "-" + deckName(d); };
        };
        in.togglePlay = record("play");
        in.openDeckSheet = record("sheet");
        in.openMusic = record("music");
        in.triggerJingle = [this](int pad) { calls << QStringLiteral("jingle-%1").arg(pad); };
        // The label is made without a parent, so the body has to place it in its own tree. The
        // counter tells a rebuilt passage from one that was kept.
        in.passage = [this](QWidget*) {
            ++passageBuilds;
            auto* label = new QLabel(QStringLiteral("passage"));
            label->setObjectName(QStringLiteral("passageStandIn"));
            return label;
        };
        return in;
    }

    // A second call would destroy the earlier window along with its body. The locale is fixed to
    // English because a test compares a pad's label with an English word.
    KivoDeskBody* show(KivoDeskBody::Inputs in, QSize bodySize) {
        window = deskWindow(bodySize.width(), bodySize.height(), AppLocale::english());
        body = new KivoDeskBody(std::move(in), window.get());
        body->setGeometry(0, 0, bodySize.width(), bodySize.height());
        window->show();
        // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions that
        // return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return body;
    }

    QWidget* part(const QString& key) const { return body->findChild<QWidget*>(key); }
};

// The desk below a top bar of 56 (48 on the phone form) inside tablet margins of 12.
QSize bodySizeOn(QSize screen, KivoStageForm form) {
    // A phone screen of 1280 x 720 leaves a body of 1280 x 672, with no side margins.
    if (form == KivoStageForm::phone) return {screen.width(), screen.height() - 48};
    // Both margins come off each direction: 1280 x 800 leaves 1256 x 720, the size that the later
    // tests pass directly.
    return {screen.width() - 24, screen.height() - 24 - 56};
}

// One screen and what the body must make of it. Heights and widths are in pixels, and middleColumn
// is fractional because the phone form takes it as a share of the width.
struct Expected {
    const char* name;
    QSize screen;
    KivoArrangement arrangement;
    KivoDeckPanelForm panels;
    int decksRow;
    int bottomRow;
    double middleColumn;  // 0 upright
    int mixerHeight;      // upright only
};

// The regions of the body without modules for each form: rows from the bottom, the column widths,
// the deck panels' form, the wave strip taking what is left, and no part over another.
TEST(KivoDeskBody, RegionsOfEachFormWithoutModules) {
    // Phone: 1280 less two spacings of 8 is 1264, and 1264 x 206 / 734 gives a middle column of
    // about 354.7. The last two upright screens both expect a mixer of 300, so their extra height
    // has to go to the wave strip: 2400 gives a body of 2320, which leaves 1564 less three gaps.
    const Expected cases[] = {
        {"wide", {1280, 800}, KivoArrangement::wide, KivoDeckPanelForm::big, 360, 96, 340, 0},
        {"phone", {1280, 720}, KivoArrangement::compact, KivoDeckPanelForm::phone, 166, 54, 1264.0 * 206 / 734, 0},
        {"upright", {800, 1000}, KivoArrangement::upright, KivoDeckPanelForm::compact, 360, 96, 0, 248},
        {"upright_very_tall", {800, 2400}, KivoArrangement::upright, KivoDeckPanelForm::compact, 360, 96, 0, 300},
        {"upright_1280", {800, 1280}, KivoArrangement::upright, KivoDeckPanelForm::compact, 360, 96, 0, 300},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        BodyRig rig;
        KivoDeskBody::Inputs in = rig.inputs(QSizeF(c.screen));
        // The numbers of a case hold only for its arrangement, so another choice ends the test
        // here instead of failing on every rectangle.
        ASSERT_EQ(in.choice.arrangement, c.arrangement);
        const QSize size = bodySizeOn(c.screen, in.form);
        // The inputs are moved into show() below, so what the checks need of them is copied out
        // first.
        const double gap = in.gap;
        // The distance between columns, kept apart from the gap, which lies between rows.
        const double spacing = in.form == KivoStageForm::phone ? 8 : 12;
        const bool upright = c.arrangement == KivoArrangement::upright;
        KivoDeskBody* body = rig.show(std::move(in), size);

        QWidget* waves = rig.part("kivoDjWaves");
        QWidget* decks = rig.part("kivoDjDecks");
        QWidget* middle = rig.part("kivoDjMiddle");
        QWidget* bottom = rig.part("kivoDjBottomRow");
        ASSERT_TRUE(waves && decks && middle && bottom);
        for (KivoModuleSlot slot : kBodySlots) {
            QWidget* box = rig.part(KivoDeskBody::slotKey(slot));
            ASSERT_TRUE(box) << kivoModuleSlotName(slot).toStdString();
            // QSize::isEmpty is true as soon as one side is zero, so a box that keeps its width
            // but has no height passes too.
            EXPECT_TRUE(box->size().isEmpty()) << "an empty slot has no size";
        }

        const QRect bottomRect = rectIn(bottom, body);
        const QRect decksRect = rectIn(decks, body);
        const QRect middleRect = rectIn(middle, body);
        // On the wide screen the row starts at 720 - 96 = 624 and runs over the full 1256.
        EXPECT_EQ(bottomRect, QRect(0, size.height() - c.bottomRow, size.width(), c.bottomRow));
        EXPECT_EQ(decksRect.height(), c.decksRow);
        EXPECT_EQ(decksRect.width(), size.width());
        EXPECT_EQ(rectIn(waves, body).top(), 0);
        // The gap is a double and the comparison is exact, so this holds only while the gap is a
        // whole number of pixels.
        EXPECT_EQ(rectIn(waves, body).bottom() + 1 + gap, decksRect.top()) << "the strip takes what is left";
        const QRect panelA = rectIn(body->deckPanel(DeckId::a), body);
        const QRect panelB = rectIn(body->deckPanel(DeckId::b), body);
        EXPECT_EQ(panelA.left(), 0);
        EXPECT_EQ(panelB.right() + 1, size.width());
        EXPECT_EQ(panelA.height(), c.decksRow);
        EXPECT_EQ(body->deckPanel(DeckId::a)->inputs().form, c.panels);
        EXPECT_EQ(body->deckPanel(DeckId::b)->inputs().form, c.panels);
        ASSERT_TRUE(body->mixer()) << "the controller has its meter zones";
        EXPECT_TRUE(middle->isAncestorOf(body->mixer()));
        // Upright, the mixer has a row of its own between the decks and the bottom row; otherwise
        // it is a column between the two panels.
        if (upright) {
            EXPECT_EQ(panelA.width(), (size.width() - 12) / 2);
            EXPECT_EQ(middleRect, QRect(0, decksRect.bottom() + 1 + int(gap), size.width(), c.mixerHeight));
            EXPECT_EQ(middleRect.bottom() + 1 + gap, bottomRect.top());
        } else {
            // The columns may be fractions of a pixel wide while widgets have whole ones, hence
            // the tolerance of 1. Wide panels come to (1256 - 24 - 340) / 2 = 446.
            EXPECT_NEAR(middleRect.width(), c.middleColumn, 1);
            EXPECT_NEAR(panelA.width(), (size.width() - 2 * spacing - c.middleColumn) / 2, 1);
            EXPECT_NEAR(middleRect.left(), panelA.right() + 1 + spacing, 1);
            EXPECT_NEAR(panelB.left(), middleRect.right() + 1 + spacing, 1);
            EXPECT_EQ(decksRect.bottom() + 1 + gap, bottomRect.top());
        }
        EXPECT_FALSE(panelA.intersects(panelB));
        EXPECT_FALSE(panelA.intersects(middleRect));
        EXPECT_FALSE(middleRect.intersects(bottomRect));
        EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_desk_body_%1").arg(c.name)));
    }
}

// With every module chosen on a wide screen, the slots above the decks hold their modules at the
// region's height, the panels are compact in a 238 row, and the effects stand beside the pads.
TEST(KivoDeskBody, WideWithModulesFillsTheSlots) {
    testing::ModuleRig modules;
    BodyRig rig;
    KivoModularSlots desk(modules.catalog, modules.layout, {}, {});
    QSet<KivoModule> all;
    for (KivoModule m : kKivoModules) all.insert(m);
    // The modules are chosen before the footprint is measured and the body built, so both start
    // from the full set.
    modules.layout.setModules(all);
    const KivoModuleFootprint footprint = desk.footprint(all);
    const QSize screen(1920, 1080);
    KivoDeskBody::Inputs in = rig.inputs(QSizeF(screen), footprint, &desk, &modules.layout);
    // The heights and edges below hold only for a wide desk with every module on screen.
    ASSERT_EQ(in.choice.arrangement, KivoArrangement::wide);
    ASSERT_EQ(in.choice.modulesOnScreen, KivoModulesOnScreen::all);
    const QSize size = bodySizeOn(screen, in.form);
    const int gap = int(in.gap);
    KivoDeskBody* body = rig.show(std::move(in), size);

    const QRect decks = rectIn(rig.part("kivoDjDecks"), body);
    const QRect slotA = rectIn(rig.part(KivoDeskBody::slotKey(KivoModuleSlot::aboveDeckA)), body);
    const QRect slotB = rectIn(rig.part(KivoDeskBody::slotKey(KivoModuleSlot::aboveDeckB)), body);
    const QRect panelA = rectIn(body->deckPanel(DeckId::a), body);
    const QRect panelB = rectIn(body->deckPanel(DeckId::b), body);
    EXPECT_EQ(decks.height(), 238);
    EXPECT_EQ(body->deckPanel(DeckId::a)->inputs().form, KivoDeckPanelForm::compact);
    EXPECT_EQ(slotA.height(), int(footprint.aboveDeckA.height()));
    EXPECT_EQ(slotA.left(), panelA.left());
    EXPECT_EQ(slotA.width(), panelA.width());
    EXPECT_EQ(slotB.right(), panelB.right());
    EXPECT_EQ(slotA.top(), rectIn(rig.part("kivoDjWaves"), body).bottom() + 1 + gap);
    // The slot's top is fixed by the strip above it, but below it there may be more room than the
    // gap, so this is a bound and not an equality.
    EXPECT_LE(slotA.bottom() + 1 + gap, decks.top());
    EXPECT_TRUE(rig.part(KivoDeskBody::slotKey(KivoModuleSlot::aboveDeckA))->findChild<QWidget*>())
        << "the slot holds its modules";

    const QRect effects = rectIn(rig.part(KivoDeskBody::slotKey(KivoModuleSlot::besideVinhetas)), body);
    const QRect bottom = rectIn(rig.part("kivoDjBottomRow"), body);
    EXPECT_EQ(effects.left(), 0);
    EXPECT_EQ(effects.width(), int(footprint.besideVinhetas.width()));
    // The effects share the bottom row's line, so the row starts one column spacing of 12 after
    // them and not at 0.
    EXPECT_EQ(bottom.left(), effects.right() + 1 + 12);
    EXPECT_EQ(bottom.right() + 1, size.width());
    EXPECT_EQ(effects.top(), bottom.top());
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_desk_body_wide_modules")));
}

// The passage is built only while both decks hold a track; a deck view change updates its panel in
// place and leaves the other regions as they were.
TEST(KivoDeskBody, PassageFollowsTheTracksAndRegionsUpdateInPlace) {
    BodyRig rig;
    KivoDeskBody* body = rig.show(rig.inputs(QSizeF(1280, 800)), QSize(1256, 720));
    EXPECT_FALSE(body->passage());
    EXPECT_EQ(rig.passageBuilds, 0);

    rig.desk.controls().loadTrack(DeckId::a, 48000 * 200);
    pumpDesk(rig.desk);
    EXPECT_FALSE(body->passage()) << "one deck holds a track";

    // These pointers are compared after the second load: the same address means that the widget
    // was updated and not replaced.
    KivoDeckPanel* panelA = body->deckPanel(DeckId::a);
    KivoCenterMixer* mixer = body->mixer();
    KivoWaveStrip* waves = body->waves();
    rig.desk.controls().loadTrack(DeckId::b, 48000 * 200);
    pumpDesk(rig.desk);
    ASSERT_TRUE(body->passage());
    EXPECT_EQ(rig.passageBuilds, 1);
    EXPECT_TRUE(body->bottomRow()->isAncestorOf(body->passage()));
    EXPECT_TRUE(body->deckPanel(DeckId::b)->inputs().view.hasTrack);
    EXPECT_EQ(body->deckPanel(DeckId::a), panelA);
    EXPECT_EQ(body->mixer(), mixer);
    EXPECT_EQ(body->waves(), waves);

    // Taken only after the passage has arrived, so the test does not ask that the row itself
    // survives that arrival.
    KivoBottomRow* row = body->bottomRow();
    // The controller is a parameter and not a capture: the lambda is a temporary that is gone
    // before the coroutine ends, while parameters are kept in the coroutine's frame.
    detach([](KivoController& c) -> QCoro::Task<void> { co_await c.play(DeckId::b); }(*rig.desk.controller), "test");
    pumpDesk(rig.desk);
    ASSERT_EQ(rig.desk.controller->deckB.value().state, DeckState::playing);
    EXPECT_EQ(body->bottomRow(), row) << "both decks still hold their tracks";
    EXPECT_EQ(rig.passageBuilds, 1);
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_desk_body_wide_both_tracks")));

    // Loading a track of no frames is how the double empties a deck.
    rig.desk.controls().loadTrack(DeckId::a, 0);
    pumpDesk(rig.desk);
    // Processing events does not always run deleteLater, so pending deletions are forced here;
    // otherwise the old label could still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(body->passage()) << "gone once deck A is emptied";
    EXPECT_EQ(rig.part("passageStandIn"), nullptr);
    ASSERT_TRUE(rig.part("kivoDjBottomRow"));
    EXPECT_EQ(rectIn(rig.part("kivoDjBottomRow"), body).height(), 96);
}

// The decks' overviews show the desk's waves as they change, beside the lanes, without new panels.
TEST(KivoDeskBody, TheDeckOverviewsFollowTheDesksWaves) {
    BodyRig rig;
    KivoDeskBody* body = rig.show(rig.inputs(QSizeF(1280, 800)), QSize(1256, 720));
    KivoDeckPanel* panelA = body->deckPanel(DeckId::a);
    // Looked up afresh at each call, so the checks see the overview that is in the body now; the
    // panel's own address is checked separately.
    const auto overviewOf = [&](DeckId deck) {
        return body->findChild<KivoTrackOverview*>(KivoDeckPanel::overviewKey(deck));
    };
    ASSERT_TRUE(overviewOf(DeckId::a) && overviewOf(DeckId::b));
    EXPECT_FALSE(overviewOf(DeckId::a)->painter().hasColumns());
    // The frames would publish the engine double's waves again, which has no analysed tracks.
    rig.desk.controller->detach();
    const KivoWaveView view{{testing::musicWave(120), 6000}, {}};
    // No event loop turn follows before the checks, so the new waves must reach the panel and its
    // overview within setValue itself.
    rig.desk.controller->waves.setValue(view);
    EXPECT_EQ(body->deckPanel(DeckId::a), panelA);
    EXPECT_EQ(panelA->inputs().wave, view.deckA);
    EXPECT_TRUE(overviewOf(DeckId::a)->painter().hasColumns());
    EXPECT_FALSE(overviewOf(DeckId::b)->painter().hasColumns());
    rig.desk.controller->waves.setValue({});
    EXPECT_FALSE(overviewOf(DeckId::a)->painter().hasColumns());
}

// The panels' buttons (tracks loaded) reach the screen's actions for their own deck, the pads the jingle trigger;
// with the lock on nothing gets through.
TEST(KivoDeskBody, ActionsReachTheScreenUnlessLocked) {
    BodyRig rig;
    for (DeckId deck : kBothDecks) rig.desk.controls().loadTrack(deck, 48000 * 200);
    pumpDesk(rig.desk);
    KivoDeskBody* body = rig.show(rig.inputs(QSizeF(1280, 800)), QSize(1256, 720));
    // The ASSERT leaves only this lambda: a missing button fails the test, but the clicks after it
    // still run.
    const auto click = [&](const QString& key) {
        auto* target = body->findChild<KivoPressable*>(key);
        ASSERT_TRUE(target) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    };
    click(KivoTransport::playKey(DeckId::b));
    click(KivoDeckPanel::settingsKey(DeckId::a));
    click(KivoBottomRow::jingleKey(2));
    QTest::mouseClick(body->deckPanel(DeckId::a)->trackControl(), Qt::LeftButton);
    // The order is that of the clicks, and the suffixes show that each action came from the deck
    // whose control was pressed.
    EXPECT_EQ(rig.calls, (QStringList{"play-b", "sheet-a", "jingle-2", "music-a"}));
    // The row, placed in its gate, still speaks the window's language.
    auto* siren = body->findChild<KivoBottomPad*>(KivoBottomRow::jingleKey(0));
    ASSERT_TRUE(siren);
    EXPECT_EQ(siren->look().label, std::optional<QString>("Siren"));

    rig.lock.lock();
    EXPECT_TRUE(KivoTouchLockGate::anyLockedUnder(rig.window.get()));
    rig.calls.clear();
    // click() still has to find its button, so the lock must stop the press and not remove the
    // widget.
    click(KivoTransport::playKey(DeckId::a));
    click(KivoBottomRow::jingleKey(0));
    EXPECT_TRUE(rig.calls.isEmpty()) << rig.calls.join(",").toStdString();
}

}  // namespace
}  // namespace quorvalen

/*
 * Exercises the deck modules through the forms a catalogue entry can build: a widget for a desk
 * slot, a page for the phone strip and a tab for the sheet. A test chooses modules on the rig's
 * layout, builds slots or pages from the same catalogue and layout, then reads back object names,
 * geometry, accessible names and engine state. Widgets must be shown and settled before their
 * geometry means anything. A control writes to the engine double at once, but what widgets display
 * follows a later `rig.sound.snapshot()`, so the order of these calls is part of what is tested.
 * Page turning is driven by clicks, synthetic mouse drags, touch events and direct `turnBy` calls.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "desk_window.h"
#include "l10n/app_localizations.h"
#include "module_rig.h"
#include "screens/kivo_dj/deck/loop_controls.h"
#include "screens/kivo_dj/fx/effects_widgets.h"
#include "screens/kivo_dj/modules/kivo_modular_slots.h"
#include "screens/kivo_dj/modules/kivo_phone_deck_faders.h"
#include "screens/kivo_dj/modules/kivo_phone_pages.h"
#include "screens/kivo_dj/modules/module_panel.h"
#include "screens/kivo_dj/modules/specs/kivo_module_specs.h"
#include "screens/kivo_dj/modules/specs/tempo_key_row.h"
#include "screens/kivo_dj/outputs/cue_controls.h"
#include "screens/kivo_dj/recording/set_record_button.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/widgets/kivo_eq_module.h"
#include "screens/kivo_dj/widgets/kivo_filter_gain_views.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;
using testing::ModuleRig;
using testing::saveScreenshot;
using testing::settle;

// Nine modules can be chosen but the catalogue holds eight: hot cues have no spec, take no slot
// and get no page. Tests that use this set therefore expect eight pages.
const QSet<KivoModule> kEveryModule = {KivoModule::equalizer, KivoModule::gain,        KivoModule::filter,
                                       KivoModule::effects,   KivoModule::hotCues,     KivoModule::loop,
                                       KivoModule::tempoAndKey, KivoModule::headphones, KivoModule::recordSet};

// The result keeps references into the rig, both directly and through the lambda, so the rig has
// to outlive it and whatever widgets it builds. The per-deck builder answers with a blank widget
// for whichever deck it is given.
KivoModularSlots slotsOf(ModuleRig& rig) {
    return KivoModularSlots(rig.catalog, rig.layout, [](QWidget*, DeckId) { return new QWidget; },
                            [&rig](QWidget*) -> QWidget* {
                                // The parent handed in is ignored, so the strip comes back without
                                // an owner and the caller has to take it.
                                return new KivoPhonePages(rig.catalog, rig.layout, testing::jinglePadsStandIn());
                            });
}

// Delivers one event straight to the target with no hit test, so a position may lie outside the
// widget, as it does when a pressed widget keeps receiving the mouse. Qt's rules for the two
// button arguments are kept: a move has no causing button but reports the left one as held, and a
// release names the left button but reports none held.
void sendMouse(QWidget* target, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously and does not take ownership, which is why an event on the
    // stack will do.
    QCoreApplication::sendEvent(target, &event);
}

// A horizontal drag across the widget, from one x to another at its middle height.
void dragAlong(QWidget* target, double fromX, double toX) {
    const double y = target->height() / 2.0;
    sendMouse(target, QEvent::MouseButtonPress, {fromX, y});
    // The distance is split so the target sees movement while the button is down: 300 to 420 gives
    // moves at 330, 360, 390 and 420. The last move already reaches the end, so the release adds
    // no travel.
    for (int step = 1; step <= 4; ++step)
        sendMouse(target, QEvent::MouseMove, {fromX + (toX - fromX) * step / 4, y});
    sendMouse(target, QEvent::MouseButtonRelease, {toX, y});
}

// A strip of phone pages in a shown window of the width, inside 8 px margins.
struct StripWindow {
    // Owns the strip as well: adding it to the window's layout makes it a child, so `pages` is a
    // plain pointer that is valid as long as the window is. Tests unpack the two members with a
    // structured binding.
    std::unique_ptr<QWidget> window;
    KivoPhonePages* pages = nullptr;
};
// The window is 70 px high, so the two 8 px margins leave the strip 70 - 16 = 54 px, the height a
// later test expects. In the same way a width of 760 leaves 744.
StripWindow stripWindow(ModuleRig& rig, int width) {
    StripWindow strip{deskWindow(width, 70, AppLocale::english())};
    auto* column = new QVBoxLayout(strip.window.get());
    column->setContentsMargins(8, 8, 8, 8);
    strip.pages = new KivoPhonePages(rig.catalog, rig.layout, testing::jinglePadsStandIn());
    column->addWidget(strip.pages);
    strip.window->show();
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot
    // stand in a function that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(strip.window.get()));
    return strip;
}

// Walks the specs once and collects modules and titles in catalogue order. That order matters
// beyond this test, since the phone pages follow it too.
TEST(KivoModuleSpecsTest, TheCatalogueFromTheOwners) {
    ModuleRig rig;
    QList<KivoModule> held;
    QStringList en, es, pt;
    for (const KivoModuleSpec& spec : rig.catalog.specs()) {
        held.append(spec.module);
        en.append(spec.title(lookupAppLocalizations(AppLocale::english())));
        es.append(spec.title(lookupAppLocalizations(AppLocale::spanish())));
        pt.append(spec.title(lookupAppLocalizations(AppLocale::brazilianPortuguese())));
        // A sheet tab exists exactly for modules whose scope is one deck; for the others the
        // builder is an empty function, which must not be called.
        EXPECT_EQ(bool(spec.buildSheetTab), spec.placement().scope == KivoModuleScope::perDeck)
            << kivoModuleName(spec.module).toStdString();
    }
    // Compared as a list, so moving a spec within the catalogue fails here even if none is lost.
    EXPECT_EQ(held, (QList<KivoModule>{KivoModule::equalizer, KivoModule::gain, KivoModule::filter, KivoModule::effects,
                                       KivoModule::loop, KivoModule::tempoAndKey, KivoModule::headphones,
                                       KivoModule::recordSet}));
    EXPECT_EQ(en, (QStringList{"Equalizer", "Gain", "Filter", "Effects", "LOOP", "Tempo and key", "Headphones",
                               "Record the set"}));
    EXPECT_EQ(es, (QStringList{"Ecualizador", "Ganancia", "Filtro", "Efectos", "LOOP", "Tempo y tono", "Auriculares",
                               "Grabar el set"}));
    EXPECT_EQ(pt, (QStringList{"Equalizador", "Ganho", "Filtro", "Efeitos", "LOOP", "Andamento e tom", "Fone",
                               "Gravar o set"}));
    // Eight specs less effects and the set recorder, which do not belong to one deck, leave six
    // tabs.
    EXPECT_EQ(rig.catalog.submenuTabs().size(), 6);
    // Four sizes cover five slots, because both decks share one. They are exact, so a change to a
    // module's height or to the gaps between modules can surface here first.
    EXPECT_EQ(rig.catalog.footprint(kEveryModule),
              (KivoModuleFootprint{{372, 214}, {340, 214}, {640, 96}, {112, 48}}));
    // Hot cues alone reserve no room, the same as choosing nothing.
    EXPECT_EQ(rig.catalog.footprint({KivoModule::hotCues}), KivoModuleFootprint{});
    // An empty deck is a valid argument for modules that serve the whole desk, such as effects. A
    // per-deck module refuses it with an exception rather than picking a deck by itself.
    EXPECT_THROW(rig.catalog.spec(KivoModule::loop).buildModule(nullptr, std::nullopt), KivoArgumentError)
        << "the loop module stands above one deck only";
}

// Changes the choice step by step and asks the same slots again. An empty slot is answered with
// nullptr, not with an empty widget, so a caller has to test the result before placing it.
TEST(KivoModularSlotsTest, WhatEachSlotHoldsForAChoice) {
    ModuleRig rig;
    // Built once, before any choice is made: later `setModules` calls are picked up by the next
    // `buildSlot`, since the layout is consulted at build time.
    const KivoModularSlots modular = slotsOf(rig);
    const KivoModuleSlot every[] = {KivoModuleSlot::aboveDeckA, KivoModuleSlot::aboveDeckB, KivoModuleSlot::aboveMiddle,
                                    KivoModuleSlot::besideVinhetas, KivoModuleSlot::topBar};
    // Choosing hot cues alone has to look the same as choosing nothing, because no slot is theirs.
    for (const QSet<KivoModule>& chosen : {QSet<KivoModule>{}, QSet<KivoModule>{KivoModule::hotCues}}) {
        rig.layout.setModules(chosen);
        for (KivoModuleSlot slot : every) EXPECT_EQ(modular.buildSlot(nullptr, slot), nullptr) << kivoModuleSlotName(slot).toStdString();
        EXPECT_EQ(modular.buildPhoneBottomPages(nullptr), nullptr);
    }

    rig.layout.setModules({KivoModule::gain, KivoModule::loop});
    EXPECT_EQ(modular.buildSlot(nullptr, KivoModuleSlot::aboveMiddle), nullptr);
    // Built without a parent, so the unique_ptr is the sole owner.
    std::unique_ptr<QWidget> deckB(modular.buildSlot(nullptr, KivoModuleSlot::aboveDeckB));
    auto* panel = qobject_cast<ModulePanel*>(deckB.get());
    ASSERT_NE(panel, nullptr);
    // With no window around it the panel gets the slot's footprint by hand. Showing and settling
    // then lets the layouts run; positions read before that would not be the final ones.
    deckB->resize(372, 214);
    deckB->show();
    settle();
    auto* loop = deckB->findChild<LoopButtons*>();
    auto* gain = deckB->findChild<KivoGainModule*>();
    ASSERT_TRUE(loop && gain);
    EXPECT_NE(deckB->findChild<QWidget*>("kivoLoopToggle-b"), nullptr) << "the column works on its own deck";
    // The height is read from the parent, the row that holds the module, because the module itself
    // may be smaller than its row.
    EXPECT_EQ(loop->parentWidget()->height(), 48);
    EXPECT_EQ(gain->parentWidget()->height(), 48);
    EXPECT_LT(loop->mapTo(deckB.get(), QPoint()).y(), gain->mapTo(deckB.get(), QPoint()).y()) << "loop above gain";
    // The distance between the tops is one 48 px row plus an 8 px gap.
    EXPECT_EQ(gain->mapTo(deckB.get(), QPoint()).y() - loop->mapTo(deckB.get(), QPoint()).y(), 56);
    std::unique_ptr<QWidget> pages(modular.buildPhoneBottomPages(nullptr));
    EXPECT_NE(qobject_cast<KivoPhonePages*>(pages.get()), nullptr);

    // Both of these belong to the middle, so the slot above deck A falls back to nullptr although
    // it would have been filled by the previous choice.
    rig.layout.setModules({KivoModule::equalizer, KivoModule::headphones});
    EXPECT_EQ(modular.buildSlot(nullptr, KivoModuleSlot::aboveDeckA), nullptr);
    std::unique_ptr<QWidget> middle(modular.buildSlot(nullptr, KivoModuleSlot::aboveMiddle));
    ASSERT_NE(middle, nullptr);
    middle->resize(340, 214);
    middle->show();
    settle();
    // Direct children only, so panels nested deeper would not be counted. The list follows the
    // order in which children were added; the comparison of `y` further down checks that the
    // screen order agrees.
    const QList<ModulePanel*> panels = middle->findChildren<ModulePanel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 2);
    EXPECT_NE(qobject_cast<KivoEqModule*>(panels[0]->content()), nullptr);
    EXPECT_NE(qobject_cast<CueModule*>(panels[1]->content()), nullptr);
    EXPECT_EQ(panels[1]->height(), 64);
    // With the numbers filled in, 214 - 64 - 8 = 142 px. The headphones keep a fixed height and
    // the equalizer is the part that gives way.
    EXPECT_EQ(panels[0]->height(), 214 - 64 - 8) << "the equalizer takes what the headphones leave";
    EXPECT_LT(panels[0]->y(), panels[1]->y());

    rig.layout.setModules({KivoModule::effects});
    EXPECT_EQ(modular.buildSlot(nullptr, KivoModuleSlot::aboveDeckA), nullptr);
    std::unique_ptr<QWidget> beside(modular.buildSlot(nullptr, KivoModuleSlot::besideVinhetas));
    EXPECT_NE(qobject_cast<EffectsModule*>(beside.get()), nullptr) << "the module itself, unframed";
}

// Puts the five slots into one grid at their footprint sizes, the way a desk would, and checks
// that controls from the different slots turn up by name.
TEST(KivoModularSlotsTest, EveryModuleInItsSlotOnAWideDesk) {
    ModuleRig rig;
    rig.layout.setModules(kEveryModule);
    const KivoModularSlots modular = slotsOf(rig);
    const KivoModuleFootprint footprint = modular.footprint(rig.layout.modules());
    auto window = deskWindow(1280, 900, AppLocale::english());
    auto* grid = new QGridLayout(window.get());
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(16);
    // Gives a slot a box of exactly its footprint, with no margins inside that could shrink the
    // module. It adds the result of `buildSlot` unchecked, which holds because the choice made
    // above fills the five slots used here.
    auto place = [&](KivoModuleSlot slot, QSizeF size, int row, int column, int span = 1) {
        auto* box = new QWidget(window.get());
        box->setObjectName(QStringLiteral("kivoDjSlot-") + kivoModuleSlotName(slot));
        box->setFixedSize(size.toSize());
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(modular.buildSlot(window.get(), slot));
        grid->addWidget(box, row, column, 1, span, Qt::AlignTop | Qt::AlignLeft);
    };
    place(KivoModuleSlot::topBar, footprint.topBar, 0, 0);
    place(KivoModuleSlot::aboveDeckA, footprint.aboveDeckA, 1, 0);
    place(KivoModuleSlot::aboveMiddle, footprint.aboveMiddle, 1, 1);
    // Deck B borrows deck A's size, as the footprint carries one size for both. The row needs 372
    // + 340 + 372 plus two 16 px gaps and 24 px of margins, 1140 px in all, which fits the 1280 px
    // window.
    place(KivoModuleSlot::aboveDeckB, footprint.aboveDeckA, 1, 2);
    place(KivoModuleSlot::besideVinhetas, footprint.besideVinhetas, 2, 0, 3);
    // The empty fourth row takes the spare height, so the slots stay together at the top.
    grid->setRowStretch(3, 1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    for (const char* key : {"kivoTempoBpma", "kivoTempoBpmb", "kivoLoopToggle-a", "kivoGainFadera", "kivoFilterFaderb",
                            "kivoCue-a", "fx-open-panel"})
        EXPECT_NE(window->findChild<QWidget*>(key), nullptr) << key;
    EXPECT_EQ(window->findChild<TempoKeyRow*>("kivoTempoKeya")->findChild<QLabel*>("kivoTempoBpma")->text(), "120.0");
    // The recorder belongs to the top bar and not to a deck, so filling both deck slots must not
    // produce a second one.
    EXPECT_EQ(window->findChildren<SetRecordButton*>().size(), 1);
    saveScreenshot(window.get(), QStringLiteral("kivo_modules_in_slots"));
}

// Follows one strip through its two ways of moving: the page button goes round in a circle, while
// drags stop at both ends. `page()` is nullopt on the jingles page and otherwise names the module
// shown.
TEST(KivoPhonePagesTest, PagesButtonsAndTurning) {
    ModuleRig rig;
    rig.layout.setModules({KivoModule::effects, KivoModule::gain, KivoModule::hotCues});
    auto [window, pages] = stripWindow(rig, 760);
    settle();
    auto* jinglesButton = window->findChild<KivoPressable*>("kivoDjPhoneJinglesPage");
    auto* pageButton = window->findChild<KivoPressable*>("kivoPhonePageButton");
    ASSERT_TRUE(jinglesButton && pageButton);
    // Pages come in catalogue order, whatever order the set was written in, and hot cues add none.
    // With the jingles page in front that makes the three pages announced below.
    EXPECT_EQ(pages->modulePages(), (QList<KivoModule>{KivoModule::gain, KivoModule::effects}));
    EXPECT_EQ(pageButton->accessibleName(), "Page 1 of 3: jingles. Tap for the next");
    EXPECT_EQ(jinglesButton->accessibleName(), "Jingles page");
    // The checked state tells which of the two buttons stands for the page on show, so the pair
    // has to swap whenever the page crosses between jingles and a module.
    EXPECT_TRUE(jinglesButton->isChecked());
    EXPECT_FALSE(pageButton->isChecked());
    auto* pageIcon = pageButton->findChild<LineIcon*>();
    EXPECT_EQ(pageIcon->kind(), LineIconKind::signalBars) << "the first module page's icon";
    // The icon is this grey while the jingles page shows and turns to the lighter 0xFFDEDEDE once
    // a module page is on; both values are written as ARGB.
    EXPECT_EQ(pageIcon->color(), QColor::fromRgba(0xFF999999));
    EXPECT_EQ(jinglesButton->width(), 48);
    EXPECT_EQ(pageButton->width(), 56);
    EXPECT_EQ(pages->height(), 54);
    saveScreenshot(window.get(), QStringLiteral("kivo_phone_pages_jingles"));

    // A drag to the right means back. From the first page it must do nothing, not wrap round to
    // the last.
    dragAlong(pages, 300, 420);
    EXPECT_EQ(pages->page(), std::nullopt) << "nothing lies before the jingles page";
    QTest::mouseClick(pageButton, Qt::LeftButton);
    EXPECT_EQ(pages->page(), KivoModule::gain);
    EXPECT_EQ(pageButton->accessibleName(), "Page 2 of 3: Gain. Tap for the next");
    EXPECT_TRUE(pageButton->isChecked());
    EXPECT_EQ(pageIcon->color(), QColor::fromRgba(0xFFDEDEDE));
    settle();
    EXPECT_NE(window->findChild<KivoPhoneDeckFaders*>(), nullptr);
    saveScreenshot(window.get(), QStringLiteral("kivo_phone_pages_gain"));

    KivoMixerFader* fader = window->findChild<KivoMixerFader*>("kivoGainFadera");
    ASSERT_NE(fader, nullptr);
    // Moves the gain off zero first, one step being 1/12. Without this the zero expected after the
    // drag would hold even if the fader had ignored it.
    fader->step(+1);
    rig.sound.snapshot();
    ASSERT_NEAR(rig.sound.engine.readSnapshot().mixer.channel(DeckId::a).gain, 1.0 / 12, 1e-9);
    // A drag to the right on the strip would go back to the jingles page, so staying on the gain
    // page shows that the fader kept the gesture to itself.
    dragAlong(fader, 10, fader->width() / 2.0);
    EXPECT_EQ(pages->page(), KivoModule::gain) << "the fader takes its own drag";
    EXPECT_DOUBLE_EQ(rig.sound.engine.readSnapshot().mixer.channel(DeckId::a).gain, 0.0) << "the middle is zero";

    QTest::mouseClick(pageButton, Qt::LeftButton);
    EXPECT_EQ(pages->page(), KivoModule::effects);
    EXPECT_EQ(pageIcon->kind(), LineIconKind::magicWand);
    // A drag to the left means forward. On the last page it stops, whereas the click that follows
    // goes on to the jingles page.
    dragAlong(pages, 420, 300);
    EXPECT_EQ(pages->page(), KivoModule::effects) << "nothing lies after the last page";
    QTest::mouseClick(pageButton, Qt::LeftButton);
    EXPECT_EQ(pages->page(), std::nullopt) << "the page button wraps round";
    dragAlong(pages, 420, 300);
    EXPECT_EQ(pages->page(), KivoModule::gain);
    dragAlong(pages, 300, 420);
    EXPECT_EQ(pages->page(), std::nullopt);

    // Steps are counted from the current page: jingles plus two is the effects page.
    pages->turnBy(2);
    EXPECT_EQ(pages->page(), KivoModule::effects);
    QTest::mouseClick(jinglesButton, Qt::LeftButton);
    EXPECT_EQ(pages->page(), std::nullopt);
    // The second argument lets the turn wrap: one back from the first of three pages lands on the
    // last.
    pages->turnBy(-1, true);
    EXPECT_EQ(pages->page(), KivoModule::effects);
    // Taking away the module whose page is showing sends the strip back to the jingles page, not
    // to a neighbour, and the page count in the button's name drops with it.
    rig.layout.setModules({KivoModule::gain});
    EXPECT_EQ(pages->page(), std::nullopt) << "its module left the choice";
    EXPECT_EQ(pageButton->accessibleName(), "Page 1 of 2: jingles. Tap for the next");

    // The passage is a widget the strip places between the page button and the page content.
    auto* passage = new QWidget;
    pages->setPassage(passage);
    settle();
    EXPECT_EQ(passage->width(), 76);
    // QRect::right() is the last pixel inside, x + width - 1, hence the + 1 before the gap. With
    // the 56 px button at x, the passage starts at x + 62, and with its 76 px width the content
    // starts 86 px after the passage does.
    EXPECT_EQ(passage->x(), pageButton->geometry().right() + 1 + 6);
    EXPECT_EQ(window->findChild<QWidget*>("kivoPhonePageContent")->x(), passage->geometry().right() + 1 + 10);
}

// A drag that starts on a control of the strip (a button, a page's label, the jingles page) turns
// the page like one on a gap, and the control under it neither fires nor stays pressed; a vertical
// drag there turns nothing and a tap still taps.
TEST(KivoPhonePagesTest, ADragStartingOnAControlTurnsThePage) {
    ModuleRig rig;
    rig.layout.setModules({KivoModule::effects, KivoModule::gain});
    auto [window, pages] = stripWindow(rig, 760);
    settle();
    auto* pageButton = window->findChild<KivoPressable*>("kivoPhonePageButton");
    ASSERT_NE(pageButton, nullptr);

    // Both ends lie inside the 56 px button, so the release would count as a click unless the drag
    // cancelled it. With the click added, the strip would stand on the effects page instead of the
    // gain page.
    dragAlong(pageButton, 50, 10);
    EXPECT_EQ(pages->page(), KivoModule::gain) << "one turn on, and the button's own tap did not add one";
    EXPECT_FALSE(pageButton->isDown());
    settle();
    saveScreenshot(window.get(), QStringLiteral("kivo_phone_pages_dragged_from_button"));

    // Looks for the page's title by width, as the label is not fetched by name: labels up to 20 px
    // wide are passed over, and of several wider ones the last would win.
    QLabel* title = nullptr;
    for (QLabel* label : window->findChild<KivoPhoneDeckFaders*>()->findChildren<QLabel*>())
        if (label->isVisible() && label->width() > 20) title = label;
    ASSERT_NE(title, nullptr);
    // Starting at 5, the drag covers half the title's width plus 35 px. That is more than 45 px
    // for any label the search above accepts, so a short translation still gives a real drag.
    dragAlong(title, 5, title->width() / 2.0 + 40);
    EXPECT_EQ(pages->page(), std::nullopt) << "a drag to the right from the page's title goes back";

    // childAt answers with the innermost visible widget at the point, so the press lands on
    // something within the jingles page and not on the strip's own background.
    QWidget* jingles = window->findChild<QWidget*>("kivoPhonePageContent")->childAt(10, 10);
    ASSERT_NE(jingles, nullptr);
    dragAlong(jingles, 200, 80);
    EXPECT_EQ(pages->page(), KivoModule::gain) << "the jingles page turns on from inside it";

    // A drag downwards off the button is no page drag (and no tap); a plain tap still steps on.
    sendMouse(pageButton, QEvent::MouseButtonPress, {20, 10});
    // 4 px across against 110 px down, so the movement is plainly vertical. The release at y = 200
    // is far below the button, which is what keeps the press from ending as a click.
    sendMouse(pageButton, QEvent::MouseMove, {24, 120});
    sendMouse(pageButton, QEvent::MouseButtonRelease, {24, 200});
    EXPECT_EQ(pages->page(), KivoModule::gain);
    QTest::mouseClick(pageButton, Qt::LeftButton);
    EXPECT_EQ(pages->page(), KivoModule::effects);
}

// Builds the widgets of a module and counts the parts inside by class name. It shows that an empty
// deck means both decks on a phone page, and that a given deck narrows the page to one part.
TEST(KivoModuleSpecsTest, EachSpecBuildsItsComponentsForTheDecksGiven) {
    ModuleRig rig;
    auto window = deskWindow(760, 300, AppLocale::english());
    const KivoModuleCatalog& catalog = rig.catalog;
    // Takes ownership of the widget and deletes it on return, so a built widget can be counted
    // just once. Deleting it also removes it from the window it was built into.
    auto count = [&](QWidget* built, const char* type) {
        std::unique_ptr<QWidget> owned(built);
        // findChildren leaves out the object it is called on, so a module that is itself of the
        // wanted type has to be counted here.
        int found = built->inherits(type) ? 1 : 0;
        for (QObject* child : built->findChildren<QObject*>())
            if (child->inherits(type)) ++found;
        return found;
    };
    // Class names are spelled with their namespace because `inherits` compares against the name in
    // the meta-object; it accepts derived classes too.
    struct Case {
        KivoModule module;
        const char* slotType;
        const char* pageType;
        int pageCountBoth;  // of the page type's part per deck, both decks shown
        const char* tabType;
    };
    // The equalizer has a count of 1 because one cuts page serves both decks. The other rows build
    // a part for each deck, so with both shown they count 2.
    const Case cases[] = {
        {KivoModule::equalizer, "quorvalen::KivoEqModule", "quorvalen::KivoEqCutsPage", 1, "quorvalen::KivoEqTab"},
        {KivoModule::gain, "quorvalen::KivoGainModule", "quorvalen::KivoMixerFader", 2, "quorvalen::KivoGainTab"},
        {KivoModule::filter, "quorvalen::KivoFilterModule", "quorvalen::KivoMixerFader", 2, "quorvalen::KivoFilterTab"},
        {KivoModule::loop, "quorvalen::LoopButtons", "quorvalen::LoopButtons", 2, "quorvalen::LoopTab"},
        {KivoModule::tempoAndKey, "quorvalen::TempoKeyRow", "quorvalen::TempoKeyRow", 2, "quorvalen::TempoKeyRow"},
        {KivoModule::headphones, "quorvalen::CueModule", "quorvalen::CueDeckButton", 2, "quorvalen::CueTab"},
    };
    for (const Case& c : cases) {
        const KivoModuleSpec& spec = catalog.spec(c.module);
        const std::string name = kivoModuleName(c.module).toStdString();
        EXPECT_EQ(count(spec.buildModule(window.get(), DeckId::b), c.slotType), 1) << name;
        EXPECT_EQ(count(spec.buildPhonePage(window.get(), std::nullopt), c.pageType), c.pageCountBoth) << name;
        EXPECT_EQ(count(spec.buildPhonePage(window.get(), DeckId::b), c.pageType), 1)
            << name;
        EXPECT_EQ(count(spec.buildSheetTab(window.get(), DeckId::b), c.tabType), 1) << name;
    }
    // Declared after the window, so it is destroyed first and takes itself off the window's list
    // of children; the window does not delete it again.
    std::unique_ptr<QWidget> both(catalog.spec(KivoModule::gain).buildPhonePage(window.get(), std::nullopt));
    QStringList keys;
    for (auto* fader : both->findChildren<KivoMixerFader*>()) keys.append(fader->objectName());
    EXPECT_EQ(keys, (QStringList{"kivoGainFadera", "kivoGainFaderb"}));
    std::unique_ptr<QWidget> filterB(catalog.spec(KivoModule::filter).buildPhonePage(window.get(), DeckId::b));
    EXPECT_NE(filterB->findChild<KivoMixerFader*>("kivoFilterFaderb"), nullptr);
    // Effects and the recorder have no sheet tab and take no deck, so they are checked apart from
    // the table, whose rows need both.
    EXPECT_EQ(count(catalog.spec(KivoModule::effects).buildPhonePage(window.get(), std::nullopt),
                    "quorvalen::EffectsPhonePage"), 1);
    EXPECT_EQ(count(catalog.spec(KivoModule::recordSet).buildModule(window.get(), std::nullopt),
                    "quorvalen::SetRecordButton"), 1);
    // Left to the window's ownership, unlike the widgets that were counted above, because it has
    // to live long enough to be clicked.
    QWidget* effects = catalog.spec(KivoModule::effects).buildModule(window.get(), std::nullopt);
    effects->resize(640, 96);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    effects->show();
    settle();
    QTest::mouseClick(effects->findChild<QAbstractButton*>("fx-open-panel"), Qt::LeftButton);
    EXPECT_EQ(rig.effectsOpened, 1) << "the module opens the effects panel through the route's action";
}

// The touch events go to the window and not to a child, so Qt finds the widget under the finger
// itself, and the strip has to recognise the swipe through that ordinary routing.
TEST(KivoPhonePagesTest, AFingerSwipeTurnsThePage) {
    ModuleRig rig;
    rig.layout.setModules({KivoModule::loop, KivoModule::filter});
    auto [window, pages] = stripWindow(rig, 632);
    QPointingDevice* screen = QTest::createTouchDevice();
    QWidget* content = window->findChild<QWidget*>("kivoPhonePageContent");
    // Starts 40 px in from the right edge at half height and is translated to window coordinates,
    // leaving room for the 150 px swipe to the left.
    const QPoint from = content->mapTo(window.get(), QPoint(content->width() - 40, content->height() / 2));
    QTest::touchEvent(window.get(), screen).press(0, from);
    // Each temporary sequence sends its event when it is destroyed at the end of the statement, so
    // this makes five separate moves of 30 px. The id 0 throughout ties press, moves and release
    // to one finger.
    for (int step = 1; step <= 5; ++step) QTest::touchEvent(window.get(), screen).move(0, from - QPoint(30 * step, 0));
    QTest::touchEvent(window.get(), screen).release(0, from - QPoint(150, 0));
    settle();
    // The filter page comes first although the choice above was written with the loop first,
    // because the catalogue's order decides.
    EXPECT_EQ(pages->page(), KivoModule::filter) << "a swipe to the left shows the first module page";
}

TEST(KivoPhonePagesTest, EveryModulePageFitsAPhoneStrip) {
    ModuleRig rig;
    rig.layout.setModules(kEveryModule);
    auto [window, pages] = stripWindow(rig, 632);
    QWidget* content = window->findChild<QWidget*>("kivoPhonePageContent");
    EXPECT_EQ(pages->modulePages().size(), 8) << "every module the catalogue holds";
    // Starting from the jingles page, one turn per module has to visit them in the listed order.
    // The ASSERT ends the test at the first mismatch, since the pages after it would be compared
    // with the wrong module.
    for (KivoModule module : pages->modulePages()) {
        pages->turnBy(1);
        settle();
        ASSERT_EQ(pages->page(), module);
        QList<QWidget*> shown;
        // Hidden children are skipped, so the count of one checks that the previous page no longer
        // shows once the turn has settled.
        for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) shown.append(child);
        ASSERT_EQ(shown.size(), 1) << kivoModuleName(module).toStdString();
        EXPECT_LE(shown[0]->height(), content->height());
        saveScreenshot(window.get(), QStringLiteral("kivo_phone_page_") + kivoModuleName(module));
    }
}

// Checks spoken names in two languages, then that hiding a deck removes its fader without leaving
// the page. The windows share one rig, but each new strip starts on its own jingles page.
TEST(KivoPhonePagesTest, TheGainPageShowsTheVisibleDecksAndSpeaksEachLanguage) {
    ModuleRig rig;
    rig.layout.setModules({KivoModule::gain});
    for (const auto& [locale, label, fader] :
         {std::tuple{AppLocale::spanish(), "Página 2 de 2: Ganancia. Toque para la siguiente", "Ganancia del deck A"},
          std::tuple{AppLocale::brazilianPortuguese(), "Página 2 de 2: Ganho. Toque para a próxima", "Ganho do deck A"}}) {
        auto window = deskWindow(600, 60, locale);
        // Parented to the window with no layout between them, so the strip has to be sized by hand
        // on the next line.
        auto* pages = new KivoPhonePages(rig.catalog, rig.layout, testing::jinglePadsStandIn(), nullptr, window.get());
        pages->resize(600, 54);
        window->show();
        pages->turnBy(1);
        settle();
        EXPECT_EQ(window->findChild<KivoPressable*>("kivoPhonePageButton")->accessibleName(), label);
        EXPECT_EQ(window->findChild<KivoMixerFader*>("kivoGainFadera")->accessibleName(), fader);
    }

    auto window = deskWindow(600, 60, AppLocale::english());
    auto* pages = new KivoPhonePages(rig.catalog, rig.layout, testing::jinglePadsStandIn(), nullptr, window.get());
    pages->resize(600, 54);
    window->show();
    pages->turnBy(1);
    settle();
    QList<KivoMixerFader*> faders = window->findChildren<KivoMixerFader*>();
    ASSERT_EQ(faders.size(), 2);
    // findChildren gives the order in which the faders were added; this checks that deck A also
    // stands to the left on screen.
    EXPECT_LT(faders[0]->mapTo(window.get(), QPoint()).x(), faders[1]->mapTo(window.get(), QPoint()).x());
    EXPECT_EQ(faders[0]->objectName(), "kivoGainFadera");
    rig.layout.hide(DeckId::a);
    settle();
    // Widgets dropped with deleteLater go when a DeferredDelete event is handled, which event
    // processing inside a test does not guarantee. Forcing it here keeps a replaced fader out of
    // the next search. The old list may hold deleted faders, so it is filled again before use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    faders = window->findChildren<KivoMixerFader*>();
    ASSERT_EQ(faders.size(), 1);
    EXPECT_EQ(faders[0]->objectName(), "kivoGainFaderb");
    EXPECT_EQ(pages->page(), KivoModule::gain) << "the page stays while its module stays chosen";

    // The step reaches the engine at once, while the fader's own value is compared after the next
    // snapshot has brought the new gain back.
    faders[0]->step(+1);
    EXPECT_NEAR(rig.sound.engine.readSnapshot().mixer.channel(DeckId::b).gain, 1.0 / 12, 1e-9);
    rig.sound.snapshot();
    EXPECT_NEAR(faders[0]->value(), 1.0 / 12, 1e-9) << "the fader follows the reading";
}

// Follows the card of one module while the output changes. The spec takes a callback for changes
// and hands back a function that ends the subscription.
TEST(KivoModuleSpecsTest, TheHeadphonesCardFollowsTheOutput) {
    ModuleRig rig;
    const KivoModuleSpec& cue = rig.catalog.spec(KivoModule::headphones);
    // Modules whose card does not change leave this function empty, and calling an empty
    // std::function throws, so the test must stop here if it is missing.
    ASSERT_TRUE(cue.cardStateChanges);
    auto window = deskWindow(100, 100, AppLocale::english());
    int changes = 0;
    std::function<void()> stop = cue.cardStateChanges([&changes] { ++changes; });
    rig.splitCable();
    EXPECT_EQ(cue.cardState(window.get()), KivoModuleCardState::usual());
    // Taken after the cable is set up, as that may already have reported changes. The later check
    // asks for more than this and not for an exact number, so several reports for one switch are
    // allowed.
    const int before = changes;
    rig.sound.controls.setOutput(OutputKind::bluetoothMusic, "Buds", 2);
    rig.sound.snapshot();
    EXPECT_GT(changes, before);
    // The state compares look and reason together, so a dimmed card with another icon or text
    // would fail as well.
    EXPECT_EQ(cue.cardState(window.get()),
              (KivoModuleCardState{KivoModuleCardLook::dimmed,
                                   KivoModuleCardReason{LineIconKind::bluetooth, "No headphones over Bluetooth"}}));
    // Besides checking the way back, this makes the switch to Bluetooth after `stop()` a real
    // change, so an unchanged counter then proves that the subscription has ended.
    rig.splitCable();
    EXPECT_EQ(cue.cardState(window.get()), KivoModuleCardState::usual());
    stop();
    const int stopped = changes;
    rig.sound.controls.setOutput(OutputKind::bluetoothMusic, "Buds", 2);
    rig.sound.snapshot();
    EXPECT_EQ(changes, stopped);
    for (KivoModule other : {KivoModule::gain, KivoModule::effects, KivoModule::recordSet})
        EXPECT_FALSE(rig.catalog.spec(other).cardStateChanges) << kivoModuleName(other).toStdString();
}

// A Spanish window holding one deck's tempo/key row, shown.
std::unique_ptr<QWidget> tempoRowWindow(ModuleRig& rig, DeckId deck) {
    auto window = deskWindow(372, 60, AppLocale::spanish());
    auto* column = new QVBoxLayout(window.get());
    auto* row = new TempoKeyRow(rig.tempo, deck);
    row->setFixedHeight(48);
    column->addWidget(row);
    window->show();
    return window;
}

// A click goes to the engine and the button waits for the reading that comes back, so for a moment
// the two differ. The checks before and after `snapshot()` pin both sides of that.
TEST(KivoModuleSpecsTest, TheTempoRowShowsAndSwitchesSync) {
    ModuleRig rig;
    auto window = tempoRowWindow(rig, DeckId::b);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* sync = window->findChild<KivoPressable*>("kivoTempoSyncb");
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(window->findChild<QLabel*>("kivoTempoKeyTextb")->text(), "8A");
    EXPECT_FALSE(sync->isChecked());
    EXPECT_EQ(sync->accessibleName(), "Sincronía del deck B: desactivada");
    QTest::mouseClick(sync, Qt::LeftButton);
    EXPECT_TRUE(rig.sound.engine.readSnapshot().deckFeatures(DeckId::b).synced);
    EXPECT_FALSE(sync->isChecked()) << "shown only once a snapshot carries it";
    rig.sound.snapshot();
    EXPECT_TRUE(sync->isChecked());
    // Sets up the rising trend for the screenshot that follows; no check reads it.
    rig.sound.controls.setTempoTrend(DeckId::b, TempoTrend::rising);
    rig.sound.snapshot();
    saveScreenshot(window.get(), QStringLiteral("kivo_tempo_key_row"));
    // With no tempo to show, the text is a single em dash and not a zero or an empty label.
    EXPECT_EQ(TempoKeyRow::bpmText(std::nullopt), QString(QChar(0x2014)));
}

// The engine double's deck plays a tempo but holds no analysed track: the tempo steps and the BPM figure
// have nothing to drive, and say what they would do.
TEST(KivoModuleSpecsTest, TheTempoStepsWaitForAnAnalysedTrack) {
    ModuleRig rig;
    auto window = tempoRowWindow(rig, DeckId::b);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // No factor means there is no track tempo to step from. The deck still reports a BPM, so the
    // buttons must go by the factor and not by whether a tempo is shown.
    EXPECT_EQ(rig.tempo.tempoFactor(DeckId::b), std::nullopt);
    const double bpm = rig.sound.engine.readSnapshot().deckFeatures(DeckId::b).bpm;
    // The reset button's name contains the figure on show, so the expected text is built from the
    // label instead of a fixed number.
    const QString shown = window->findChild<QLabel*>("kivoTempoBpmb")->text();
    const struct {
        const char* key;
        QString name;
    } buttons[] = {{"kivoTempoSlowerb", "Deck B más lento"},
                   {"kivoTempoFasterb", "Deck B más rápido"},
                   {"kivoTempoResetb", "Tempo del deck B: " + shown + " BPM, volver al de la pista"}};
    for (const auto& button : buttons) {
        auto* pressable = window->findChild<KivoPressable*>(button.key);
        ASSERT_NE(pressable, nullptr) << button.key;
        EXPECT_FALSE(pressable->pressableEnabled()) << button.key;
        EXPECT_EQ(pressable->accessibleName(), button.name);
        EXPECT_EQ(pressable->toolTip(), button.name);
        // Clicks although the button is disabled: after a fresh snapshot the BPM must be what it
        // was before the loop.
        QTest::mouseClick(pressable, Qt::LeftButton);
        rig.sound.snapshot();
        EXPECT_DOUBLE_EQ(rig.sound.engine.readSnapshot().deckFeatures(DeckId::b).bpm, bpm) << button.key;
    }
    saveScreenshot(window.get(), QStringLiteral("kivo_tempo_key_row_steps_disabled"));
}

// The steps lie on multiples of the step from the track's own tempo; off a step (after sync) a press goes
// to the nearest one in its direction, and the engine's range bounds them.
TEST(KivoModuleSpecsTest, TempoStepsLandOnTheStepsWithinTheEnginesRange) {
    // The step is 0.005. The factor 1.0123 lies 2.46 steps above 1, so up gives step 3, or 1.015,
    // and down gives step 2, or 1.01. A factor within rounding error of a step counts as on it:
    // 1.0049999999 goes up to 1.01, not to 1.005. At the ends 2 and 0.5 a further press changes
    // nothing.
    const struct {
        double factor;
        int direction;
        double expected;
    } cases[] = {
        {1, 1, 1.005},          {1, -1, 0.995},         {1.005, 1, 1.01},
        {1.0049999999, 1, 1.01}, {1.0050000001, -1, 1}, {1.0123, 1, 1.015},
        {1.0123, -1, 1.01},     {0.7812, 1, 0.785},     {0.7812, -1, 0.78},
        {2, 1, 2},              {1.998, 1, 2},          {0.5, -1, 0.5},
        {0.502, -1, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KivoTempoPart::steppedTempo(c.factor, c.direction), c.expected, 1e-12)
            << c.factor << " " << c.direction;
}

}  // namespace
}  // namespace quorvalen

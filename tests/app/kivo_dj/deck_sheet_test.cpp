/*
 * Drives a deck's submenu sheet as a desk would: an opener builds the sheet, a panel controller
 * holds it and a host in a real, shown window lays it out. SheetRig wires these together, and
 * tests fetch the current sheet through the controller because a second opening replaces it. The
 * opener asks the rig for form, size and deck view through callbacks, so a size must be set before
 * openDeckSheet is called. Tests that measure scroll positions or take screenshots call
 * settleFrames first, as that work goes through the event loop. One test builds a sheet directly
 * to see its constructor refuse a tab.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/kivo_deck_sheet.h"
#include "screens/kivo_dj/deck/kivo_deck_sheet_opener.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/widgets/kivo_cut_button.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "desk_window.h"
#include "spoken.h"
#include "module_rig.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;
using testing::spokenName;

// A desk of the given form with a panel host, the catalogue from real owners and one deck view each.
struct SheetRig {
    testing::ModuleRig modules;
    ListenableValue<KivoDeckView> viewA, viewB;
    // Declared before the window, so on destruction the window and its host go first, while the
    // controller the host refers to still exists.
    KivoPanelController panels;
    KivoStageForm form;
    std::unique_ptr<QWidget> window;
    KivoPanelHost* host;
    // Reached through the opener's callback, so a test can change it after the rig is built.
    // Without sheetHeight the height is 60 % of the window but at least 350: a window 500 high
    // gives 350, since 300 is too low.
    int sheetWidth = 416;
    std::optional<int> sheetHeight;
    KivoDeckSheetOpener opener;

    // Initialisers run in the order the members are declared, not as written here. The window has
    // to come before the host, which is handed window.get().
    SheetRig(KivoStageForm f, QSize size, AppLocale locale = AppLocale::english())
        : form(f),
          window(deskWindow(size.width(), size.height(), locale)),
          host(new KivoPanelHost(panels, f, new QWidget, nullptr, {}, {}, 0, window.get())),
          opener({&panels, &modules.catalog, [this] { return form; },
                  [this](DeckId) { return QSize(sheetWidth, sheetHeight.value_or(std::max(350, int(window->height() * 0.6)))); },
                  [this](DeckId deck) -> ListenableValue<KivoDeckView>& { return deck == DeckId::a ? viewA : viewB; }}) {
        // No layout manages the host, so it gets its size by hand, before the window is shown and
        // a sheet is placed in it.
        host->setGeometry(window->rect());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Runs before the members are destroyed, so the controller is disposed while window, host and
    // deck views still stand.
    ~SheetRig() { panels.dispose(); }
    // Null both when no panel is open and when the open panel is not a deck sheet.
    KivoDeckSheet* sheet() const { return qobject_cast<KivoDeckSheet*>(panels.panel()); }
    // Several short waits instead of one: work queued during one round, such as a layout or a
    // deferred delete that queues more, gets its turn in the next.
    void settleFrames() {
        for (int i = 0; i < 4; ++i) QTest::qWait(5);
    }
};

TEST(KivoDeckSheetTest, OpeningTabsSidesAndFreshSheets) {
    SheetRig rig(KivoStageForm::tabletWide, {1280, 800});
    // Comes first, while the controller is still empty, so that a null panel can stand for a
    // refused opening.
    for (KivoModule shared : {KivoModule::effects, KivoModule::recordSet}) {
        rig.opener.openDeckSheet(DeckId::a, shared);
        EXPECT_EQ(rig.panels.panel(), nullptr) << kivoModuleName(shared).toStdString();
    }
    rig.opener.openDeckSheet(DeckId::b, KivoModule::loop);
    KivoDeckSheet* first = rig.sheet();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.panels.side(), KivoPanelSide::deckB);
    EXPECT_EQ(first->active(), KivoModule::loop);
    // The rig's default size: 416 wide and 800 * 0.6 = 480 high.
    EXPECT_EQ(first->size(), QSize(416, 480));
    QStringList keys;
    for (KivoPressable* button : first->tabRow()->findChildren<KivoPressable*>()) keys << button->objectName();
    EXPECT_FALSE(keys.contains("kivoDeckSheet-effects"));
    EXPECT_FALSE(keys.contains("kivoDeckSheet-recordSet"));
    EXPECT_TRUE(keys.contains("kivoDeckSheet-equalizer"));

    QTest::mouseClick(first->findChild<KivoPressable*>("kivoDeckSheet-gain"), Qt::LeftButton);
    EXPECT_EQ(first->active(), KivoModule::gain);
    EXPECT_EQ(first->findChild<QLabel*>("kivoDeckSheetHeaderName")->accessibleName(), "Track volume");
    EXPECT_EQ(first->findChild<KivoPressable*>("kivoDeckSheet-gain")->toggled(), true);
    EXPECT_EQ(first->findChild<KivoPressable*>("kivoDeckSheet-gain")->fill().rgba(), 0xFF00D4FFu);
    EXPECT_EQ(first->findChild<KivoPressable*>("kivoDeckSheet-loop")->toggled(), false);
    rig.settleFrames();
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), "kivo_deck_sheet_gain"));

    // From here on first is just an address to compare with; it is not read through again, because
    // its sheet has been replaced.
    rig.opener.openDeckSheet(DeckId::b);
    rig.settleFrames();
    ASSERT_NE(rig.sheet(), nullptr);
    EXPECT_NE(rig.sheet(), first) << "a second opening builds a new sheet";
    EXPECT_EQ(rig.sheet()->active(), KivoModule::equalizer) << "and starts on the equalizer";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), "kivo_deck_sheet_equalizer"));
    rig.opener.openDeckSheet(DeckId::a, KivoModule::filter);
    EXPECT_EQ(rig.panels.side(), KivoPanelSide::deckA);
    rig.settleFrames();
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), "kivo_deck_sheet_filter"));

    QTest::mouseClick(rig.sheet()->findChild<KivoPressable*>("kivoDeckSheetClose"), Qt::LeftButton);
    EXPECT_EQ(rig.panels.panel(), nullptr) << "the close button closes the panel";
}

// The sheet is built before the panel host places it; its tab must still speak the desk's language.
TEST(KivoDeckSheetTest, TheBodySpeaksTheDesksLanguage) {
    // The active locale is Portuguese while the rig's desk is English. A body that took its words
    // from the active locale would not say "CUT LOW".
    syncActiveLocale(AppLocale::portuguese());
    {
        SheetRig rig(KivoStageForm::tabletWide, {1280, 800});
        rig.opener.openDeckSheet(DeckId::a, KivoModule::equalizer);
        rig.settleFrames();
        ASSERT_NE(rig.sheet(), nullptr);
        auto* cut = rig.sheet()->bodyArea()->widget()->findChild<KivoCutButton*>("kivoEqTabCutbass");
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->shownLabel(), "CUT LOW");
    }
    // Called after the block has destroyed the rig. Left in place, the Portuguese locale would
    // carry over to later tests in the same process.
    clearActiveLocaleCache();
}

TEST(KivoDeckSheetTest, ASheetOnATabWithoutADeckModuleFails) {
    testing::ModuleRig modules;
    ListenableValue<KivoDeckView> view;
    try {
        // The constructor has to throw, so FAIL is reached only when it accepts the module.
        KivoDeckSheet sheet(DeckId::a, modules.catalog, KivoStageForm::tabletWide, {416, 400}, view, KivoModule::effects);
        FAIL() << "built";
    } catch (const KivoArgumentError& e) {
        EXPECT_EQ(e.name(), "initialTab");
        EXPECT_EQ(e.message(), "needs a deck module");
    }
}

TEST(KivoDeckSheetTest, TheActiveTabIsRevealedAndFocusedAndALowBodyScrolls) {
    // 300 high: under 266 left for the content once the header and the tab row stand; 300 wide: the
    // tab row scrolls.
    SheetRig rig(KivoStageForm::tabletWide, {1280, 600}, AppLocale::spanish());
    // Set before the opening, which reads them. The override also goes below the 350 minimum, as
    // value_or then takes the 300 as it stands.
    rig.sheetWidth = 300;
    rig.sheetHeight = 300;
    const QList<const KivoModuleSpec*> tabs_ = rig.modules.catalog.submenuTabs();
    // Index 3 alone would need four tabs. Asking for six leaves at least two to its right, giving
    // the row room to scroll that tab to the middle.
    ASSERT_GE(tabs_.size(), 6);
    const KivoModule middle = tabs_[3]->module;
    rig.opener.openDeckSheet(DeckId::a, middle);
    rig.settleFrames();
    KivoDeckSheet* sheet = rig.sheet();
    ASSERT_NE(sheet, nullptr);
    KivoPressable* active = sheet->findChild<KivoPressable*>("kivoDeckSheet-" + kivoModuleName(middle));
    ASSERT_NE(active, nullptr);
    QScrollArea* tabs = sheet->tabRow();
    ASSERT_GT(tabs->widget()->width(), tabs->viewport()->width()) << "the fixture needs a row wider than its room";
    // The button's geometry is relative to the row, so taking off the scroll value gives its place
    // in the viewport: a centre at 400 in a row scrolled by 250 shows at 150.
    const int shownCentre = active->geometry().center().x() - tabs->horizontalScrollBar()->value();
    EXPECT_GT(tabs->horizontalScrollBar()->value(), 0);
    EXPECT_NEAR(shownCentre, tabs->viewport()->width() / 2, 1) << "scrolled to the middle";
    EXPECT_EQ(rig.window->focusWidget(), active);
    EXPECT_EQ(spokenName(sheet->findChild<KivoPressable*>("kivoDeckSheetClose")),
              "Cerrar el submenú del deck A y volver a la kivo");

    EXPECT_LT(sheet->bodyArea()->viewport()->height(), KivoDeckSheet::kBodyFloor);
    EXPECT_EQ(sheet->bodyArea()->widget()->height(), KivoDeckSheet::kBodyFloor) << "the content keeps 266 and scrolls";
    EXPECT_GT(sheet->bodyArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), "kivo_deck_sheet_low_window"));
    for (QScrollArea* scroll : sheet->findChildren<QScrollArea*>())
        if (scroll->widget()) EXPECT_FALSE(scroll->widget()->autoFillBackground()) << "a light ground inside the sheet";
}

TEST(KivoDeckSheetTest, ThePhoneHeaderFollowsTheDeck) {
    SheetRig rig(KivoStageForm::phone, {390, 760}, AppLocale::brazilianPortuguese());
    rig.opener.openDeckSheet(DeckId::b, KivoModule::gain);
    rig.settleFrames();
    KivoDeckSheet* sheet = rig.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>("kivoDeckSheetHeaderName")->accessibleName(), "Volume da música");
    // Takes the labels in child order, not by their place on screen, so the lists expected below
    // depend on the order in which the header holds them. The body's own labels are left out.
    const auto visibleTexts = [&] {
        QStringList texts;
        for (QLabel* label : sheet->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty() && !sheet->bodyArea()->isAncestorOf(label))
                texts << label->text();
        return texts;
    };
    EXPECT_EQ(visibleTexts(), (QStringList{"B", "Volume da música"})) << "no time without a remaining duration";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), "kivo_deck_sheet_phone_empty"));

    KivoDeckView playing;
    playing.state = DeckState::playing;
    playing.hasTrack = true;
    // 247.5 s reads 04:07, since 4 * 60 + 7 = 247 and the half second is cut off; rounding up
    // would give 04:08.
    playing.remaining = std::chrono::microseconds(247'500'000);
    // The opener's callback returned viewB by reference, so the sheet already open has to follow
    // this change without being opened again.
    rig.viewB.setValue(playing);
    rig.settleFrames();
    EXPECT_EQ(visibleTexts(), (QStringList{"B", "04:07", "Volume da música"}));
    const QList<QLabel*> labels = sheet->findChildren<QLabel*>();
    const auto time = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "04:07"; });
    EXPECT_EQ(spokenName(*time), "Tempo restante do deck B: 04:07");
    EXPECT_EQ(sheet->findChild<LineIcon*>()->accessibleName(), "Tocar e pausar B: tocando");
    // The rig's callback still offers 416, so 390 shows that the phone form goes by the window's
    // width instead.
    EXPECT_EQ(sheet->width(), 390) << "the phone sheet takes the panel's room";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), "kivo_deck_sheet_phone_playing"));
}

}  // namespace
}  // namespace quorvalen

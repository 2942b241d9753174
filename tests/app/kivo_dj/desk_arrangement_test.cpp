/*
 * Checks how the desk picks an arrangement for a screen size, turns that choice into row and
 * column measures, and which modules it holds and remembers. Pure functions are driven by tables
 * of cases: a size, footprint and insets give a choice, and that choice with a footprint and size
 * gives the body metrics. The catalogue cases derive footprints from sets of chosen modules, and
 * the last test reads such a set from a preference file. The tests share constants and one spec
 * helper but no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <array>
#include <vector>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/storage/preference_store.h"
#include "screens/kivo_dj/layout/kivo_arrangement.h"
#include "screens/kivo_dj/layout/kivo_desk_body_metrics.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"
#include "screens/kivo_dj/modules/kivo_module_choice_store.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "support/log_capture.h"
#include "support/run_task.h"

namespace quorvalen {
namespace {

using A = KivoArrangementChoice;

// Marks a region that no module occupies. The zeros are written out because a default QSizeF is -1
// by -1, not empty at zero.
const QSizeF kNone(0, 0);

// Every module of the desk's catalogue: 372 x 214 above the decks, 340 x 214 above the middle,
// 640 x 96 beside the jingles, 112 x 48 in the top bar.
const KivoModuleFootprint kEveryModule{{372, 214}, {340, 214}, {640, 96}, {112, 48}};

// Most cases sit on a limit or one pixel short of it, so a changed minimum or a swapped comparison
// shows up as a different choice.
TEST(KivoArrangementTest, ChoicesBySizeFootprintAndInsets) {
    // The width at which a compact desk has scale 1, about 616.545, with 346 as the matching
    // height. It stays a fraction so that the expected scales divide by the same double.
    const double design = 6782.0 / 11.0;
    struct Case {
        const char* what;
        QSizeF size;
        KivoModuleFootprint footprint;
        QMarginsF insets;
        KivoArrangementChoice choice;
    };
    // A compact scale follows the tighter side: 568 x 320 gives 568 / 616.545 = 0.92126, below 320
    // / 346 = 0.92486. 480 / 616.545 = 0.7785 falls under the limit of 0.8 and is too small. A
    // width of 515 would scale to 0.835, yet a standing screen gets no compact desk. Insets of 48
    // left and right turn 660 into 564 before dividing, while 760 x 752 stays wide although its
    // insets would leave 664.
    const Case cases[] = {
        {"wide without modules", {760, 752}, {}, {}, A::wideWithNone},
        {"one pixel narrower", {759, 752}, {}, {}, A::compactAtFullSize},
        {"the design size", {design, 346}, {}, {}, A::compactAtFullSize},
        {"a small phone", {568, 320}, {}, {}, {KivoArrangement::compact, KivoModulesOnScreen::none, 0.9212621645532292}},
        {"below the smallest scale", {480, 320}, {}, {}, A::tooSmall},
        {"the smallest scale exactly", {design * 0.8, 346 * 0.8}, {}, {}, {KivoArrangement::compact,
                                                                           KivoModulesOnScreen::none, 0.8}},
        {"upright without modules", {516, 812}, {}, {}, A::uprightWithNone},
        {"a standing screen is never compact", {515, 2000}, {}, {}, A::tooSmall},
        {"a square lies", {800, 800}, {}, {}, A::wideWithNone},
        {"wide with every module", {1132, 800}, kEveryModule, {}, A::wideWithAll},
        {"one pixel short of the modules", {1131, 900}, kEveryModule, {}, A::wideWithNone},
        {"upright with every module", {780, 1384}, kEveryModule, {}, A::uprightWithAll},
        {"upright without the effects", {780, 1300}, kEveryModule, {}, A::uprightWithoutEffects},
        {"too narrow for the module columns", {779, 2000}, kEveryModule, {}, A::uprightWithNone},
        {"only the top bar module", {800, 800}, {kNone, kNone, kNone, {112, 48}}, {}, A::wideWithAll},
        {"only the top bar module, short", {800, 780}, {kNone, kNone, kNone, {112, 48}}, {}, A::wideWithNone},
        {"only the effects, standing short of them", {600, 900}, {kNone, kNone, {640, 96}, kNone}, {}, A::uprightWithNone},
        {"insets do not touch wide", {760, 752}, {}, {48, 20, 48, 20}, A::wideWithNone},
        {"insets shrink a compact desk", {660, 360}, {}, {48, 0, 48, 0},
         {KivoArrangement::compact, KivoModulesOnScreen::none, 564 / design}},
        {"insets are ignored standing", {516, 812}, {}, {0, 200, 0, 200}, A::uprightWithNone},
    };
    for (const Case& c : cases) {
        const KivoArrangementChoice got = chooseKivoArrangement(c.size, c.footprint, c.insets);
        EXPECT_EQ(got, c.choice) << c.what << ": " << got.toString().toStdString();
    }
    // Compares the bare double exactly, apart from the equality of whole choices, and leaves out
    // the insets argument.
    EXPECT_EQ(chooseKivoArrangement({568, 320}, {}).scale, 0.9212621645532292);
}

TEST(KivoArrangementTest, TextFormFormsAndFootprintMeasures) {
    EXPECT_EQ(A::wideWithAll.toString(),
              "KivoArrangementChoice(KivoArrangement.wide, modulesOnScreen: KivoModulesOnScreen.all, scale: 1.0)");
    EXPECT_EQ(chooseKivoArrangement({568, 320}, {}).toString(),
              "KivoArrangementChoice(KivoArrangement.compact, modulesOnScreen: KivoModulesOnScreen.none, "
              "scale: 0.9212621645532292)");
    EXPECT_EQ(A::uprightWithoutEffects.toString(),
              "KivoArrangementChoice(KivoArrangement.upright, modulesOnScreen: KivoModulesOnScreen.allButEffects, "
              "scale: 1.0)");
    // The too small choice still carries a scale of 1.0 and no modules, so code that reads its
    // scale gets a usable number.
    EXPECT_EQ((KivoArrangementChoice{KivoArrangement::tooSmall, KivoModulesOnScreen::none, 1.0}), A::tooSmall);
    EXPECT_NE((KivoArrangementChoice{KivoArrangement::compact, KivoModulesOnScreen::none, 0.9}), A::compactAtFullSize);

    EXPECT_EQ(A::wideWithNone.form(), KivoStageForm::tabletWide);
    EXPECT_EQ(A::uprightWithAll.form(), KivoStageForm::tabletUpright);
    EXPECT_EQ(A::compactAtFullSize.form(), KivoStageForm::phone);
    // A desk that is too small has no form of its own and reports the phone form.
    EXPECT_EQ(A::tooSmall.form(), KivoStageForm::phone);

    EXPECT_FALSE(KivoModuleFootprint{}.hasModules());
    EXPECT_TRUE((KivoModuleFootprint{kNone, kNone, kNone, {0, 48}}.hasModules())) << "a height alone occupies a region";
    // The width is two deck modules, one middle module and 48 of spacing: 2 * 372 + 340 + 48 =
    // 1132. That exceeds the 1032 of the bottom row, so the module row decides.
    EXPECT_EQ(KivoArrangementRule::wideWithModulesMinSize(kEveryModule), QSizeF(1132, 800));
    EXPECT_EQ(KivoArrangementRule::bottomRowMinWidth(kEveryModule), 1032);
    // Standing, the middle module does not add to the width: 2 * 372 + 36 = 780.
    EXPECT_EQ(KivoArrangementRule::uprightWithModulesMinSize(kEveryModule), QSizeF(780, 1384));
    // Effects 260 wider raise the bottom row from 1032 to 1292, past the 1132 of the module row,
    // so the minimum width changes its source.
    KivoModuleFootprint wideEffects = kEveryModule;
    wideEffects.besideVinhetas = {900, 96};
    EXPECT_EQ(KivoArrangementRule::wideWithModulesMinSize(wideEffects), QSizeF(1292, 800)) << "the bottom row wins";
}

// Specs built here differ in nothing but their module, so the sizes expected in the footprint
// cases follow from the module alone.
KivoModuleSpec bareSpec(KivoModule module) {
    return KivoModuleSpec::withNormalCard(module, [](const AppLocalizations&) { return QString(); });
}

// The choice is passed in, not worked out from the size, so a case may pair a choice with any
// footprint. Regions stay 0 when the choice shows no modules, even with a full footprint.
TEST(KivoDeskBodyMetricsTest, RegionsRowsAndColumnsByArrangement) {
    // Its middle module is 420 wide, more than the 346.6 the middle column would otherwise get at
    // a width of 1280.
    const KivoModuleFootprint wideMiddle{{372, 214}, {420, 214}, {640, 96}, {112, 48}};
    struct Case {
        const char* name;
        A choice;
        KivoModuleFootprint footprint;
        QSizeF size;
        // gap, deck / middle / effects regions, modules row, bottom row, decks row, middle, deck and middle columns
        std::array<double, 10> expected;
    };
    // Wide columns share 1280 - 24 = 1256. A middle module of 420 takes its full width and leaves
    // (1256 - 420) / 2 = 418 to a deck. Upright has no middle column, so a deck gets (800 - 12) /
    // 2 = 394. Dropping the effects frees 96 plus a gap of 12, and the middle row grows by that
    // 108, from 180 to 288. It stops at 300, as heights 1200 and 3000 show.
    const std::vector<Case> cases = {
        {"wide without modules", A::wideWithNone, kEveryModule, {1280, 744},
         {16, 0, 0, 0, 0, 96, 360, 166, 454.6883116883117, 346.6233766233766}},
        {"wide with modules", A::wideWithAll, kEveryModule, {1280, 744},
         {12, 214, 214, 96, 214, 96, 238, 166, 454.6883116883117, 346.6233766233766}},
        {"a wider middle region", A::wideWithAll, wideMiddle, {1280, 744},
         {12, 214, 214, 96, 214, 96, 238, 166, 418, 420}},
        {"phone form", A::compactAtFullSize, wideMiddle, {1280, 664},
         {6, 0, 0, 0, 0, 54, 166, 166, 454.6267029972752, 354.7465940054496}},
        {"upright, short", A::uprightWithNone, kEveryModule, {800, 600},
         {16, 0, 0, 0, 0, 96, 238, 166, 394, 0}},
        {"upright, tall", A::uprightWithNone, KivoModuleFootprint{}, {800, 1200}, {16, 0, 0, 0, 0, 96, 360, 300, 394, 0}},
        {"upright, very tall", A::uprightWithNone, KivoModuleFootprint{}, {800, 3000},
         {16, 0, 0, 0, 0, 96, 360, 300, 394, 0}},
        {"upright with all", A::uprightWithAll, kEveryModule, {800, 1400}, {12, 214, 214, 96, 214, 96, 360, 180, 394, 0}},
        {"upright without effects", A::uprightWithoutEffects, kEveryModule, {800, 1400},
         {12, 214, 214, 0, 214, 96, 360, 288, 394, 0}},
    };
    for (const Case& c : cases) {
        const KivoDeskBodyMetrics m = KivoDeskBodyMetrics::of(c.choice, c.footprint, c.size);
        const std::array<double, 10> got = {KivoDeskBodyMetrics::gapFor(c.choice), m.deckRegion, m.middleRegion,
                                            m.effectsRegion, m.modulesRow, m.bottomRow, m.decksRow, m.middle,
                                            m.deckColumn, m.middleColumn};
        // Columns are fractions of the width, hence the tolerance. The number in the message is
        // the position in the expected array, with the gap as #0.
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name << " #" << i;
    }
}

TEST(KivoModuleCatalogTest, OrderLookupsErrorsAndFootprints) {
    // Handed over out of order on purpose: the catalogue must return its own fixed order, whatever
    // order the specs arrive in.
    const KivoModuleCatalog catalog({bareSpec(KivoModule::recordSet), bareSpec(KivoModule::headphones),
                                     bareSpec(KivoModule::equalizer), bareSpec(KivoModule::gain),
                                     bareSpec(KivoModule::effects), bareSpec(KivoModule::loop)});
    QList<KivoModule> order;
    for (const KivoModuleSpec& spec : catalog.specs()) order.append(spec.module);
    EXPECT_EQ(order, (QList<KivoModule>{KivoModule::equalizer, KivoModule::gain, KivoModule::effects, KivoModule::loop,
                                        KivoModule::headphones, KivoModule::recordSet}));
    QList<KivoModule> tabs;
    for (const KivoModuleSpec* spec : catalog.submenuTabs()) tabs.append(spec->module);
    // Effects and recordSet are held by the catalogue but get no tab.
    EXPECT_EQ(tabs, (QList<KivoModule>{KivoModule::equalizer, KivoModule::gain, KivoModule::loop, KivoModule::headphones}));
    EXPECT_FALSE(catalog.has(KivoModule::hotCues));
    // Caught by hand because the name, message and value of the error are checked too; the
    // ADD_FAILURE catches a call that returns normally.
    try {
        catalog.spec(KivoModule::hotCues);
        ADD_FAILURE() << "a module not held has no spec";
    } catch (const KivoArgumentError& e) {
        EXPECT_EQ(e.name(), "module");
        EXPECT_EQ(e.message(), "is not in the catalog");
        EXPECT_EQ(e.value(), "hotCues");
    }
    try {
        KivoModuleCatalog twice({bareSpec(KivoModule::gain), bareSpec(KivoModule::tempoAndKey), bareSpec(KivoModule::gain)});
        ADD_FAILURE() << "two gain specs are refused";
    } catch (const KivoArgumentError& e) {
        EXPECT_EQ(e.name(), "specs");
        EXPECT_EQ(e.message(), "needs at most one spec per module");
        // The value lists the modules as given, repeats included, not just the duplicate.
        EXPECT_EQ(e.value(), "[gain, tempoAndKey, gain]");
    }

    struct Case {
        const char* what;
        QSet<KivoModule> chosen;
        KivoModuleFootprint footprint;
    };
    // Modules sharing a region do not add up; the region encloses them per dimension. The
    // equalizer needs 340 x 170, and headphones raise the height to 214 while the width stays 340.
    const Case cases[] = {
        {"the equalizer", {KivoModule::equalizer}, {kNone, {340, 170}, kNone, kNone}},
        {"equalizer and headphones enclose", {KivoModule::equalizer, KivoModule::headphones}, {kNone, {340, 214}, kNone, kNone}},
        {"a module the catalogue lacks adds nothing", {KivoModule::hotCues, KivoModule::filter}, {}},
        {"deck, effects and top bar", {KivoModule::loop, KivoModule::effects, KivoModule::recordSet},
         {{372, 214}, kNone, {640, 96}, {112, 48}}},
    };
    for (const Case& c : cases) EXPECT_EQ(catalog.footprint(c.chosen), c.footprint) << c.what;
}

TEST(KivoModuleChoiceStoreTest, ReadsThroughTheStoreFileAndEveryFailureGivesNoModules) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    {
        // The inner scope closes the file, which flushes it to disk before the store opens the
        // same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The stored name "tempoKey" stands for tempoAndKey, which differs from the enumerator's
        // spelling. The repeated equalizer collapses in the set, and the number 7 and "hotcues"
        // are skipped without spoiling the rest.
        file.write(R"({"kivo_dj.modules.v1": ["tempoKey", "equalizer", "equalizer", 7, "hotcues"]})");
    }
    // Loads the store before handing it over, so the choice is read from the file's contents.
    auto opener = [path] {
        auto store = std::make_shared<PreferenceStore>(path);
        store->load();
        return store;
    };
    EXPECT_EQ(testing::runTask(KivoModuleChoiceStore::load(opener)),
              (QSet<KivoModule>{KivoModule::equalizer, KivoModule::tempoAndKey}));

    // Has to exist before the failing load runs, or the message would be missed.
    testing::LogCapture log;
    // The return type is spelled out because a lambda that just throws would be deduced to return
    // void.
    const QSet<KivoModule> failed = testing::runTask(KivoModuleChoiceStore::load(
        []() -> std::shared_ptr<PreferenceStore> { throw std::runtime_error("the store is locked"); }));
    EXPECT_TRUE(failed.isEmpty());
    // Comparing with a one-element list also proves that the failure is logged once, with the
    // exception's own text at the end.
    EXPECT_EQ(log.startingWith("Kivo DJ module choice could not be read: "),
              QStringList{"Kivo DJ module choice could not be read: the store is locked"});
}

}  // namespace
}  // namespace quorvalen

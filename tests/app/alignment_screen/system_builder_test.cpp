/*
 * Checks the system builder from its plain calculations up to the whole widget on the route. Gaps,
 * texts and state edits are tested on values alone; the widgets are placed in a shown window whose
 * clock the tests advance by hand. The fixture plays the host: an edit leaves the builder through
 * its change callback and comes back through setWays(), so the tests read the result from the
 * builder's state after settling. Motion is judged by counting paint events after a first
 * uncounted stretch, which lets arriving animations finish.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/config_step/config_step_view.h"
#include "screens/ai_alignment/widgets/system_builder/coverage_band.h"
#include "screens/ai_alignment/widgets/system_builder/coverage_spectrum.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/ai_alignment/widgets/system_builder/speaker_glyph.h"
#include "screens/ai_alignment/widgets/system_builder/system_builder.h"
#include "screens/ai_alignment/widgets/system_builder/system_rack.h"
#include "screens/ai_alignment/widgets/system_builder/transducer_picker.h"
#include "screens/ai_alignment/widgets/system_builder/via_role_label.h"
#include "screens/device_control/puck/processor_puck_prefs.h"
#include "services/haptic_feedback.h"
#include "support/paint_counter.h"
#include "screen_fixture.h"
#include "scripted_controller.h"

namespace quorvalen {
namespace {

// The texts are the same for each band and none is selected, so the cases differ in their
// frequencies alone.
CoverageBand band(double from, double to) { return {"w", "w", from, to, false}; }

TEST(CoverageTest, GapsAreHolesBetweenSortedNeighbours) {
    struct Case {
        const char* name;
        QList<CoverageBand> bands;
        QList<CoverageGap> gaps;
    };
    // Bands are put in order first, then each is compared with its neighbour. In "sorted first"
    // the neighbours 40–450 and 800–19000 give the gap 450–800, although 40–1500 reaches across
    // it. In "touching" one band ends at 450 where the next begins, and equal edges leave no gap.
    const Case cases[] = {
        {"hole", {band(40, 450), band(800, 19000)}, {{450, 800}}},
        {"overlap", {band(30, 6000), band(800, 19000)}, {}},
        {"sorted first", {band(40, 1500), band(40, 450), band(800, 19000)}, {{450, 800}}},
        {"touching", {band(40, 450), band(450, 19000)}, {}},
        {"declared out of order", {band(800, 19000), band(40, 450)}, {{450, 800}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gapsBetween(c.bands), c.gaps);
    }
    EXPECT_EQ(gapsText({{450, 800}, {6000, 8000}}), QString::fromUtf8("450 Hz – 800 Hz, 6 kHz – 8 kHz"));
}

TEST(CoverageTest, FrequencyTextsAndPositions) {
    // The unit changes at 1000 Hz, and a decimal appears just where it is needed: 1500 gives "1.5
    // kHz" but 19000 gives "19 kHz".
    const std::pair<double, const char*> texts[] = {{800, "800 Hz"}, {19000, "19 kHz"}, {1500, "1.5 kHz"}, {40, "40 Hz"},
                                                    {1000, "1 kHz"}};
    for (const auto& [hz, text] : texts) EXPECT_EQ(frequencyText(hz), text) << hz;
    // Frequencies outside the axis are held at its ends, so 10 Hz and 30 kHz give exactly 0 and 1.
    // The middle is the geometric one: 632.456 is the square root of 20 × 20000.
    EXPECT_EQ(logPosition(10), 0.0);
    EXPECT_EQ(logPosition(30000), 1.0);
    EXPECT_NEAR(logPosition(632.456), 0.5, 1e-4);
    EXPECT_EQ(bandLabel(*TransducerCatalog::byId("cone-15-seca")), QString::fromUtf8("40 Hz – 450 Hz"));
    // Only positions glide; labels and selection change at once.
    QList<CoverageBand> from{band(40, 450)};
    QList<CoverageBand> to{{"w", "other", 400, 4500, true}, band(800, 19000)};
    const QList<CoverageBand> half = lerpBands(from, to, 0.5);
    // Halfway is taken on the logarithmic axis: the root of 40 × 400 is about 126.5 Hz, whereas a
    // linear mean would give 220 Hz.
    EXPECT_NEAR(half[0].fromHz, std::sqrt(40.0 * 400.0), 1e-6);
    EXPECT_EQ(half[0].label, "other");
    EXPECT_TRUE(half[0].selected);
    // The second band has no counterpart in the old list, so it stands at its target from the
    // beginning.
    EXPECT_EQ(half[1].fromHz, 800);
}

TEST(ViaRoleLabelTest, EachLanguage) {
    struct Case {
        AppLocale locale;
        const char* grave;
        const char* medio;
    };
    for (const Case& c : {Case{AppLocale::english(), "low", "mid"}, Case{AppLocale::spanish(), "graves", "medios"},
                          Case{AppLocale::brazilianPortuguese(), "grave", "médio"}}) {
        const AppLocalizations& l10n = lookupAppLocalizations(c.locale);
        EXPECT_EQ(viaRoleLabel(l10n, "grave"), QString::fromUtf8(c.grave));
        EXPECT_EQ(viaRoleLabel(l10n, "medio"), QString::fromUtf8(c.medio));
        // Tweeter reads the same in the three languages, and a role without a translation, such as
        // "horn", comes back as it was given.
        EXPECT_EQ(viaRoleLabel(l10n, "tweeter"), "tweeter");
        EXPECT_EQ(viaRoleLabel(l10n, "horn"), "horn");
    }
}

TEST(SystemBuilderStateTest, EditsReplaceTheCurrentWay) {
    // The state takes no locale of its own, so the "Way 1" in its band labels comes from the
    // active one. It has to be set before bands() is read.
    syncActiveLocale(AppLocale::english());
    SystemBuilderState state;
    // One complete way, one without a transducer and one whose role and class are both unknown;
    // the checks below lean on these differences.
    state.ways = {AiViaConfig{"grave", "grave", ViaTransducer{"cone-15-seca", 4}, {3}},
                  AiViaConfig{"medio", "medio", std::nullopt, {0, 2}}, AiViaConfig{"odd", "horn", ViaTransducer{"gone", 1}, {}}};
    // An index beyond the list is kept as it is and clamped when read: 7 of three ways gives 2,
    // the last one.
    state.selectedIndex = 7;
    EXPECT_EQ(state.clampedIndex(), 2);
    state.selectedIndex = 0;
    // Edits return a new list and leave the state alone, which is why the later calls still start
    // from the original ways. A new role brings its default class but keeps the quantity of 4.
    const QList<AiViaConfig> tweeter = state.updateRole("tweeter");
    EXPECT_EQ(tweeter[0].role, "tweeter");
    EXPECT_EQ(tweeter[0].transducer, (ViaTransducer{"tweeter-super_tweeter", 4}));
    EXPECT_EQ(tweeter[1], state.ways[1]);
    // Channels are sorted on the way in, whatever the order of the taps.
    EXPECT_EQ(state.updateChannels({5, 1, 3})[0].channels, QList<int>({1, 3, 5}));
    // Collects what the other ways hold: 0 and 2 from "medio", but not the 3 that belongs to
    // "grave" itself.
    EXPECT_EQ(state.channelsTakenBy("grave"), QSet<int>({0, 2}));
    // No band for a way without a transducer or with an unknown class; the current way's band is selected.
    const QList<CoverageBand> bands = state.bands();
    ASSERT_EQ(bands.size(), 1);
    EXPECT_EQ(bands[0].label, QString::fromUtf8("Way 1 · ") + TransducerCatalog::byId("cone-15-seca")->label());
    EXPECT_TRUE(bands[0].selected);
    // The answer is a position in the list. Ways 0 and 1 have channels, so the third, at index 2,
    // is the first without.
    EXPECT_EQ(state.firstWayWithoutOutput(), 2);
    // Choosing a role of a way without transducer gives it one of quantity 1.
    state.selectedIndex = 1;
    EXPECT_EQ(state.updateRole("sub")[1].transducer, (ViaTransducer{"cone-18-subwoofer", 1}));
}

TEST(CoverageSpectrumTest, HeightFollowsTheBands) {
    ShownApp shown;
    auto* spectrum = new CoverageSpectrum(shown.app.scheduler(), {band(40, 450)});
    shown.column->addWidget(spectrum);
    shown.settle();
    // One band gives 60 px and five give 188 px below, so (188 − 60) / 4 makes 32 px for each band
    // added.
    EXPECT_EQ(spectrum->height(), 60);
    spectrum->setBands({band(25, 200), band(40, 450), band(45, 6000), band(800, 19000), band(5000, 19000)});
    shown.settle();
    EXPECT_EQ(spectrum->height(), 188);
    // A new set slides over 520 ms from where the bands were drawn.
    shown.advance(Millis(100));
    // After 100 ms the first band is still on its way from 40 to 25 Hz, so it has to lie strictly
    // between the two.
    EXPECT_LT(spectrum->drawnBands()[0].fromHz, 40);
    EXPECT_GT(spectrum->drawnBands()[0].fromHz, 25);
    shown.advance(Millis(600));
    EXPECT_EQ(spectrum->drawnBands()[0].fromHz, 25);
    // Only the selection changing moves nothing.
    QList<CoverageBand> selected = spectrum->bands();
    selected[2].selected = true;
    spectrum->setBands(selected);
    EXPECT_EQ(spectrum->drawnBands(), selected);
}

// The gaps' pulse is the spectrum's only motion at rest: with no gap it does not run at all.
TEST(CoverageSpectrumTest, ThePulseRunsOnlyWhileThereAreGaps) {
    ShownApp shown;
    const QList<CoverageBand> covered{band(40, 450), band(45, 6000), band(5000, 19000)};
    const QList<CoverageBand> holed{band(40, 450), band(800, 19000)};
    // Makes sure the two sets really are what their names say; otherwise the pulse checks would
    // prove nothing.
    ASSERT_TRUE(gapsBetween(covered).isEmpty());
    ASSERT_FALSE(gapsBetween(holed).isEmpty());
    auto* spectrum = new CoverageSpectrum(shown.app.scheduler(), covered);
    shown.column->addWidget(spectrum);
    shown.settle();
    EXPECT_FALSE(spectrum->pulsing());
    spectrum->setBands(holed);
    EXPECT_TRUE(spectrum->pulsing());
    // Frame by frame, as the event loop delivers them.
    const auto run = [&] {
        // 56 frames of 16 ms make 896 ms, longer than the 520 ms slide of a new set of bands.
        for (int i = 0; i < 56; ++i) shown.advance(Millis(16));
    };
    // Runs once without counting, so that the slide to the new bands is over and the paints
    // counted next come from the pulse.
    run();
    testing::PaintCounter counter(spectrum->window());
    run();
    EXPECT_GT(counter.paintsOf("quorvalen::CoverageSpectrum"), 10) << counter.painted().toStdString();
    spectrum->setBands(covered);
    EXPECT_FALSE(spectrum->pulsing());
    // The bands still slide to their new places after the pulse has stopped. This run lets them
    // arrive; the one after it has to be free of paints.
    run();
    counter.reset();
    run();
    EXPECT_EQ(counter.paintsOf("quorvalen::CoverageSpectrum"), 0) << counter.painted().toStdString();
}

// A builder in a shown window whose caller keeps the list and hands it back, like its hosts do.
class SystemBuilderTest : public ::testing::Test {
protected:
    // May be called several times in one test: a new window and a new builder then replace the
    // previous ones, so pointers to earlier child widgets must not be kept.
    void build(QList<AiViaConfig> ways, QSize size = {400, 1400}) {
        shown = std::make_unique<ShownApp>(AppLocale::english(), size);
        // The receiver is global and captures this fixture, so TearDown() has to take it out
        // before the fixture goes.
        HapticFeedback::setReceiverForTesting([this](HapticImpact impact) { haptics.push_back(impact); });
        builder = new SystemBuilder(std::move(ways), {.scheduler = shown->app.scheduler(),
                                                      .channelCount = 12,
                                                      .onChanged =
                                                          [this](QList<AiViaConfig> next) {
                                                              // Recorded before the list is moved on into the
                                                              // builder; after the move there would be nothing
                                                              // left to copy.
                                                              changes.push_back(next);
                                                              builder->setWays(std::move(next));
                                                          },
                                                      .pointer = &pointer});
        shown->column->addWidget(builder);
        // The stretch takes the spare height of the window, so the builder keeps the height it
        // asks for.
        shown->column->addStretch(1);
        settle();
        // The speakers come in over half a second.
        shown->advance(Millis(900));
        settle();
    }
    // Both settings outlast a test. Animations are switched on again here as well, so that a test
    // that stops early after switching them off does not affect the next one.
    void TearDown() override {
        HapticFeedback::setReceiverForTesting({});
        MotionSettings::setAnimationsEnabled(true);
    }
    void settle() {
        shown->settle();
        shown->settle();
    }
    // Looks up by object name and type. The result is null both when no such child exists and when
    // it has another type, and several tests use that to show that a control is absent.
    template <typename T = QWidget>
    T* find(const QString& key) const {
        return builder->findChild<T*>(key);
    }
    // Settles after the click, so that the edit has gone out through the callback and come back
    // before the next check.
    void click(const QString& key) {
        QWidget* widget = find(key);
        ASSERT_NE(widget, nullptr) << key.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    const AiViaConfig& current() const { return builder->state().via(); }
    // Reads the selection from what the rack draws, not from the state: the slot whose name is in
    // the accent colour. The tests compare it with clampedIndex() to see that both agree; -1 means
    // no slot is marked.
    int selectedSlot() const {
        const QList<RackSlot*> rackSlots = builder->rack()->rackSlots();
        for (int i = 0; i < rackSlots.size(); ++i)
            if (rackSlots[i]->findChild<QLabel*>("ai_rack_name")->palette().color(QPalette::WindowText) ==
                QuorvalenTheme::of(builder).accent)
                return i;
        return -1;
    }

    std::unique_ptr<ShownApp> shown;
    SystemBuilderPointer pointer;
    SystemBuilder* builder = nullptr;
    std::vector<QList<AiViaConfig>> changes;
    std::vector<HapticImpact> haptics;
};

TEST_F(SystemBuilderTest, ShorterListKeepsTheSelectionClamped) {
    build(defaultViasFor(5));
    builder->choose(4);
    settle();
    EXPECT_EQ(selectedSlot(), 4);
    // The current way, index 4, no longer exists in a list of two, so the selection falls back to
    // the last way, index 1. Title, role box, rack and spectrum all have to follow.
    builder->setWays(defaultViasFor(2));
    settle();
    EXPECT_EQ(builder->state().clampedIndex(), 1);
    EXPECT_EQ(selectedSlot(), 1);
    EXPECT_EQ(find<QLabel>("ai_picker_title")->text(), "WAY 2");
    // Keys of the picker's controls end in the id of the current way, so finding this one shows
    // that the picker was switched to the second way.
    EXPECT_NE(find("ai_role_agudo"), nullptr);
    const QList<CoverageBand> bands = builder->spectrum()->bands();
    ASSERT_EQ(bands.size(), 2);
    EXPECT_FALSE(bands[0].selected);
    EXPECT_TRUE(bands[1].selected);
    // The default two ways leave a hole between the woofer and the driver.
    auto* notice = find<InfoChip>("ai_coverage_gap_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(builder));
    EXPECT_EQ(notice->text(), QString::fromUtf8("No coverage: 450 Hz – 800 Hz"));
    EXPECT_TRUE(find<HelpButton>("ai_coverage_gap_help")->paragraphs().first().startsWith(
        QString::fromUtf8("This system does not cover 450 Hz – 800 Hz. If that is the design")));
    // Another class in a slot brings its speakers in anew.
    shown->advance(Millis(600));
    settle();
    EXPECT_TRUE(testing::saveScreenshot(builder, "ai_builder_two_ways_gap"));
    // A tap on a slot makes its way the current one.
    QTest::mouseClick(builder->rack()->rackSlots()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(builder->state().clampedIndex(), 0);
    EXPECT_EQ(selectedSlot(), 0);
}

TEST_F(SystemBuilderTest, ChannelTilesMarkFreeOutputsOnly) {
    QList<AiViaConfig> ways = defaultViasFor(3);
    // Output 9 is given to both ways on purpose, while 7 belongs to the second alone; the two
    // cases behave differently below.
    ways[1].channels = {7, 9};
    ways[0].channels = {9};
    build(ways);
    EXPECT_TRUE(find("ai_channel_grave_0") != nullptr);
    // Keys count outputs from 0 and the tiles show them from 1, so key 11 reads "12".
    EXPECT_EQ(find<QAbstractButton>("ai_channel_grave_11")->text(), "12");
    click("ai_channel_grave_4");
    click("ai_channel_grave_1");
    // The 9 that was there from the start stays, and the two taps are sorted in among it.
    EXPECT_EQ(current().channels, QList<int>({1, 4, 9}));
    EXPECT_EQ(haptics, std::vector<HapticImpact>({HapticImpact::light, HapticImpact::light}));
    // Another way's output is inert; one held by both stays.
    click("ai_channel_grave_7");
    click("ai_channel_grave_9");
    EXPECT_EQ(current().channels, QList<int>({1, 4, 9}));
    EXPECT_FALSE(find<QWidget>("ai_channel_grave_9")->isEnabled());
    // A marked tile is removed again.
    click("ai_channel_grave_4");
    EXPECT_EQ(current().channels, QList<int>({1, 9}));
}

TEST_F(SystemBuilderTest, QuantityStaysWithinOneTo96) {
    struct Case {
        int quantity;
        bool minus, plus;
    };
    // The button for a step that cannot be taken is missing altogether: no minus at 1, no plus at
    // 96. A quantity of 0 from outside is shown as it is, and plus then leads to 1.
    for (const Case c : {Case{1, false, true}, Case{96, true, false}, Case{0, false, true}, Case{12, true, true}}) {
        SCOPED_TRACE(c.quantity);
        QList<AiViaConfig> ways = defaultViasFor(2);
        ways[0].transducer->quantity = c.quantity;
        build(ways);
        EXPECT_EQ(find<QLabel>("ai_qty_value")->text(), QString::number(c.quantity));
        EXPECT_EQ(find("ai_qty_minus_grave") != nullptr, c.minus);
        EXPECT_EQ(find("ai_qty_plus_grave") != nullptr, c.plus);
        if (c.plus) {
            click("ai_qty_plus_grave_face");
            EXPECT_EQ(current().transducer->quantity, c.quantity + 1);
        }
    }
}

TEST_F(SystemBuilderTest, HoldingPlusRisesOneAtATimeAndStopsAt96) {
    QList<AiViaConfig> ways = defaultViasFor(2);
    ways[0].transducer->quantity = 90;
    build(ways);
    QWidget* face = find("ai_qty_plus_grave_face");
    ASSERT_NE(face, nullptr);
    // Pressed and not released, so from here on the count rises by the passing of time alone.
    QTest::mousePress(face, Qt::LeftButton, {}, face->rect().center());
    settle();
    // The press by itself changes nothing yet. The first step comes after 300 ms and the following
    // ones every 120 ms, which gives 91 and then 92.
    EXPECT_EQ(current().transducer->quantity, 90);
    shown->advance(Millis(300));
    settle();
    EXPECT_EQ(current().transducer->quantity, 91);
    shown->advance(Millis(120));
    settle();
    EXPECT_EQ(current().transducer->quantity, 92);
    // Past 1.2 s the extra steps of a repeat report the count shown again.
    for (int i = 0; i < 7; ++i) {
        shown->advance(Millis(120));
        settle();
    }
    // Seven repeats from 92 would reach 99, so the limit of 96 has been met on the way.
    EXPECT_EQ(current().transducer->quantity, 96);
    // The plus button is gone although the mouse is still down. The ten further repeats check that
    // the hold does not go on counting without it.
    EXPECT_EQ(find("ai_qty_plus_grave"), nullptr);
    for (int i = 0; i < 10; ++i) {
        shown->advance(Millis(120));
        settle();
    }
    EXPECT_EQ(current().transducer->quantity, 96);
}

TEST_F(SystemBuilderTest, RoleAndClassDrawTheDefaultsAndTheUnknown) {
    QList<AiViaConfig> ways{AiViaConfig{"grave", "grave", ViaTransducer{"cone-15-seca", 4}, {0}},
                            AiViaConfig{"medio", "medio", std::nullopt, {1}},
                            AiViaConfig{"odd", "horn", ViaTransducer{"gone-class", 2}, {}}};
    build(ways);
    auto* role = find<QComboBox>("ai_role_grave");
    ASSERT_NE(role, nullptr);
    role->setCurrentIndex(4);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user. It is emitted by hand to play that choice.
    emit role->activated(4);
    settle();
    EXPECT_EQ(current().role, "tweeter");
    EXPECT_EQ(current().transducer, (ViaTransducer{"tweeter-super_tweeter", 4}));

    // Without a transducer: the role's default class, its band and a count of 1 are shown, none is declared.
    builder->choose(1);
    settle();
    EXPECT_EQ(find<QComboBox>("ai_transducer_medio")->currentData().toString(), "cone-10-seca");
    EXPECT_EQ(find<QLabel>("ai_qty_value")->text(), "1");
    EXPECT_TRUE(find("ai_band_chip")->isVisibleTo(builder));
    EXPECT_EQ(find<InfoChip>("ai_band_chip")->text(), "Crossover allowed: 45 Hz to 6 kHz");
    EXPECT_FALSE(current().transducer.has_value());
    EXPECT_EQ(builder->rack()->rackSlots()[1]->findChild<QLabel*>("ai_rack_missing")->text(), "no transducer");
    // The first edit turns the shown defaults into a declaration: the default class, and the shown
    // count of 1 raised to 2.
    click("ai_qty_plus_medio_face");
    EXPECT_EQ(current().transducer, (ViaTransducer{"cone-10-seca", 2}));

    // An unknown class: no band, no class and no band chip; the rack says so.
    builder->choose(2);
    settle();
    // Neither box has an entry for the unknown values, and an index of -1 leaves them blank
    // instead of showing some other choice.
    EXPECT_EQ(find<QComboBox>("ai_transducer_odd")->currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("ai_role_odd")->currentIndex(), -1);
    // The chip may be absent or merely hidden, and both count as not shown.
    EXPECT_FALSE(find("ai_band_chip") && find("ai_band_chip")->isVisibleTo(builder));
    EXPECT_EQ(builder->rack()->rackSlots()[2]->findChild<QLabel*>("ai_rack_missing")->text(),
              QString::fromUtf8("speaker not recognized — declare it again"));
    // The first way has its tweeter and the second was declared by the click on plus, so the
    // unknown one is the single way without a band.
    EXPECT_EQ(builder->spectrum()->bands().size(), 2);
    EXPECT_TRUE(find("ai_rack_warn_odd")->isVisibleTo(builder));
    EXPECT_FALSE(find("ai_rack_warn_grave")->isVisibleTo(builder));
    shown->advance(Millis(700));
    settle();
    EXPECT_TRUE(testing::saveScreenshot(builder, "ai_builder_unknown_class"));
}

TEST_F(SystemBuilderTest, TwelveTransducersShowEightGlyphsAndTheCount) {
    struct Case {
        int quantity;
        int glyphs;
        bool badge;
    };
    // Eight is the most a slot draws, and exactly eight still needs no badge. The badge gives the
    // whole quantity, "×12", not the four left out.
    for (const Case c : {Case{12, 8, true}, Case{8, 8, false}, Case{3, 3, false}}) {
        SCOPED_TRACE(c.quantity);
        QList<AiViaConfig> ways = defaultViasFor(2);
        ways[0].transducer->quantity = c.quantity;
        build(ways);
        GlyphRow* row = builder->rack()->rackSlots()[0]->glyphRow();
        EXPECT_EQ(row->glyphs().size(), c.glyphs);
        auto* badge = row->findChild<QLabel*>("ai_rack_overflow_badge");
        // The badge exists in each of the cases and is shown or hidden, so its visibility is
        // checked rather than its presence.
        EXPECT_EQ(badge->isVisibleTo(row), c.badge);
        if (c.badge) EXPECT_EQ(badge->text(), QString::fromUtf8("×12"));
    }
}

// The selected way's speakers breathe: each frame paints only the drawings whose step of the breath changed, alone
// over the pixels kept under them (nothing under them is painted again), and the rack then shows what a whole
// repaint shows. The coverage spectrum's pulsing gaps are painted only when their fill changes.
TEST_F(SystemBuilderTest, TheBreathingSpeakersPaintAloneAndShowWhatAWholeRepaintShows) {
    QList<AiViaConfig> ways = defaultViasFor(2);
    ways[0].transducer->quantity = 3;
    build(ways);
    GlyphRow* row = builder->rack()->rackSlots()[0]->glyphRow();
    ASSERT_EQ(row->glyphs().size(), 3);
    auto* spectrum = find<CoverageSpectrum>("ai_coverage_spectrum");
    ASSERT_NE(spectrum, nullptr);
    // The test clock paints a window once per step: alone, with nothing else moving on the page, the speakers'
    // frames are those painted; the processor button's breath is left out.
    const std::shared_ptr<void> restore(nullptr, [](void*) { ProcessorPuckPrefs::enabled().setValue(true); });
    ProcessorPuckPrefs::enabled().setValue(false);
    spectrum->hide();
    const int frames = 88;  // about a breath of 1.4 s
    const auto breathe = [&] {
        for (int i = 0; i < frames; ++i) shown->advance(Millis(16));
    };
    // One breath passes uncounted, so that whatever was still arriving after the build is finished
    // before the counter starts.
    breathe();
    testing::PaintCounter counter(row->window());
    breathe();
    const int glyphPaints = counter.paintsOf("quorvalen::SpeakerGlyph");
    // Each glyph once per frame of the breath, at the rack's frame rate, and at most once per step of the breath.
    const int breathFrames = int(SystemRack::kPulse / SystemRack::kPulseFrame);
    EXPECT_GE(glyphPaints, 3 * (breathFrames - 2)) << counter.painted().toStdString();
    EXPECT_LE(glyphPaints, 3 * (breathFrames + 2)) << counter.painted().toStdString();
    // The second limit comes from the drawing: a glyph has kPhaseSteps different pictures per
    // breath. One more for each of the three glyphs covers starting in the middle of a step.
    EXPECT_LE(glyphPaints, 3 * SpeakerPainter::kPhaseSteps + 3) << counter.painted().toStdString();
    // The total equals the glyphs' share, so neither the slot under them nor anything else in the
    // window was painted.
    EXPECT_EQ(counter.paints(), glyphPaints) << counter.painted().toStdString();
    QWidget& window = *row->window();
    const QRect area(row->mapTo(&window, QPoint(0, 0)), row->size());
    // Reads the pixels from the screen. Rendering the widget again would paint everything anew and
    // hide a difference left by the partial paints.
    const auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage().copy(area); };
    // Has to be taken before the repaint below, which overwrites what the separate paints left on
    // the screen.
    const QImage alone = onScreen();
    // The rack slot under the glyphs paints itself and them again.
    builder->rack()->rackSlots()[0]->repaint();
    EXPECT_EQ(onScreen(), alone);

    // The spectrum's gaps pulse: painted only when their fill's colour changes (30 levels up and down every 1.8 s),
    // not on every frame.
    ASSERT_FALSE(gapsBetween(spectrum->bands()).isEmpty());
    spectrum->show();
    breathe();
    counter.reset();
    breathe();
    EXPECT_GT(counter.paintsOf("quorvalen::CoverageSpectrum"), 10) << counter.painted().toStdString();
    // 88 × 2 / 3 gives 58 in whole numbers. With 60 changes of level in 1.8 s, the 1.4 s measured
    // here should bring about 47 paints, fewer than one per frame.
    EXPECT_LT(counter.paintsOf("quorvalen::CoverageSpectrum"), frames * 2 / 3) << counter.painted().toStdString();
}

// The processor button's breath and the rack's ride one clock: each of the button's frames is painted in the same
// pass of the window as a frame of the speakers, not on a wake-up of its own.
TEST_F(SystemBuilderTest, TheButtonsBreathIsPaintedInTheSpeakersPass) {
    QList<AiViaConfig> ways = defaultViasFor(2);
    build(ways);
    // The pulsing gaps would cause passes of their own; hidden, they leave the speakers and the
    // button.
    find<CoverageSpectrum>("ai_coverage_spectrum")->hide();
    QWidget& window = *builder->window();
    // Each update request the window takes is one pass; the paints are noted with the pass they came in.
    struct Passes : QObject {
        QWidget* window = nullptr;
        int pass = 0;
        QList<int> button, speakers;
        // Installed on the application, so it sees the events of all widgets. The window's update
        // request arrives before the paints it causes, so raising the number first gives those
        // paints the same pass. Returning false lets the events go on to their receivers.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::UpdateRequest && watched == window) ++pass;
            // Compares by class name through the meta-object, so a renamed class or namespace
            // would leave the list empty.
            if (event->type() == QEvent::Paint && watched->inherits("quorvalen::PuckBody")) button << pass;
            if (event->type() == QEvent::Paint && watched->inherits("quorvalen::SpeakerGlyph")) speakers << pass;
            return false;
        }
    } passes;
    passes.window = &window;
    for (int i = 0; i < 20; ++i) shown->advance(Millis(16));
    qApp->installEventFilter(&passes);
    for (int i = 0; i < 88; ++i) shown->advance(Millis(16));
    qApp->removeEventFilter(&passes);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GE(passes.button.size(), 10);
    for (int pass : passes.button) EXPECT_TRUE(passes.speakers.contains(pass)) << "pass " << pass;
}

TEST_F(SystemBuilderTest, ReducedMotionHoldsTheRackStill) {
    // Switched off before the builder is made, so that the speakers' entry is covered as well as
    // the breath.
    MotionSettings::setAnimationsEnabled(false);
    QList<AiViaConfig> ways = defaultViasFor(2);
    ways[0].transducer->quantity = 3;
    build(ways);
    shown->advance(Millis(700));
    EXPECT_EQ(builder->rack()->pulse(), 0.0);
    const QList<SpeakerGlyph*> glyphs = builder->rack()->rackSlots()[0]->glyphRow()->glyphs();
    // An appearance of 1.0 is the finished state: without motion the speakers have to be there in
    // full and not be left at the start of their entry.
    for (SpeakerGlyph* glyph : glyphs) EXPECT_EQ(glyph->appearance(), 1.0);
    MotionSettings::setAnimationsEnabled(true);
}

TEST_F(SystemBuilderTest, PointerBlinksTheFirstWayWithoutOutput) {
    QList<AiViaConfig> ways = defaultViasFor(3);
    // The distance from the start of the list is the way's index, so way 0 gets output 0, way 1
    // output 1 and way 2 output 2.
    for (AiViaConfig& way : ways) way.channels = {int(&way - ways.data())};
    build(ways);
    // With an output in each way there is nothing to point at, so the call has to leave the
    // builder alone.
    pointer.pointAtWayWithNoOutput();
    settle();
    EXPECT_FALSE(builder->isBlinking());
    ways[2].channels.clear();
    builder->setWays(ways);
    // The pointer handed over in build() is the host's way to call into the builder. It both makes
    // the third way current and starts its blinking.
    pointer.pointAtWayWithNoOutput();
    settle();
    EXPECT_EQ(builder->state().clampedIndex(), 2);
    EXPECT_TRUE(builder->isBlinking());
    EXPECT_TRUE(find("ai_channels_pointed")->isVisibleTo(builder));
    shown->advance(Millis(250));
    EXPECT_TRUE(testing::saveScreenshot(builder, "ai_builder_pointed"));
    // By now 1650 ms have passed since the call, and the blinking has to have ended by itself.
    shown->advance(Millis(1400));
    settle();
    EXPECT_FALSE(builder->isBlinking());
    EXPECT_FALSE(find("ai_channels_pointed")->isVisibleTo(builder));
}

TEST_F(SystemBuilderTest, RackStandsBesideThePickerFrom720) {
    build(defaultViasFor(5), {1280, 1000});
    EXPECT_TRUE(builder->sideBySide());
    EXPECT_EQ(builder->rack()->y(), builder->picker()->y());
    // The two columns share the width five to six, with a tolerance for the space around them.
    EXPECT_NEAR(double(builder->rack()->width()) / builder->picker()->width(), 5.0 / 6.0, 0.05);
    EXPECT_TRUE(testing::saveScreenshot(builder, "ai_builder_1280"));
    // The window and the host inside it are both resized, so that the builder really gets the
    // narrower width. At 700 the rack goes above the picker.
    shown->app.window().resize(700, 1000);
    shown->host->resize(700, 1000);
    settle();
    EXPECT_FALSE(builder->sideBySide());
    EXPECT_LT(builder->rack()->y(), builder->picker()->y());
}

TEST_F(SystemBuilderTest, NoBandGivesTheHint) {
    build({AiViaConfig{"grave", "grave", std::nullopt, {}}});
    EXPECT_TRUE(find("ai_coverage_hint")->isVisibleTo(builder));
    EXPECT_FALSE(find("ai_coverage_spectrum")->isVisibleTo(builder));
    // The hint replaces the spectrum, which is merely hidden, while the notice about gaps does not
    // exist at all: without bands there are no neighbours to compare.
    EXPECT_EQ(find("ai_coverage_gap_notice"), nullptr);
}

// The builder inside the configuration step on the route.
TEST_F(AlignmentScreenTest, ConfigurationStoresTheTappedChannelsSorted) {
    open();
    AiAlignmentFlowState config;
    config.step = AiAlignmentStep::config;
    show(config);
    auto* view = qobject_cast<ConfigStepView*>(screen->stepView());
    ASSERT_NE(view, nullptr);
    // Tapped in falling order, so the stored {1, 4} shows the sorting and not the order of the
    // taps.
    for (const char* key : {"ai_channel_grave_4", "ai_channel_grave_1"}) {
        QWidget* tile = find<QWidget>(key);
        ASSERT_NE(tile, nullptr) << key;
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        settle();
    }
    EXPECT_EQ(view->vias()[0].channels, QList<int>({1, 4}));
    // The first way now has outputs and drops out of the message, which counts the remaining ways
    // from 1.
    EXPECT_EQ(find<QLabel>("ai_config_missing_status")->text(), "Missing channels: Way 2, Way 3");
}

}  // namespace
}  // namespace quorvalen

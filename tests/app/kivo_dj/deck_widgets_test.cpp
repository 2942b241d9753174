/*
 * Exercises deck widgets with their real controllers over engine doubles: seek lane, scratch lane,
 * headphone cue, loop, effects and the automatic passage. Input arrives as mouse or touch events
 * or as direct controller calls; results are read from the double's records, from a new engine
 * snapshot, or from labels and accessible names. Widgets that show engine state follow it through
 * snapshots the tests hand on themselves, with holder.setValue or sound.snapshot. Long presses and
 * timed notices run on a scheduler the tests advance, so they cost no real waiting. Windows are
 * declared after the controllers, so widgets are destroyed before what they refer to.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include "desk_window.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/auto_transition_controller.h"
#include "screens/kivo_dj/deck/deck_controls_controller.h"
#include "screens/kivo_dj/deck/deck_seek_controller.h"
#include "screens/kivo_dj/deck/deck_surfaces.h"
#include "screens/kivo_dj/deck/loop_controls.h"
#include "screens/kivo_dj/deck/passage_control.h"
#include "screens/kivo_dj/deck/scratch_controller.h"
#include "screens/kivo_dj/fx/effects_controller.h"
#include "screens/kivo_dj/fx/effects_widgets.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/outputs/cue_controls.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "sound_path_rig.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;
using testing::saveScreenshot;
using testing::settle;
using testing::SoundPathRig;

// A plain dark block standing for a lane's waveform or a track overview.
QWidget* block(const QString& text, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("background: %1; color: #9A9AA2;").arg(colour.name()));
    return label;
}

// A missing child is recorded as a failure, but the test goes on and the caller gets null. Just
// the first match is returned, so keys that occur twice in a window are looked up with
// findChildren instead.
template <typename T>
T* find(QWidget* root, const QString& key) {
    T* found = root->findChild<T*>(key);
    EXPECT_NE(found, nullptr) << key.toStdString();
    return found;
}

// Builds the event by hand so that the test chooses its time stamp. A move names no button as its
// cause but still has the left one held; a release names the left button and has none held.
// sendEvent delivers at once, so the effect can be checked on the next line.
void sendMouse(QWidget* target, QEvent::Type type, QPointF at, qulonglong time) {
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(target, &event);
}

// Deck A's lane with its scratch, seek and overview over the engine double behind the gate.
struct LaneRig {
    SoundPathRig sound;
    // Refilled by refresh alone. After a loadTrack or setDeckState it still holds the earlier
    // state until refresh is called.
    ListenableValue<KivoSnapshot> holder{sound.engine.readSnapshot()};
    ListenableValue<KivoWavePositions> positions;
    std::unique_ptr<ScratchController> scratch;
    std::unique_ptr<DeckSeekController> seek;
    std::unique_ptr<QWidget> window = deskWindow(476, 120, AppLocale::english());
    DeckSeekLane* lane = nullptr;
    DeckOverviewTouch* strip = nullptr;

    LaneRig() {
        // The output is set on the engine double and also published through routes, because the
        // scratch controller below watches routes for the active output.
        sound.controls.setOutput(OutputKind::cable, "Line", 2);
        sound.snapshot();
        sound.routes.publishFromEngine(ActiveAudioOutput{OutputKind::cable, QStringLiteral("Line"), 2});
        scratch = std::make_unique<ScratchController>(DeckId::a, sound.gated(), [this](auto listener) {
            return sound.routes.watchActiveOutput(std::move(listener));
        });
        // The seek controller asks through this pointer whether the scratch is armed, at the time
        // it needs to know. seek is declared after scratch and so destroyed before it, which keeps
        // the pointer valid.
        ScratchController* s = scratch.get();
        seek = std::make_unique<DeckSeekController>(DeckId::a, sound.engine, holder, *scratch, [s] { return s->armed(); });
        auto* scratchLane = new ScratchLane(*scratch, block(QStringLiteral("waveform"), QColor(0x20, 0x18, 0x22)));
        strip = new DeckOverviewTouch(*seek, positions, sound.scheduler, block(QString(), QColor(0x30, 0x30, 0x36)));
        lane = new DeckSeekLane(*seek, 11, scratchLane, strip);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lane);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~LaneRig() {
        // The widgets go first, as they hold references to both controllers. The scratch is
        // disposed next, while sound and its routes still exist.
        window.reset();
        scratch->dispose();
    }
    QList<std::int64_t> seeks() const { return sound.controls.seeks(DeckId::a); }
    // Copies the engine's present state into holder, then lets queued work run so that the widgets
    // have caught up when it returns.
    void refresh() {
        holder.setValue(sound.engine.readSnapshot());
        settle();
    }
};

TEST(DeckSeekLaneTest, ADragToTheLeftSeeksAheadOfTheOrigin) {
    LaneRig rig;
    // 48000 frames make one second here, so the track lasts 200 s and the deck stands at 2 s.
    rig.sound.controls.loadTrack(DeckId::a, 48000 * 200);
    rig.sound.controls.setPosition(DeckId::a, 96000);
    ASSERT_EQ(rig.lane->width(), 476);
    // Twice the 11 given to the lane, spread over 440 of its 476 pixels: 0.05 s per pixel.
    EXPECT_DOUBLE_EQ(rig.lane->secondsPerPixel(), 22.0 / 440);
    QTest::mousePress(rig.lane, Qt::LeftButton, {}, QPoint(300, 40));
    QTest::mouseMove(rig.lane, QPoint(290, 40));
    QTest::mouseMove(rig.lane, QPoint(280, 40));
    QTest::mouseRelease(rig.lane, Qt::LeftButton, {}, QPoint(280, 40));
    // One seek for each of the two moves and none for the press or the release. The whole drag is
    // 20 pixels to the left, 20 * 0.05 = 1 s, so the last seek lies 48000 frames after the origin:
    // 144000.
    ASSERT_EQ(rig.seeks().size(), 2);
    EXPECT_EQ(rig.seeks().last(), 96000 + 48000);
    // 75.4 s reads 1:15, as the fraction is dropped. The refresh is needed too: holder still has
    // the snapshot taken before loadTrack.
    rig.positions.setValue(KivoWavePositions{75.4, 0});
    rig.refresh();
    QLabel* clock = find<QLabel>(rig.window.get(), DeckOverviewTouch::elapsedKey(DeckId::a));
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
    EXPECT_EQ(clock->text(), "1:15");
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_deck_seek_lane"));
}

TEST(DeckSeekLaneTest, OverviewTapsLongPressesAndTheClock) {
    // Minutes are not split into hours, so 3600 s reads 60:00; 75 s is 1 * 60 + 15.
    EXPECT_EQ(DeckOverviewTouch::clock(0), "0:00");
    EXPECT_EQ(DeckOverviewTouch::clock(75), "1:15");
    EXPECT_EQ(DeckOverviewTouch::clock(3600), "60:00");
    LaneRig rig;
    EXPECT_FALSE(find<QLabel>(rig.window.get(), "kivoDjDeckElapsed-a")->isVisible()) << "no track, no clock";
    EXPECT_EQ(rig.strip->accessibleName(),
              "Track position of deck A. Tap the strip to jump; while the deck plays, press and hold.");
    rig.sound.controls.loadTrack(DeckId::a, 44000);
    rig.sound.controls.setDeckState(DeckId::a, DeckState::playing);
    // Integer division hits a true quarter only if the strip's width is a multiple of four. At 440
    // it is pixel 110 and frame 11000; at 441 it would still be pixel 110, but frame 10975, and
    // the check below would fail.
    const QPoint quarter(rig.strip->width() / 4, 12);
    QTest::mouseClick(rig.strip, Qt::LeftButton, {}, quarter);
    EXPECT_TRUE(rig.seeks().isEmpty()) << "a tap on a playing deck does nothing";
    QTest::mousePress(rig.strip, Qt::LeftButton, {}, quarter);
    // Moves the scheduler past the long-press time while the button is still down. The release
    // that follows must not add a second jump, hence the count of exactly one.
    rig.sound.scheduler.advance(DeckOverviewTouch::kLongPress);
    QTest::mouseRelease(rig.strip, Qt::LeftButton, {}, quarter);
    ASSERT_EQ(rig.seeks().size(), 1) << "a long press jumps";
    EXPECT_EQ(rig.seeks()[0], 11000);
    rig.sound.controls.setDeckState(DeckId::a, DeckState::stopped);
    // The last pixel is width - 1, so the jump lands just short of the end: on a strip 440 wide,
    // 439 / 440 * 44000 = 43900.
    QTest::mouseClick(rig.strip, Qt::LeftButton, {}, QPoint(rig.strip->width() - 1, 12));
    EXPECT_EQ(rig.seeks().last(), std::llround((rig.strip->width() - 1.0) / rig.strip->width() * 44000));
}

TEST(ScratchLaneTest, RatesFollowTheEventsOwnTimeStamps) {
    LaneRig rig;
    ASSERT_TRUE(rig.scratch->setArmed(true));
    settle();
    ScratchLayer* layer = rig.window->findChild<ScratchLayer*>();
    ASSERT_NE(layer, nullptr);
    sendMouse(layer, QEvent::MouseButtonPress, {200, 40}, 1000);
    EXPECT_TRUE(layer->scratching());
    EXPECT_TRUE(rig.scratch->held());
    // Holding is immediate, but permission arrives through queued work and scheduled jobs, so both
    // are run in turn. The limit of 40 rounds makes a permission that never comes fail at the
    // assertion below instead of hanging the test.
    for (int i = 0; i < 40 && !rig.scratch->allowed(); ++i) {
        settle();
        rig.sound.scheduler.runDue();
    }
    EXPECT_TRUE(rig.scratch->armed());
    EXPECT_EQ(int(rig.scratch->output().kind), int(OutputKind::cable));
    ASSERT_TRUE(rig.scratch->held());
    ASSERT_TRUE(rig.scratch->allowed());
    // The stamps are in milliseconds. The second move shares its stamp with the first, so there is
    // no elapsed time to divide by; it still becomes the starting point of the third.
    sendMouse(layer, QEvent::MouseMove, {150, 40}, 1100);
    sendMouse(layer, QEvent::MouseMove, {120, 40}, 1100);  // same time stamp: no rate
    sendMouse(layer, QEvent::MouseMove, {170, 40}, 1200);
    const QList<double> rates = rig.sound.controls.scratchRates(DeckId::a);
    ASSERT_EQ(rates.size(), 2);
    // On a layer 550 wide, 50 pixels to the left in 0.1 s give 50 / 550 * 11 / 0.1 = 10, and the
    // way back gives -10. Measured from 150 instead of 120, the last move would be just 20 pixels
    // and give -4.
    EXPECT_NEAR(rates[0], (50.0 / layer->width()) * 11 / 0.1, 1e-9);
    EXPECT_NEAR(rates[1], -(50.0 / layer->width()) * 11 / 0.1, 1e-9);  // from 120: that move counts
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_scratch_lane_armed"));
    sendMouse(layer, QEvent::MouseButtonRelease, {170, 40}, 1300);
    EXPECT_FALSE(rig.scratch->held());
    // Reaches the scratch through the routes watcher it was built with; settle lets the change
    // arrive before the layer is asked.
    rig.sound.routes.publishFromEngine(ActiveAudioOutput{OutputKind::bluetoothMusic, QStringLiteral("Buds"), 2});
    settle();
    EXPECT_FALSE(layer->scratching());
}

TEST(ScratchLaneTest, ASecondFingerEndsTheScratchAndItsLiftDoesNothing) {
    LaneRig rig;
    ASSERT_TRUE(rig.scratch->setArmed(true));
    ScratchLayer* layer = rig.window->findChild<ScratchLayer*>();
    QPointingDevice* screen = QTest::createTouchDevice();
    // Each touch sequence is a temporary that sends its event when the statement ends. Points
    // chained in one statement therefore travel together in a single event.
    QTest::touchEvent(layer, screen).press(0, QPoint(100, 40));
    EXPECT_TRUE(layer->scratching());
    EXPECT_TRUE(rig.scratch->held());
    // Finger 0 is listed as stationary so that the event carries two points. That ends the hold
    // but leaves the scratch armed, as the last line of the test checks.
    QTest::touchEvent(layer, screen).stationary(0).press(1, QPoint(300, 40));
    EXPECT_FALSE(layer->scratching());
    EXPECT_FALSE(rig.scratch->held());
    QTest::touchEvent(layer, screen).stationary(0).release(1, QPoint(300, 40));
    // The finger that began the scratch is still down. Its move must neither take the hold up
    // again nor send a rate.
    QTest::touchEvent(layer, screen).move(0, QPoint(60, 40));
    QTest::touchEvent(layer, screen).release(0, QPoint(60, 40));
    EXPECT_FALSE(rig.scratch->held());
    EXPECT_TRUE(rig.sound.controls.scratchRates(DeckId::a).isEmpty());
    EXPECT_TRUE(rig.scratch->armed());
}

TEST(CueControlsTest, ReasonsByOutput) {
    const AppLocalizations& en = lookupAppLocalizations(AppLocale::english());
    struct Case {
        OutputKind kind;
        int channels;
        const char* text;
    };
    // For an interface the channel count picks the reason: 1 and 3 give no headphones, 2 is
    // treated like a cable, and 8 means the interface did not open. The other kinds are tried with
    // two channels.
    for (const Case& c : {Case{OutputKind::usbInterface, 3, "No headphones on this output"},
                          Case{OutputKind::usbInterface, 1, "No headphones on this output"},
                          Case{OutputKind::usbInterface, 2, "Cable without a splitter"},
                          Case{OutputKind::usbInterface, 8, "The interface did not open"},
                          Case{OutputKind::cable, 2, "Cable without a splitter"},
                          Case{OutputKind::bluetoothLe, 2, "No headphones over Bluetooth"},
                          Case{OutputKind::speaker, 2, "No headphones on this output"}}) {
        KivoOutputState state;
        state.output = ActiveAudioOutput{c.kind, QStringLiteral("out"), c.channels};
        // Leaves the test at the first case without a reason, because the next line reads through
        // the optional.
        ASSERT_TRUE(cueOffReason(en, state)) << c.text;
        EXPECT_EQ(cueOffReason(en, state)->text, QString::fromUtf8(c.text));
    }
    // allowsCue alone decides here: no output is set, and there is still no reason to show.
    KivoOutputState open;
    open.allowsCue = true;
    EXPECT_EQ(cueOffReason(en, open), std::nullopt);
    KivoOutputState cable;
    cable.output = ActiveAudioOutput{OutputKind::cable, QStringLiteral("out"), 2};
    EXPECT_EQ(cueOffReason(lookupAppLocalizations(AppLocale::portuguese()), cable)->text, "Cabo sem divisor");
}

TEST(CueControlsTest, ModuleAndTabShowTheReasonAndMixStepsBuildOnEachOther) {
    SoundPathRig sound;
    sound.controls.setOutput(OutputKind::cable, "Line", 2);
    sound.snapshot();
    auto window = deskWindow(520, 300, AppLocale::spanish());
    auto* column = new QVBoxLayout(window.get());
    auto* module = new CueModule(sound.service(), {DeckId::a, DeckId::b});
    auto* tab = new CueTab(sound.service(), DeckId::b);
    column->addWidget(module);
    column->addWidget(tab, 1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    // The key belongs to the surrounding widget, so the text is read from the label inside it.
    QLabel* reason = find<QWidget>(window.get(), "kivoCueReason")->findChild<QLabel*>();
    EXPECT_EQ(reason->text(), "Cable sin divisor");
    EXPECT_FALSE(find<QWidget>(window.get(), "kivoCueMix")->isVisible());
    auto* cueA = find<QAbstractButton>(window.get(), "kivoCue-a");
    EXPECT_FALSE(cueA->isEnabled());
    EXPECT_EQ(cueA->accessibleName(), "Auriculares A: no disponibles. Cable sin divisor");
    EXPECT_EQ(find<QAbstractButton>(window.get(), "kivoCueTabDeck")->accessibleName(),
              "Auriculares B: no disponibles. Cable sin divisor");
    saveScreenshot(window.get(), QStringLiteral("kivo_cue_unavailable"));

    // A local copy, changed by hand and never given back to the service. The test thereby decides
    // when the row sees a new mix, and can leave it showing an old one while steps pile up.
    KivoOutputState state = sound.service().state().value();
    state.allowsCue = true;
    state.cueMix = 0.5;
    state.cueOnA = true;
    CueMixRow row(sound.service(), QStringLiteral("kivoCueMix"));
    row.showState(state);
    QList<double> asked;
    // The row still shows 0.5 throughout, so each step has to build on the one asked before it:
    // 0.6, 0.7, 0.8. Building on the shown value would ask for 0.6 three times.
    for (int i = 0; i < 3; ++i) {
        row.step(+1);
        asked.append(sound.engine.readSnapshot().cue.cueMix);
    }
    ASSERT_EQ(asked.size(), 3);
    EXPECT_NEAR(asked[0], 0.6, 1e-9);
    EXPECT_NEAR(asked[1], 0.7, 1e-9);
    EXPECT_NEAR(asked[2], 0.8, 1e-9);
    // The state now reports the second step, 0.7. That settles 0.6 and 0.7 and leaves 0.8 as the
    // one step still awaited.
    state.cueMix = asked[1];
    row.showState(state);
    EXPECT_EQ(row.steps().size(), 1);
    // A drag drops the steps still awaited, and its value is held within the range: -1 reaches the
    // engine as 0.
    row.drag(-1);
    EXPECT_TRUE(row.steps().isEmpty());
    EXPECT_DOUBLE_EQ(sound.engine.readSnapshot().cue.cueMix, 0.0);
    // From the top, 1.0 + 0.1 is held at 1.0. The step is still asked and still kept as awaited.
    state.cueMix = 1.0;
    row.showState(state);
    row.step(+1);
    EXPECT_DOUBLE_EQ(sound.engine.readSnapshot().cue.cueMix, 1.0) << "a step at the top asks the top again";
    EXPECT_EQ(row.steps(), QList<double>{1.0});

    CueModule single(sound.service(), {DeckId::b});
    EXPECT_EQ(single.findChildren<CueDeckButton*>().size(), 1);
    EXPECT_NE(single.findChild<QAbstractButton*>("kivoCue-b"), nullptr);

    // A second window, as the widgets in the first show the unavailable state. These get the local
    // state directly, with allowsCue and cueOnA set and no reason passed.
    auto lit = deskWindow(520, 90, AppLocale::english());
    auto* litRow = new QHBoxLayout(lit.get());
    auto* button = new CueDeckButton(sound.service(), DeckId::a, QStringLiteral("kivoCue-a"), QStringLiteral("A"), 48);
    auto* mix = new CueMixRow(sound.service(), QStringLiteral("kivoCueMix"));
    litRow->addWidget(button);
    litRow->addWidget(mix, 1);
    button->showState(state, std::nullopt);
    mix->showState(state);
    lit->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lit.get()));
    EXPECT_EQ(button->pressable()->accessibleName(), "Headphones A: on");
    saveScreenshot(lit.get(), QStringLiteral("kivo_cue_on_with_mix"));
}

TEST(LoopControlsWidgetsTest, ButtonsAndTabFollowTheDecksFeatures) {
    SoundPathRig sound;
    sound.controls.setOutput(OutputKind::cable, "Line", 2);
    ListenableValue<KivoSnapshot> holder{sound.engine.readSnapshot()};
    DeckControlsController loop(DeckId::b, sound.engine, holder);
    sound.routes.publishFromEngine(ActiveAudioOutput{OutputKind::cable, QStringLiteral("Line"), 2});
    ScratchController scratch(DeckId::b, sound.gated(),
                              [&sound](auto listener) { return sound.routes.watchActiveOutput(std::move(listener)); });
    // Declared after loop and scratch, so the widgets are destroyed before the controllers they
    // refer to.
    auto window = deskWindow(360, 420, AppLocale::english());
    auto* column = new QVBoxLayout(window.get());
    // Both widgets share one controller: the clicks go to the buttons, and the tab has to follow.
    column->addWidget(new LoopButtons(loop));
    column->addWidget(new LoopTab(loop, scratch), 1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(find<QAbstractButton>(window.get(), "kivoLoopLonger-b"), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(window.get(), "kivoLoopToggle-b"), Qt::LeftButton);
    // The chosen length belongs to the controller, but loopActive is read from the snapshot, so
    // holder needs the engine's state after the toggle.
    holder.setValue(sound.engine.readSnapshot());
    settle();
    EXPECT_EQ(loop.selectedBeats(), 2);
    EXPECT_TRUE(loop.reading().loopActive);
    // The number at the end of the key is not the count of beats: this button is the checked one
    // while 2 beats are selected.
    EXPECT_TRUE(find<QAbstractButton>(window.get(), "kivoLoopLength-b-1")->isChecked());
    QTest::mouseClick(find<QAbstractButton>(window.get(), "kivoScratchArm-b"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(scratch.armed());
    EXPECT_TRUE(find<QAbstractButton>(window.get(), "kivoScratchArm-b")->isChecked());
    saveScreenshot(window.get(), QStringLiteral("kivo_loop_controls"));
    scratch.dispose();
}

TEST(EffectsWidgetsTest, PanelAndModuleActOnTheSelectedDeck) {
    FakeKivoEngine engine{FakeEngineSettings{FakeEffectsSettings{true}, std::nullopt}};
    ListenableValue<KivoSnapshot> holder{engine.readSnapshot()};
    EffectsController effects{engine, holder};
    KivoTouchLock lock([] {});
    KivoPanelController panels;
    auto window = deskWindow(900, 420, AppLocale::portuguese());
    auto* column = new QVBoxLayout(window.get());
    auto* host = new KivoPanelHost(panels, KivoStageForm::tabletWide, new QWidget);
    // The module's callback just counts, so fx-open-panel opens nothing here. The panel under test
    // is put up through the host's controller.
    int opened = 0;
    column->addWidget(host, 1);
    column->addWidget(new EffectsModule(effects, lock, [&opened] { ++opened; }, EffectsModuleForm::tablet));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    host->controller().showLarge(new EffectsPanel(effects, lock, KivoStageForm::tabletWide));
    settle();
    QTest::mouseClick(find<QAbstractButton>(window.get(), "fx-deck-b"), Qt::LeftButton);
    settle();
    EXPECT_EQ(effects.selectedDeck(), DeckId::b);
    // The panel and the module both carry an fx-echo button, so the first of the two is taken.
    QTest::mouseClick(window->findChildren<QAbstractButton*>("fx-echo").first(), Qt::LeftButton);
    holder.setValue(engine.readSnapshot());  // the follow-up
    // Read from the engine again, not reused, so that anything the listeners of the first snapshot
    // asked of the engine is in this one.
    holder.setValue(engine.readSnapshot());
    settle();
    EXPECT_TRUE(engine.readSnapshot().deckB.effects().isOn(EffectKind::echo));
    EXPECT_TRUE(window->findChildren<QAbstractButton*>("fx-echo").first()->isChecked());
    saveScreenshot(window.get(), QStringLiteral("kivo_effects_panel_and_module"));
    QTest::mouseClick(find<QAbstractButton>(window.get(), "fx-open-panel"), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    QTest::mouseClick(find<QAbstractButton>(window.get(), "fx-panel-close"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(host->controller().large());
}

TEST(EffectsWidgetsTest, PhoneFormsCarryTheCleanButtonInTheHeader) {
    FakeKivoEngine engine{FakeEngineSettings{FakeEffectsSettings{true}, std::nullopt}};
    ListenableValue<KivoSnapshot> holder{engine.readSnapshot()};
    EffectsController effects{engine, holder};
    KivoTouchLock lock([] {});
    auto window = deskWindow(420, 360, AppLocale::english());
    auto* column = new QVBoxLayout(window.get());
    auto* panel = new EffectsPanel(effects, lock, KivoStageForm::phone);
    column->addWidget(panel, 1);
    column->addWidget(new EffectsPhonePage(effects, lock, [] {}));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    effects.toggleEffect(EffectKind::brake);
    holder.setValue(engine.readSnapshot());
    settle();
    // The panel and the page stand in the same window: there are two brake buttons, one in each,
    // but one clean button for both.
    EXPECT_EQ(window->findChildren<QAbstractButton*>("fx-clean").size(), 1);
    EXPECT_EQ(window->findChildren<QAbstractButton*>("fx-brake").size(), 2);
    for (QLabel* label : panel->findChildren<QLabel*>()) EXPECT_FALSE(label->text().startsWith("on deck"));
    saveScreenshot(window.get(), QStringLiteral("kivo_effects_phone"));
    QTest::mouseClick(window->findChildren<QAbstractButton*>("fx-clean").first(), Qt::LeftButton);
    // Read straight from the engine, so no new snapshot is needed. Deck A is the selected deck, as
    // none was chosen.
    EXPECT_FALSE(engine.readSnapshot().deckA.effects().isOn(EffectKind::brake));
}

// Tablet panel: the divisions under the effects (the reverb's note instead), stepped on the selected
// deck and stopped at the ends; the second row's repeat held while pressed, the panel kept whole meanwhile.
TEST(EffectsWidgetsTest, TabletPanelStepsDivisionsAndHoldsTheRepeatRow) {
    FakeKivoEngine engine{FakeEngineSettings{FakeEffectsSettings{true}, std::nullopt}};
    ListenableValue<KivoSnapshot> holder{engine.readSnapshot()};
    EffectsController effects{engine, holder};
    KivoTouchLock lock([] {});
    auto window = deskWindow(900, 460, AppLocale::spanish());
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(new EffectsPanel(effects, lock, KivoStageForm::tabletWide), 1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Looks the button up anew on each call, because opening a row or a new snapshot may rebuild
    // the panel and leave an older pointer dangling. Null means that the button is not there.
    auto button = [&](const char* key) { return window->findChild<QAbstractButton*>(key); };
    auto refresh = [&] {
        holder.setValue(engine.readSnapshot());
        settle();
    };
    EXPECT_EQ(button("fx-division-echo-longer"), nullptr) << "the divisions start hidden";
    EXPECT_EQ(button("fx-repeat"), nullptr) << "the second row starts closed";

    QTest::mouseClick(button("fx-divisions"), Qt::LeftButton);
    settle();
    for (const char* key : {"fx-division-filter-longer", "fx-division-echo-longer", "fx-division-brake-longer"})
        EXPECT_NE(button(key), nullptr) << key;
    EXPECT_EQ(button("fx-division-reverb-longer"), nullptr);
    bool reverbNote = false;
    for (QLabel* label : window->findChildren<QLabel*>()) reverbNote = reverbNote || label->text() == "no usa pulsos";
    EXPECT_TRUE(reverbNote);

    // The rows run in order on one engine, so each starts from the result of those before it. Echo
    // goes 0.5, 0.75, 0.5, 0.25 and stays at 0.25, where the shorter button is disabled and the
    // click has no effect.
    struct Step {
        const char* key;
        EffectKind kind;
        double beats;  // after the tap
    };
    // The filter starts at the longest: a longer tap is disabled and changes nothing.
    const Step steps[] = {{"fx-division-echo-longer", EffectKind::echo, 0.75},
                          {"fx-division-echo-shorter", EffectKind::echo, 0.5},
                          {"fx-division-echo-shorter", EffectKind::echo, 0.25},
                          {"fx-division-echo-shorter", EffectKind::echo, 0.25},
                          {"fx-division-filter-longer", EffectKind::filter, 4},
                          {"fx-division-brake-shorter", EffectKind::brake, 0.75}};
    for (const Step& step : steps) {
        QTest::mouseClick(button(step.key), Qt::LeftButton);
        refresh();
        EXPECT_DOUBLE_EQ(engine.readSnapshot().deckA.effects().divisionOf(step.kind), step.beats) << step.key;
    }
    EXPECT_EQ(window->findChild<QLabel*>("fx-division-echo")->text(), "1/4");
    EXPECT_FALSE(button("fx-division-echo-shorter")->isEnabled());
    EXPECT_DOUBLE_EQ(engine.readSnapshot().deckB.effects().divisionOf(EffectKind::echo), 0.5) << "deck B kept its own";

    QTest::mouseClick(button("fx-more"), Qt::LeftButton);
    settle();
    ASSERT_NE(button("fx-repeat"), nullptr);
    EXPECT_NE(button("fx-division-repeat-longer"), nullptr);
    // This pointer is kept on purpose across the refresh below. Rebuilding the row while the
    // button is down would delete the widget that has to receive the release, and the repeat would
    // stay held.
    QAbstractButton* repeat = button("fx-repeat");
    QTest::mousePress(repeat, Qt::LeftButton);
    refresh();
    EXPECT_TRUE(engine.readSnapshot().deckA.effects().repeatHeld);
    EXPECT_EQ(button("fx-repeat"), repeat) << "no rebuild under the finger";
    saveScreenshot(window.get(), QStringLiteral("kivo_effects_divisions_and_repeat"));
    QTest::mouseRelease(repeat, Qt::LeftButton);
    settle();
    EXPECT_FALSE(engine.readSnapshot().deckA.effects().repeatHeld);
    EXPECT_FALSE(effects.repeatDeck().has_value());
}

// The second row is open at first when its effect is on.
TEST(EffectsWidgetsTest, PanelOpensTheSecondRowWhenTheRepeatIsHeld) {
    FakeKivoEngine engine{FakeEngineSettings{FakeEffectsSettings{true}, std::nullopt}};
    ListenableValue<KivoSnapshot> holder{engine.readSnapshot()};
    EffectsController effects{engine, holder};
    KivoTouchLock lock([] {});
    // Held, and passed to holder, before the panel is built: whether the second row starts open is
    // settled from the state found at construction.
    effects.holdRepeat();
    holder.setValue(engine.readSnapshot());
    EffectsPanel held(effects, lock, KivoStageForm::phone);
    EXPECT_NE(held.findChild<QAbstractButton*>("fx-repeat"), nullptr);
    EXPECT_EQ(held.findChild<QAbstractButton*>("fx-divisions"), nullptr) << "the phone has no divisions";
    effects.releaseRepeat();
    holder.setValue(engine.readSnapshot());
    // A new panel instead of the first one again, since the row's starting state is what counts.
    // The panels are never shown; the children exist without a window.
    EffectsPanel released(effects, lock, KivoStageForm::phone);
    EXPECT_EQ(released.findChild<QAbstractButton*>("fx-repeat"), nullptr);
}

// Sets up an automatic passage between two loaded decks, with deck A playing. The test decides
// when and how the load of the next song ends, by completing loading itself; that stays empty
// until the controller has asked for a load.
struct DeckPassageRig {
    SoundPathRig sound;
    std::optional<SharedCompletion<LoadOutcome>> loading;
    AutoTransitionController passage{sound.gated(),
                                     [this](DeckId) -> QCoro::Task<LoadOutcome> {
                                         loading.emplace();
                                         // The coroutine waits on its own copy, which lives in its
                                         // frame. A later load may then replace loading while this
                                         // one is still suspended.
                                         SharedCompletion<LoadOutcome> pending = *loading;
                                         co_return co_await pending.future();
                                     },
                                     *sound.stream, sound.scheduler};
    std::unique_ptr<QWidget> window = deskWindow(260, 96, AppLocale::english());
    // Made without a parent; the layout in the constructor hands it to the window, which then owns
    // it.
    PassageControl* control = new PassageControl(passage);

    DeckPassageRig() {
        sound.controls.setOutput(OutputKind::cable, "Line", 2);
        sound.controls.loadTrack(DeckId::a, 480000);
        sound.controls.loadTrack(DeckId::b, 480000);
        sound.engine.setVolume(DeckId::a, 1);
        sound.engine.setVolume(DeckId::b, 1);
        sound.engine.setCrossfader(0);
        sound.controls.setDeckState(DeckId::a, DeckState::playing);
        // Comes after the settings above, so the controller sees one finished state, not the steps
        // on the way to it.
        sound.snapshot();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(control);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~DeckPassageRig() {
        // The control refers to passage, so the window that owns it goes first; passage is
        // disposed while sound and its scheduler still exist.
        window.reset();
        passage.dispose();
    }
    QAbstractButton* toggle() { return find<QAbstractButton>(window.get(), "kivoPassageToggle"); }
    // Relies on the status text being the last label among the control's children.
    QString line() { return control->findChildren<QLabel*>().last()->text(); }
    // Queued work can schedule a job, and a job can queue more work, so the two are run in turn
    // for a fixed number of rounds.
    void pump() {
        for (int i = 0; i < 20; ++i) {
            settle();
            sound.scheduler.runDue();
        }
    }
};

TEST(PassageControlTest, FacesOfTheToggle) {
    DeckPassageRig rig;
    EXPECT_EQ(rig.line(), "SWITCH AT THE END");
    EXPECT_EQ(rig.toggle()->accessibleName(), "Automatic transition: off. Tap to turn on");
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_passage_off"));
    QTest::mouseClick(rig.toggle(), Qt::LeftButton);
    // Possible only after the click: before the loader has run, loading holds nothing to complete.
    rig.loading->complete(LoadOutcome::loaded);
    rig.pump();
    EXPECT_TRUE(rig.passage.enabled());
    EXPECT_TRUE(rig.passage.armed());
    EXPECT_EQ(rig.line(), "switches at the end ✓");
    EXPECT_TRUE(find<QProgressBar>(rig.window.get(), "kivoPassageProgress")->isVisible());
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_passage_armed"));

    // The bar counts in thousandths, so 0.4 becomes 400. The text is checked without a settle: the
    // snapshot has to reach the control directly.
    rig.sound.controls.setTransition(TransitionState::running, TransitionAbortReason::none, 0.4);
    rig.sound.snapshot();
    EXPECT_EQ(rig.line(), "switching…");
    EXPECT_EQ(find<QProgressBar>(rig.window.get(), "kivoPassageProgress")->value(), 400);
    QTest::mouseClick(rig.toggle(), Qt::LeftButton);
    EXPECT_TRUE(rig.passage.enabled()) << "a running transition ignores taps";
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_passage_running"));

    rig.sound.controls.setPanicPhase(PanicPhase::fading);
    rig.sound.controls.setTransition(TransitionState::aborted, TransitionAbortReason::panic);
    rig.sound.snapshot();
    EXPECT_EQ(rig.line(), "stopped: panic");
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_passage_panic"));
    // Only the phase goes back; the transition stays aborted with panic as its reason. The notice
    // thus lasts as long as the panic phase, and the text returns to the armed one.
    rig.sound.controls.setPanicPhase(PanicPhase::idle);
    rig.sound.snapshot();
    EXPECT_EQ(rig.line(), "switches at the end ✓");
}

TEST(PassageControlTest, NoNextSongForTwoSeconds) {
    DeckPassageRig rig;
    QTest::mouseClick(rig.toggle(), Qt::LeftButton);
    rig.loading->complete(LoadOutcome::noTrack);
    rig.pump();
    EXPECT_EQ(rig.line(), "no next song");
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_passage_no_next_song"));
    // The scheduler is moved by exactly the length of the notice. Afterwards the text is the one
    // from before the first tap, not the armed one: without a next song the passage does not stay
    // on.
    rig.sound.scheduler.advance(AutoTransitionController::kLackNotice);
    settle();
    EXPECT_EQ(rig.line(), "SWITCH AT THE END");
}

}  // namespace
}  // namespace quorvalen

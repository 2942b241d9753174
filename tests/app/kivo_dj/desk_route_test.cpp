/*
 * Drives the "/kivo-dj" route through a real navigator and window, over an engine factory that
 * fails, over the engine library and over an engine double. The rigs build on one another: a host
 * scope, then a navigator, then a pushed route, and the tests press real widgets and compare what
 * the page shows with engine snapshots. Time in the host is virtual and moves only when a helper
 * advances or pumps it, so an expectation usually follows a few frames or a pump. The last two
 * tests also let real time pass, because they listen to what a PulseAudio server plays.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <vector>

#include "navigation/navigator.h"
#include "navigation/route.h"
#include "screens/app_routes.h"
#include "screens/kivo_dj/controllers/kivo_controller_panel.h"
#include "screens/kivo_dj/deck/deck_surfaces.h"
#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/deck/kivo_full_deck_body.h"
#include "screens/kivo_dj/deck/passage_control.h"
#include "screens/kivo_dj/kivo_desk_body.h"
#include "screens/kivo_dj/kivo_dj_screen.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/jingles/jingle_record_screen.h"
#include "screens/kivo_dj/jingles/jingles_screen.h"
#include "screens/kivo_dj/library/kivo_music_library_panel.h"
#include "screens/kivo_dj/modules/kivo_module_choice_store.h"
#include "screens/kivo_dj/modules/kivo_module_chooser.h"
#include "screens/kivo_dj/modules/kivo_phone_pages.h"
#include "screens/kivo_dj/outputs/cue_controls.h"
#include "screens/kivo_dj/outputs/cue_pair_chooser.h"
#include "screens/kivo_dj/outputs/kivo_output_panel.h"
#include "screens/kivo_dj/recording/set_record_button.h"
#include "screens/kivo_dj/recording/set_recording_panel.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/voice/voice_panel.h"
#include "screens/kivo_dj/widgets/kivo_bottom_pad.h"
#include "screens/kivo_dj/widgets/kivo_bottom_row.h"
#include "screens/kivo_dj/widgets/kivo_level_meter.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "screens/kivo_dj_app/kivo_dj_route.h"
#include "providers/app_services.h"
#include "screens/kivo_dj_app/kivo_app_host.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/library/music_library.h"
#include "utils/wav_codec.h"
#include "app_host_rig.h"
#include "sound_path_rig.h"
#include "desk_window.h"
#include "set_wav_fixture.h"
#include "support/pulse_devices.h"
#include "support/screenshots.h"
#include "screens/kivo_dj/alerts/kivo_alert_banner_row.h"

namespace quorvalen {
namespace {

const QString kNoLibrary = QStringLiteral("The Kivo DJ engine has no native library for windows");

// The production host, with an engine factory that fails as on a system without an engine library.
AppServices withoutAnEngineLibrary() {
    AppServices services;
    services.makeKivoEngineHost = [](AppScope& scope) {
        KivoAppHostSeams seams;
        seams.engine = []() -> QCoro::Task<std::shared_ptr<KivoEngine>> {
            throw KivoUnsupportedError(kNoLibrary);
            // Never reached, but its co_return makes the lambda a coroutine. The exception is
            // therefore kept in the task and comes out where the host awaits it; without this line
            // it would be thrown straight from the call.
            co_return std::shared_ptr<KivoEngine>();
        };
        return makeAppKivoEngineHost(scope, std::move(seams));
    };
    return services;
}

// The application's "/kivo-dj" route on a navigator over the rig's scope, a home page below it.
struct RouteRig : testing::AppHostRig {
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it dangles once the window is reset.
    Navigator* navigator = nullptr;

    void showNavigator(QSize size) {
        window = testing::deskWindow(size.width(), size.height(), AppLocale::english());
        navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, size.width(), size.height());
        // The scope is dereferenced when a page is built, not here. The rig therefore has to be
        // made before the first push, and this object has to outlive the navigator.
        navigator->setRouteBuilder([this](const QString& name, const QVariant& arguments) {
            return buildAppRoute(name, RouteContext{*scope, *navigator, arguments});
        });
        // The page under the desk. With it in place a pop has somewhere to return to, and the
        // tests can tell that the desk has left by a route list of just "/".
        navigator->pushPage(new QLabel(QStringLiteral("home")), QStringLiteral("/"));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~RouteRig() {
        // The window goes first, while the scope of the base class is still there for its pages.
        // The pump then lets the host finish work that the closing pages have asked for.
        window.reset();
        pump();
    }
    KivoDjRoute* push() {
        Route* route = navigator->pushNamed(QStringLiteral("/kivo-dj"));
        EXPECT_TRUE(route);
        // Null when the route was not built or its content is of another type, so callers check
        // the result before they use it.
        return route ? qobject_cast<KivoDjRoute*>(route->content()) : nullptr;
    }
    // Runs until the route's screen is built.
    void untilBuilt(KivoDjRoute* route) {
        pump([route] { return route->screenBuilt(); });
        // The first pump stops as soon as the screen exists. This one has no condition and runs
        // the work that the new screen has queued.
        pump();
    }
    // Runs the host's work and deletes the pages popped meanwhile.
    void pumpPages(const std::function<bool()>& done = [] { return false; }) {
        // At most ten rounds, and a condition that comes true ends them early. The default
        // condition is never true, so a call without arguments runs all ten.
        for (int i = 0; i < 10 && !done(); ++i) {
            pump(done);
            // Qt holds back a deleteLater() until control returns to an outer event loop, which a
            // test body does not do by itself. Sent by hand, the deletion happens here, and popped
            // pages really go and release what they hold.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Looks for a part of the text, and only in labels that would be visible with the window. A
    // label inside a hidden page does not count.
    bool shows(const QString& text) const {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window.get()) && label->text().contains(text)) return true;
        return false;
    }
};

// Where there is no engine library the route shows the dark box, then the failure over two empty deck
// panels; back leaves, and opening again fails alike.
TEST(KivoDjRouteTest, WithoutAnEngineLibraryTheDeskShowsTheFailureAndBackLeaves) {
    RouteRig rig;
    rig.make(withoutAnEngineLibrary());
    rig.showNavigator({1280, 800});
    // The second round starts from what the first one left behind, so a failed opening that kept
    // some state in the host would show up here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        KivoDjRoute* route = rig.push();
        ASSERT_TRUE(route);
        rig.untilBuilt(route);
        ASSERT_TRUE(route->screenBuilt());
        // The optional has three readings: empty while the host is still opening, false after a
        // failure and true once the desk has an engine.
        EXPECT_EQ(route->opened(), std::optional<bool>(false));
        ASSERT_TRUE(route->screen());
        EXPECT_EQ(route->screen()->failure(), std::optional<QString>(kNoLibrary));
        EXPECT_TRUE(rig.shows(kNoLibrary));
        const QList<KivoDeckPanel*> panels = route->findChildren<KivoDeckPanel*>();
        // The failure is drawn over the usual two decks, so the panels exist even though no
        // controller stands behind them.
        ASSERT_EQ(panels.size(), 2);
        for (KivoDeckPanel* panel : panels) {
            EXPECT_FALSE(panel->inputs().view.hasTrack);
            EXPECT_FALSE(panel->isEnabled()) << "the empty decks take no touches";
        }
        if (round == 0) EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_route_failure")));

        EXPECT_TRUE(rig.navigator->maybePop());
        rig.pumpPages();
        EXPECT_EQ(rig.navigator->routeNames(), QStringList{"/"});
        // A failed opening must not leave a half-born engine in the host, or the next round would
        // not start from nothing.
        EXPECT_FALSE(rig.scope->kivoEngineHost()->isBorn());
    }
}

// With the production factories the desk opens on the engine library beside the executable.
TEST(KivoDjRouteTest, WithTheEngineLibraryTheDeskOpens) {
    RouteRig rig;
    rig.make(AppServices::standard());
    rig.showNavigator({1280, 800});
    KivoDjRoute* route = rig.push();
    ASSERT_TRUE(route);
    rig.untilBuilt(route);
    // A built screen does not yet mean an opened engine: the answer arrives later, so the test
    // waits for the optional to get a value, whichever it is.
    rig.pumpPages([&] { return route->opened().has_value(); });
    EXPECT_EQ(route->opened(), std::optional<bool>(true));
    ASSERT_TRUE(route->screen());
    EXPECT_FALSE(route->screen()->failure());
    EXPECT_TRUE(route->screen()->controller());
    EXPECT_TRUE(rig.scope->kivoEngineHost()->isBorn());
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_route_engine")));
    EXPECT_TRUE(rig.navigator->maybePop());
    // The pop only starts the way out. The host lets its engine go in later work, and the
    // condition stops the rounds as soon as that has happened.
    rig.pumpPages([&] { return !rig.scope->kivoEngineHost()->isBorn(); });
    EXPECT_EQ(rig.navigator->routeNames(), QStringList{"/"});
}

// A route over the engine double, on a navigator of the given size.
struct DoubleRouteRig : RouteRig {
    KivoDjRoute* route = nullptr;
    // With waitForTheDesk false the rig stops right after the push, which leaves the page in the
    // state it has while the host is still opening. The route may be null, so tests assert it
    // first.
    explicit DoubleRouteRig(QSize size, bool waitForTheDesk = true) {
        makeWithDoubles();
        showNavigator(size);
        route = push();
        if (route && waitForTheDesk) untilBuilt(route);
    }
};

TEST(KivoDjRouteTest, WithTheEngineDoubleTheDeskShowsAndItsSurfacesFollowTheForm) {
    DoubleRouteRig rig({1280, 800});
    KivoDjRoute* route = rig.route;
    ASSERT_TRUE(route && route->screenBuilt());
    EXPECT_EQ(route->opened(), std::optional<bool>(true));
    ASSERT_TRUE(route->screen());
    EXPECT_FALSE(route->screen()->failure());
    EXPECT_TRUE(route->screen()->controller());
    EXPECT_TRUE(route->catalog());
    EXPECT_TRUE(route->moduleSlots());
    EXPECT_TRUE(route->findChild<KivoDeskBody*>()) << "the desk body";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_route_desk")));

    // The sheet's height follows the screen's, not the page's: 0.6 of it, at least 350.
    ASSERT_TRUE(route->QWidget::screen());
    const int screenHeight = route->QWidget::screen()->size().height();
    // A display 1000 high gives a sheet of 600. One 500 high would give 300, so the lower limit
    // makes it 350.
    const QSize expected(416, std::max(350, int(screenHeight * 0.6)));
    // If the sheet followed the page, these heights would give 350 and 600. The same expected size
    // for both shows that the page plays no part.
    for (int height : {500, 1000}) {
        rig.window->resize(1280, height);
        rig.navigator->resize(1280, height);
        QCoreApplication::processEvents();
        ASSERT_EQ(route->height(), height);
        EXPECT_EQ(route->sheetSize(DeckId::a), expected) << height;
    }

    // The seek lane's span and the phone's touch strip, by the form of the page.
    struct LaneCase {
        QSize page;
        KivoStageForm form;
        double span;
        bool strip;
    };
    // The first two pages have the same width and differ by 80 in height alone, which is enough to
    // turn the phone form into the wide tablet one. The third is the second page on its side.
    const LaneCase lanes[] = {{{1280, 720}, KivoStageForm::phone, 6.4, true},
                              {{1280, 800}, KivoStageForm::tabletWide, 11, false},
                              {{800, 1280}, KivoStageForm::tabletUpright, 11, false}};
    for (const LaneCase& c : lanes) {
        rig.window->resize(c.page);
        rig.navigator->resize(c.page);
        QCoreApplication::processEvents();
        ASSERT_EQ(route->formOf(route->moduleSlots()), c.form);
        // Takes the lane as a child, so the lane ends with this round and does not pile up on the
        // route.
        auto host = std::make_unique<QWidget>();
        DeckSeekLane* lane = route->scratchLane(DeckId::b, new QWidget);
        lane->setParent(host.get());
        lane->resize(436, 80);
        // Of the 436 pixels 36 are taken off, and half of the remaining 400 is 200. A span of 6.4
        // seconds thus means 0.032 seconds per pixel, and 11 seconds means 0.055.
        EXPECT_NEAR(lane->secondsPerPixel() * (436 - 36) / 2, c.span, 1e-9);
        EXPECT_EQ(lane->findChild<DeckOverviewTouch*>() != nullptr, c.strip);
    }

    // Every opening of the music library is a new panel.
    route->openMusic(DeckId::a, route->moduleSlots());
    // A guarded pointer, because the second opening may delete the first panel. A plain pointer
    // could then equal the new panel if the memory were used again, and the comparison below would
    // fail for no reason.
    QPointer<QWidget> first = route->panels().panel();
    ASSERT_TRUE(qobject_cast<KivoMusicLibraryPanel*>(first));
    route->openMusic(DeckId::a, route->moduleSlots());
    QWidget* second = route->panels().panel();
    ASSERT_TRUE(qobject_cast<KivoMusicLibraryPanel*>(second));
    EXPECT_NE(second, first.data());
}

// Display frames of the desk on virtual time.
void frames(RouteRig& rig, int count = 20) {
    for (int i = 0; i < count; ++i) {
        // Work already queued is finished before the clock moves, so each frame starts from the
        // results of the one before.
        testing::settle();
        rig.scheduler.advance(KivoController::kFramePeriod);
    }
}

// The desk menu's item, pressed; the panel it opened.
QWidget* pressMenuItem(DoubleRouteRig& rig, const QString& item) {
    rig.route->screen()->openMenu();
    // The menu's cells are looked up by object name, so the menu has to be built before the
    // search. The pump gives it the time.
    rig.pumpPages();
    auto* cell = rig.window->findChild<KivoPressable*>(QStringLiteral("kivoMenu-") + item);
    EXPECT_TRUE(cell && cell->pressableEnabled()) << item.toStdString();
    // A missing item fails the expectation above and gives null here. The callers cast the result
    // and assert it, so the test ends there and not in a click on nothing.
    if (!cell) return nullptr;
    QTest::mouseClick(cell, Qt::LeftButton);
    rig.pumpPages();
    return rig.route->panels().panel();
}

// Record the set: the large record button over the engine and the sets recorded in the sets folder.
TEST(KivoDjRouteTest, TheMenuOpensTheSetRecordingOverTheEngine) {
    DoubleRouteRig rig({1280, 800});
    ASSERT_TRUE(rig.route && rig.route->screen());
    const QString sets = rig.support.filePath(QStringLiteral("kivo_dj/sets"));
    // The earlier set is put in place before the panel opens, so that it is there when the panel
    // reads the folder.
    ASSERT_TRUE(QDir().mkpath(sets));
    testing::SetWavFixture earlier;
    // Three seconds of 48000 frames at 8 bytes each, 1152000 bytes in all. The panel has to work
    // the 00:03 out of this header.
    earlier.dataBytes = 48000 * 8 * 3;
    earlier.declaredData = earlier.dataBytes;
    earlier.declaredFrames = 48000 * 3;
    // The size in a RIFF header leaves out its own first 8 bytes, the tag and the size field, and
    // so does this sum.
    earlier.declaredRiff = earlier.header().size() - 8 + earlier.dataBytes;
    ASSERT_TRUE(earlier.write(sets + QStringLiteral("/Set 2026-01-02 20.15.wav")));

    auto* panel = qobject_cast<SetRecordingPanel*>(pressMenuItem(rig, QStringLiteral("recordSet")));
    ASSERT_TRUE(panel);
    // The list is filled later than the panel is built. The condition only ends the waiting; the
    // expectation after it reports what was there instead.
    rig.pumpPages([&] { return panel->lines() == QStringList{"Set 2026-01-02 20.15 · 00:03"}; });
    EXPECT_EQ(panel->lines(), QStringList{"Set 2026-01-02 20.15 · 00:03"});
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_set_recording")));

    // Takes a new snapshot at each call. A snapshot kept from earlier would not change with the
    // engine.
    const auto recordingState = [&] { return rig.engine->readSnapshot().setRecording.state; };
    QTest::mouseClick(panel->button()->pressable(), Qt::LeftButton);
    rig.pumpPages([&] { return recordingState() == SetRecordingState::recording; });
    EXPECT_EQ(recordingState(), SetRecordingState::recording) << "the button started the engine's recording";
    // The engine is already recording, but the button shows it only after the controller has read
    // the engine again in a display frame.
    frames(rig, 10);
    EXPECT_EQ(panel->button()->pressable()->toggled(), std::optional<bool>(true));
    QTest::mouseClick(panel->button()->pressable(), Qt::LeftButton);
    frames(rig, 10);
    EXPECT_EQ(recordingState(), SetRecordingState::stopping) << "and asked it to stop";
    // The double stays in the stopping state until it is told to finish, which lets the test look
    // at the time between the second press and the idle engine.
    FakeEngineControls(*rig.engine).finishSetStopping();
    frames(rig, 10);
    EXPECT_EQ(recordingState(), SetRecordingState::idle);
    // Both are checked because the button has to leave its waiting state as well as its pressed
    // look before the next recording can start.
    EXPECT_FALSE(panel->button()->busy());
    EXPECT_EQ(panel->button()->pressable()->toggled(), std::optional<bool>(false));
}

// Sound output: the output in use, the engine's facts of it and the headphone cue.
TEST(KivoDjRouteTest, TheMenuOpensTheOutputScreenWithTheEnginesFacts) {
    DoubleRouteRig rig({1280, 800});
    ASSERT_TRUE(rig.route && rig.route->screen());
    FakeEngineControls(*rig.engine).setOutput(OutputKind::usbInterface, QStringLiteral("Scarlett"), 2);
    // The output has to be running before the panel opens: the facts line describes a live output,
    // and the end of this test shows the other text.
    rig.engine->startOutput();
    frames(rig, 10);
    auto* panel = qobject_cast<KivoOutputPanel*>(pressMenuItem(rig, QStringLiteral("output")));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->outputText(), "Output in use: USB interface: Scarlett");
    frames(rig, 10);
    // Only the start and the end of the line are compared. What stands between them is left open,
    // so a change there does not break the test.
    EXPECT_TRUE(panel->factsText().startsWith("2 of 2 channels · 48000 Hz")) << panel->factsText().toStdString();
    EXPECT_TRUE(panel->factsText().endsWith("· 0 dropped callbacks")) << panel->factsText().toStdString();
    EXPECT_TRUE(panel->findChild<CueModule*>()) << "the headphone cue of both decks";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_output_screen")));

    rig.engine->stopOutput();
    // The panel stays open while the output stops, so this also shows that its text follows the
    // engine and is not fixed at opening.
    frames(rig, 10);
    EXPECT_EQ(panel->factsText(), "The output is closed: the engine plays nowhere.");
}

// Where the headphones go: the split of a cable's pair and its side, the pairs of a four-channel
// interface, and no change while a deck is on air.
TEST(KivoDjRouteTest, TheOutputScreenChoosesTheSplitAndTheCuePairs) {
    DoubleRouteRig rig({1280, 800});
    ASSERT_TRUE(rig.route && rig.route->screen());
    FakeEngineControls controls(*rig.engine);
    // Two channels leave no second pair for the headphones. The only way to a cue is to split the
    // pair, master on one side and cue on the other, so the panel offers the split and hides the
    // choice of pairs.
    controls.setOutput(OutputKind::cable, QStringLiteral("Headphone jack"), 2);
    rig.engine->startOutput();
    frames(rig, 10);
    auto* panel = qobject_cast<KivoOutputPanel*>(pressMenuItem(rig, QStringLiteral("output")));
    ASSERT_TRUE(panel);
    auto* chooser = panel->findChild<CuePairChooser*>();
    ASSERT_TRUE(chooser);
    frames(rig, 4);
    ASSERT_TRUE(chooser->isVisible());
    EXPECT_TRUE(chooser->split()->isVisible());
    EXPECT_FALSE(chooser->masterPair()->isVisible());
    QWidget* reason = panel->findChild<QWidget*>(QStringLiteral("kivoCueReason"));
    ASSERT_TRUE(reason);
    // The reason is shown as long as the output allows no cue. Here that is the state before the
    // split is pressed.
    EXPECT_FALSE(reason->isHidden()) << "no cue before the split";

    chooser->split()->click();
    frames(rig, 10);
    EXPECT_EQ(controls.outputMap()->mode(), OutputMode::split);
    // The engine's map and the output service are two views of the same choice. The first shows
    // that the command arrived, the second that the desk has noticed it.
    EXPECT_TRUE(rig.scope->kivoEngineHost()->part<KivoOutputs>().outputService().state().value().allowsCue);
    chooser->side()->setCurrentIndex(1);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user. The test sends it by hand, or the panel would not hear of the change.
    emit chooser->side()->activated(1);
    frames(rig, 10);
    EXPECT_EQ(controls.outputMap()->splitSide(), SplitSide::masterRight);
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_output_split")));

    // A four-channel interface: master and headphones on pairs of their own.
    controls.setOutput(OutputKind::usbInterface, QStringLiteral("Quad"), 4);
    // The interface changes under the open panel. The chooser is the same widget as before and
    // only rearranges what it shows, so the pointer found earlier is still good.
    frames(rig, 10);
    EXPECT_EQ(controls.outputMap()->mode(), OutputMode::multi);
    EXPECT_FALSE(chooser->split()->isVisible());
    ASSERT_TRUE(chooser->cuePair()->isVisible());
    // Four channels make two pairs. Index 0 is channels 1–2 and index 1 is channels 3–4.
    ASSERT_EQ(chooser->cuePair()->count(), 2);
    EXPECT_EQ(chooser->cuePair()->itemText(1), "Channels 3–4");
    // Master onto the headphones' pair: they swap.
    chooser->masterPair()->setCurrentIndex(1);
    emit chooser->masterPair()->activated(1);
    frames(rig, 10);
    // The map names a pair by its first channel, so index 1 arrives as 3. The cue cannot stay on
    // the same pair and gets the one the master gave up, 1.
    EXPECT_EQ(controls.outputMap()->masterPair(), 3);
    EXPECT_EQ(controls.outputMap()->cuePair(), 1);
    EXPECT_EQ(chooser->cuePair()->currentText(), "Channels 1–2");
    // An empty note means that nothing stands in the way of a change. Below, the same line gives
    // the reason for the refusal.
    EXPECT_EQ(chooser->noteText(), "");
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_output_pairs")));

    // A deck on air: the choice waits.
    controls.loadTrack(DeckId::a, 480000);
    // A loaded track, an open volume and play together put deck A on air, and the chooser then
    // locks after the next frames.
    rig.engine->setVolume(DeckId::a, 1.0);
    rig.engine->play(DeckId::a);
    frames(rig, 10);
    EXPECT_FALSE(chooser->cuePair()->isEnabled());
    EXPECT_EQ(chooser->noteText(), "Stop the decks on air to change where the headphones go");
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_output_refused")));
}

// Controller: with no MIDI system here the screen says so, in the page's language, and the desk goes on.
TEST(KivoDjRouteTest, TheControllerScreenSaysThereIsNoMidiSystemAndTheDeskWorksOn) {
    DoubleRouteRig rig({1280, 800});
    ASSERT_TRUE(rig.route && rig.route->screen());
    auto* panel = qobject_cast<KivoControllerPanel*>(pressMenuItem(rig, QStringLiteral("controller")));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->statusText(), "No MIDI system on this device: the desk works without a controller");
    // With no MIDI system there is nothing to learn from, so the button is hidden as well.
    EXPECT_FALSE(panel->learn()->isVisible());
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_controller_no_midi")));

    // The panel is still open here. Loading and playing a track under it shows that the missing
    // MIDI system does not hold up the engine.
    FakeEngineControls(*rig.engine).loadTrack(DeckId::a, 480000);
    rig.engine->play(DeckId::a);
    frames(rig, 10);
    EXPECT_EQ(rig.engine->readSnapshot().deckA.state, DeckState::playing);

    const struct {
        AppLocale locale;
        const char* text;
    } languages[] = {
        {AppLocale::spanish(), "No hay sistema MIDI en este aparato: la mesa funciona sin controladora"},
        {AppLocale::brazilianPortuguese(), "Não há sistema MIDI neste aparelho: a mesa funciona sem controladora"},
    };
    for (const auto& language : languages) {
        auto window = testing::deskWindow(600, 440, language.locale);
        // Built without a controller and straight into a window of the other language, since the
        // text depends only on the locale found there. The window owns the panel and deletes it at
        // the end of the round.
        auto* other = new KivoControllerPanel(KivoStageForm::tabletWide, nullptr, window.get());
        EXPECT_EQ(other->statusText(), QString::fromUtf8(language.text));
    }
}

// Choose modules: a switch shows the module on the desk at once and is stored for the next desk.
TEST(KivoDjRouteTest, TheMenuOpensTheModuleChoiceWhichShowsAndStoresModules) {
    DoubleRouteRig rig({1280, 800});
    ASSERT_TRUE(rig.route && rig.route->screen());
    KivoLayoutState& layout = rig.scope->kivoEngineHost()->layout();
    // The layout starts with no chosen module, so the sets compared below contain the test's own
    // presses and nothing else.
    ASSERT_TRUE(layout.modules().isEmpty());
    auto* chooser = qobject_cast<KivoModuleChooser*>(pressMenuItem(rig, QStringLiteral("chooseModules")));
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->findChildren<KivoPressable*>(QRegularExpression("^kivoModuleChoice-")).size(), 8)
        << "every module of the catalogue";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_module_choice")));

    // Reads the raw JSON under the store's key and so checks the stored form itself, apart from
    // the loading code.
    const auto stored = [&] { return rig.store->getJson(KivoModuleChoiceStore::kKey); };
    for (const char* name : {"equalizer", "tempoAndKey"}) {
        auto* toggle = chooser->findChild<KivoPressable*>(QStringLiteral("kivoModuleChoice-") + name);
        ASSERT_TRUE(toggle) << name;
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Each press is worked off before the next one, so the second choice is added to the first
        // and both end up in the store.
        rig.pumpPages();
    }
    EXPECT_EQ(layout.modules(), (QSet<KivoModule>{KivoModule::equalizer, KivoModule::tempoAndKey}));
    // Stored names are not the names of the widgets: the switch is called tempoAndKey and the
    // store holds tempoKey. A changed stored name would lose the choices already saved.
    EXPECT_EQ(stored(), std::optional(nlohmann::json::array({"equalizer", "tempoKey"}))) << "stored names, module order";
    EXPECT_EQ(chooser->findChild<KivoPressable*>("kivoModuleChoice-equalizer")->toggled(), std::optional<bool>(true));
    // Loads the choice from the same store as a new desk would, without going through the layout
    // that is still in memory.
    auto loaded = testing::begin(KivoModuleChoiceStore::load(*rig.store));
    rig.pump([&] { return loaded->done(); });
    EXPECT_EQ(loaded->value, (QSet<KivoModule>{KivoModule::equalizer, KivoModule::tempoAndKey})) << "the next desk's";

    // The chooser lies over the desk, so it is closed before the desk is searched for the module
    // and photographed.
    rig.route->panels().close();
    rig.pumpPages();
    EXPECT_TRUE(rig.window->findChild<QWidget*>(KivoDjScreen::slotKey(KivoModuleSlot::aboveMiddle)))
        << "the equalizer stands above the mixer";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_desk_with_chosen_modules")));

    // The earlier chooser went with its closed panel, so the pointer has to be fetched again from
    // the new one.
    chooser = qobject_cast<KivoModuleChooser*>(pressMenuItem(rig, QStringLiteral("chooseModules")));
    ASSERT_TRUE(chooser);
    // A switch that is on turns its module off when pressed. The other module has to stay, in the
    // layout and in the store.
    QTest::mouseClick(chooser->findChild<KivoPressable*>("kivoModuleChoice-equalizer"), Qt::LeftButton);
    rig.pumpPages();
    EXPECT_EQ(layout.modules(), QSet<KivoModule>{KivoModule::tempoAndKey});
    EXPECT_EQ(stored(), std::optional(nlohmann::json::array({"tempoKey"})));
}

// The phone pages carry the passage only while both decks hold a track.
TEST(KivoDjRouteTest, PhonePagesHoldThePassageOnlyWhileBothDecksHoldATrack) {
    DoubleRouteRig rig({1280, 720});
    ASSERT_TRUE(rig.route && rig.route->opened() == std::optional<bool>(true));
    auto holder = testing::deskWindow(1280, 200, AppLocale::english());
    QWidget* pages = rig.route->phonePages(holder.get());
    // The pages are built by the route but live in a window of the test's own, which deletes them
    // at the end.
    pages->setParent(holder.get());
    FakeEngineControls controls(*rig.engine);
    // Neither deck, A alone, both, then B alone. A length of 0 stands for an empty deck, so the
    // passage has to appear at the third step and go again at the fourth, when deck A is emptied.
    const std::pair<std::int64_t, std::int64_t> steps[] = {{0, 0}, {48000 * 60, 0}, {48000 * 60, 48000 * 90}, {0, 48000 * 90}};
    for (const auto& [lengthA, lengthB] : steps) {
        controls.loadTrack(DeckId::a, lengthA);
        controls.loadTrack(DeckId::b, lengthB);
        frames(rig);
        // A control removed with deleteLater() is still found as a child until the deletion is
        // delivered. Without this line the last step could see a passage that is already on its
        // way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool both = lengthA > 0 && lengthB > 0;
        EXPECT_EQ(pages->findChild<PassageControl*>() != nullptr, both) << lengthA << " " << lengthB;
        // The pages themselves must be there at every step; only the passage comes and goes.
        EXPECT_TRUE(pages->findChild<KivoPhonePages*>());
    }
}

// The panels that wait on a part's value show an empty box, then their screen once the value is there.
TEST(KivoDjRouteTest, WaitingPanelsShowTheirScreenOnceThePartIsReady) {
    DoubleRouteRig rig({1280, 800});
    ASSERT_TRUE(rig.route && rig.route->opened() == std::optional<bool>(true));
    // Each case pairs the call that builds a waiting box with a check for the type of screen that
    // has to appear in it.
    struct Waiting {
        const char* name;
        std::function<QWidget*()> build;
        std::function<bool(QWidget*)> isItsScreen;
    };
    const Waiting cases[] = {
        {"jingles", [&] { return rig.route->jinglesScreen(); }, [](QWidget* w) { return bool(qobject_cast<JinglesScreen*>(w)); }},
        {"jingle record", [&] { return rig.route->jingleRecordScreen(); },
         [](QWidget* w) { return bool(qobject_cast<JingleRecordScreen*>(w)); }},
        {"voice", [&] { return rig.route->voicePanel(); }, [](QWidget* w) { return bool(qobject_cast<VoicePanel*>(w)); }},
    };
    for (const Waiting& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = testing::deskWindow(800, 600, AppLocale::english());
        // The box comes back at once, whether or not the part is ready, so nothing is expected of
        // its content before the pump and the frames below.
        QWidget* box = c.build();
        box->setParent(holder.get());
        rig.pump();
        frames(rig, 5);
        // Searches direct children only. A deeper search could return some inner widget, and the
        // type check would then look at the wrong one.
        QWidget* content = box->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(content) << "the screen arrived";
        EXPECT_TRUE(c.isItsScreen(content));
        // A width limit of 0 would leave the screen inside the box but out of sight, so its
        // presence alone is not enough.
        EXPECT_GT(box->maximumWidth(), 0) << "the box grows to its screen";
    }
}

// A hidden deck gives the desk to the other one: the route's body of the full deck, whose track button
// opens the music library for that deck.
TEST(KivoDjRouteTest, AHiddenDeckShowsTheFullDeckBodyOfTheOther) {
    DoubleRouteRig rig({1280, 800});
    ASSERT_TRUE(rig.route && rig.route->opened() == std::optional<bool>(true));
    // The deck is hidden in the host's layout and not on the route. The route has to notice the
    // change itself and swap its body during the frames.
    rig.scope->kivoEngineHost()->layout().hide(DeckId::b);
    frames(rig);
    auto* full = rig.route->findChild<KivoFullDeckBody*>();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->shownDeck(), DeckId::a);
    ASSERT_TRUE(full->deck());
    auto* siren = full->findChild<KivoBottomPad*>(KivoBottomRow::jingleKey(0));
    ASSERT_TRUE(siren);
    // The label depends on the locale, so it shows that the body was built where the page's
    // language could be found.
    EXPECT_EQ(siren->look().label, std::optional<QString>("Siren")) << "built in the page's language";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_route_hidden_deck")));
    // The press goes through the body's own track button and ends in the route's panels, which
    // shows that the full deck is wired to the same library opening as the normal desk.
    QTest::mouseClick(full->deck()->chooseTrackControl(), Qt::LeftButton);
    EXPECT_TRUE(qobject_cast<KivoMusicLibraryPanel*>(rig.route->panels().panel()));
}

// Leaving the built desk through the menu's way out lets the screen leave the host; leaving before
// the engine's birth makes the route leave it itself: either way nothing stays born.
TEST(KivoDjRouteTest, LeavingBeforeOrAfterTheBirthLetsTheHostGo) {
    for (bool waitForTheDesk : {false, true}) {
        SCOPED_TRACE(waitForTheDesk);
        // A new rig for each round, so the second round meets a host that has never been left.
        DoubleRouteRig rig({1280, 800}, waitForTheDesk);
        ASSERT_TRUE(rig.route);
        EXPECT_EQ(rig.route->screenBuilt(), waitForTheDesk);
        if (!waitForTheDesk) {
            // Found by its key while the host is still opening. It has to cover the whole page, or
            // the page below would show through at the edges.
            QWidget* dark = rig.route->findChild<QWidget*>(KivoDjRoute::openingKey());
            ASSERT_TRUE(dark) << "the dark box while the host opens";
            EXPECT_TRUE(dark->isVisible());
            EXPECT_EQ(dark->size(), rig.route->size());
            EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_route_dark_box")));
        }
        KivoEngineHost* host = rig.scope->kivoEngineHost();
        // The engine is born in just the round that waited for the desk, so the two ways out below
        // start from different states of the host.
        EXPECT_EQ(host->isBorn(), waitForTheDesk);
        if (waitForTheDesk) {
            // The menu's way out: the page goes after the current frame.
            rig.route->leaveKivo();
            // Still two routes, "/" and "/kivo-dj": leaving is only asked for here, and the page
            // is popped in the pump that follows.
            EXPECT_EQ(rig.navigator->routeNames().size(), 2);
        } else {
            EXPECT_TRUE(rig.navigator->maybePop());
        }
        // Both conditions are needed. The engine can be gone while parts of the host still stand,
        // and the test wants neither left.
        rig.pumpPages([host] { return !host->isBorn() && host->partCount() == 0; });
        EXPECT_EQ(rig.navigator->routeNames(), QStringList{"/"});
        EXPECT_FALSE(host->isBorn());
        EXPECT_EQ(host->partCount(), 0u);
    }
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

// The desk on the production host and engine library with a tone imported from a file into the music library.
struct PulseDesk {
    RouteRig rig;
    KivoDjRoute* route = nullptr;
    // Borrowed from the screen, as the engine is from the host. Both are set by open() and must
    // not be used after leave().
    KivoController* controller = nullptr;
    KivoEngine* engine = nullptr;
    QTemporaryDir picked;

    // Real time goes by while the virtual clock keeps step with it.
    bool until(const std::function<bool()>& done, int limitMs) {
        // The predicate does the work: each time Qt asks, the virtual clock moves 20 ms and the
        // host's work runs. The limit counts real milliseconds, which the sound server needs.
        return QTest::qWaitFor(
            [&] {
                rig.scheduler.advance(Millis(20));
                rig.pump();
                return done();
            },
            limitMs);
    }
    // A failed ASSERT leaves only the function it stands in, so the tests wrap this and the other
    // steps in ASSERT_NO_FATAL_FAILURE and do not go on with null pointers.
    void open() {
        rig.make(AppServices::standard());
        rig.showNavigator({1280, 800});
        route = rig.push();
        ASSERT_TRUE(route);
        rig.untilBuilt(route);
        rig.pumpPages([&] { return route->opened().has_value(); });
        ASSERT_EQ(route->opened(), std::optional<bool>(true));
        controller = route->screen()->controller();
        ASSERT_TRUE(controller);
        // Fetched only after the opening has succeeded.
        engine = rig.scope->kivoEngineHost()->engine();
        ASSERT_TRUE(engine);
    }
    void loadToneOnDeckA() {
        std::vector<float> tone(48000 * 20);
        // 20 seconds of a 1000 Hz sine, 960000 samples with 48 to a period. The peak of 0.5 leaves
        // headroom and is still far louder than the limit the tests listen for.
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / 48000));
        const QString file = picked.filePath(QStringLiteral("Tom de teste.wav"));
        {
            // The inner block closes the file before the import starts. Otherwise the end of the
            // data could still sit in the buffer and the library would read a short file.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(*buildWavBytes(48000, tone));
        }
        MusicLibrary& library = controller->musicLibrary();
        // The coroutine stands in for the file dialog and hands over the written file at once, so
        // the import runs its usual way from the picked file on.
        auto imported = testing::beginVoid(library.selectAndImport(
            [file]() -> QCoro::Task<QList<PickedFile>> { co_return QList<PickedFile>{{file, QStringLiteral("Tom de teste.wav")}}; },
            {}));
        rig.pumpPages([&] { return imported->done; });
        ASSERT_TRUE(imported->done && !imported->error) << imported->error.value_or("");
        ASSERT_EQ(library.loadTrack(DeckId::a, library.lastImported().value(0)), LoadOutcome::loaded);
        // A loaded outcome means that the library has passed the track on. The deck itself is
        // ready only when the engine reports it as stopped, and that comes later.
        ASSERT_TRUE(until([&] { return engine->readSnapshot().deckA.state == DeckState::stopped; }, 5000));
    }
    void pressPlayA() {
        auto* play = rig.window->findChild<QAbstractButton*>(QStringLiteral("kivoDjPlayA"));
        ASSERT_TRUE(play);
        // A click on a disabled button does nothing in Qt, so the test waits until the desk has
        // enabled it.
        ASSERT_TRUE(until([&] { return play->isEnabled(); }, 3000));
        play->click();
        // On failure the message tells a closed output from an open one whose callbacks do not
        // run, two reasons why a deck may not start.
        ASSERT_TRUE(until([&] { return engine->readSnapshot().deckA.state == DeckState::playing; }, 5000))
            << "output open " << engine->readSnapshot().health.outputOpen << " on "
            << engine->readSnapshot().output.name.toStdString() << ", callbacks " << engine->readSnapshot().health.callbacks;
    }
    // Deck A's tone on the sink's monitor.
    double heardDb() {
        // Real time first, so that the tone gets through the server's buffers, then virtual time
        // for the desk's own scheduled work. Only after both is the monitor recorded.
        QTest::qWait(300);
        rig.scheduler.advance(Millis(200));
        rig.pump();
        return testing::PulseDevices::rmsDbOf(testing::PulseDevices::recordMonitor(0.5));
    }
    void leave() {
        EXPECT_TRUE(rig.navigator->maybePop());
        // After this the engine is gone, and the controller and engine pointers with it.
        rig.pumpPages([&] { return !rig.scope->kivoEngineHost()->isBorn(); });
    }
};

// A tone imported from a file into the music library loads onto deck A, its play button starts it, and it
// reaches the sound server.
TEST(PulseKivoDjRouteTest, ATrackImportedFromAFilePlaysOnDeckA) {
    // Skipped before any desk is built, so a machine without the server never opens an output
    // here.
    if (qEnvironmentVariable("QUORVALEN_PULSE") != QLatin1String("1"))
        GTEST_SKIP() << "needs the PulseAudio server of test.sh (QUORVALEN_PULSE=1)";
    PulseDesk desk;
    ASSERT_NO_FATAL_FAILURE(desk.open());
    ASSERT_NO_FATAL_FAILURE(desk.loadToneOnDeckA());
    ASSERT_NO_FATAL_FAILURE(desk.pressPlayA());
    // A sine with a peak of 0.5 has an rms of about 0.354, some -9 dB. The limit of -30 leaves
    // about 21 dB for gains on the way and still tells the tone from silence.
    EXPECT_GT(desk.heardDb(), -30) << "deck A reaches the sink";
    RouteRig& rig = desk.rig;
    rig.pump();
    // The deck names the track the library loaded, and the OUT meter shows what deck A sends.
    const KivoDeckPanel* panelA = nullptr;
    // Panels that are not shown may be in the window too, so the search takes one that belongs to
    // deck A and is visible.
    for (const KivoDeckPanel* panel : rig.window->findChildren<KivoDeckPanel*>())
        if (panel->inputs().deck == DeckId::a && panel->isVisible()) panelA = panel;
    ASSERT_TRUE(panelA);
    // The title is the name of the picked file without its .wav ending.
    EXPECT_EQ(panelA->inputs().view.title, std::optional<QString>(QStringLiteral("Tom de teste")));
    auto* out = rig.window->findChild<KivoLevelMeter*>(QStringLiteral("kivoDjMeterMasterLeft"));
    auto* meterA = rig.window->findChild<KivoLevelMeter*>(QStringLiteral("kivoDjMeterA"));
    ASSERT_TRUE(out && meterA);
    // Deck A's own meter and the master's are read separately: the first shows the deck's signal,
    // the second that the mixer passes it on.
    EXPECT_GT(meterA->painter().level, 0.1);
    EXPECT_GT(out->painter().level, 0.1) << "the master carries deck A";
    EXPECT_TRUE(testing::saveScreenshot(rig.window.get(), QStringLiteral("kivo_dj_desk_playing")));
    // Paused first, so that the desk is not left while a deck is still playing.
    desk.engine->pause(DeckId::a);
    desk.leave();
}

// The sink goes away while deck A plays: the desk says the sound stopped and the library keeps its track; once
// the sink is back the desk takes it again by itself, with deck A paused, and a press on play plays on it.
TEST(PulseKivoDjRouteTest, AnOutputThatGoesAwayStopsTheDeckWithAnAlertAndPlaysAgainOnceBack) {
    if (!testing::PulseDevices::serverHere()) GTEST_SKIP() << "needs the PulseAudio server of test.sh (QUORVALEN_PULSE=1)";
    // Declared before the desk, so it is destroyed after it, also when a failed ASSERT ends the
    // test early and the sink is still away.
    testing::PulseDevicesRestored restored;
    PulseDesk desk;
    ASSERT_NO_FATAL_FAILURE(desk.open());
    ASSERT_NO_FATAL_FAILURE(desk.loadToneOnDeckA());
    ASSERT_NO_FATAL_FAILURE(desk.pressPlayA());
    // Counted before the sink goes, to be compared once the output has stopped.
    const int tracks = int(desk.controller->musicLibrary().allTracks().size());

    ASSERT_TRUE(testing::PulseDevices::unloadSink());
    const QString banner = KivoAlertBanners::bannerKey(KivoAlertKind::outputStopped);
    // The banner is searched for at each call, because it may not exist yet, may be hidden or may
    // have been replaced. The key belongs to this kind of alert, so another banner does not count.
    auto alerted = [&] {
        auto* shown = desk.rig.window->findChild<QWidget*>(banner);
        return shown && shown->isVisible();
    };
    // The snapshot comes first and the banner second: the desk can only report the loss after the
    // engine has noticed it.
    EXPECT_TRUE(desk.until([&] { return !desk.engine->readSnapshot().health.outputOpen; }, 20000)) << "the output stays open";
    EXPECT_TRUE(desk.until(alerted, 10000)) << "no alert on the desk";
    EXPECT_EQ(int(desk.controller->musicLibrary().allTracks().size()), tracks) << "the library keeps its tracks";
    EXPECT_TRUE(testing::saveScreenshot(desk.rig.window.get(), QStringLiteral("kivo_dj_desk_output_went_away")));
    // Tries to open an output that is not there change nothing.
    desk.until([] { return false; }, 2500);
    // The wait above has a condition that is never true, so it always lasts its full 2500 ms and
    // its result is of no interest. In that time the output has to stay closed and the alert has
    // to stay up.
    EXPECT_FALSE(desk.engine->readSnapshot().health.outputOpen);
    EXPECT_TRUE(alerted());

    ASSERT_TRUE(testing::PulseDevices::restore());
    // Nothing is pressed between the return of the sink and this wait, so an open output here is
    // the desk's own doing.
    EXPECT_TRUE(desk.until([&] { return desk.engine->readSnapshot().health.outputOpen; }, 10000)) << "the sink is not taken again";
    EXPECT_TRUE(desk.until([&] { return !alerted(); }, 5000)) << "the alert stays once the output is back";
    // Sound must not start again by itself when the output returns. Deck A is expected to stand
    // still until the press below.
    EXPECT_TRUE(desk.until([&] { return desk.engine->readSnapshot().deckA.state == DeckState::stopped; }, 5000))
        << "deck A plays on into the output that came back";
    ASSERT_NO_FATAL_FAILURE(desk.pressPlayA());
    // An open output and a playing deck do not prove that anything is heard, so the monitor of the
    // returned sink is recorded once more.
    EXPECT_GT(desk.heardDb(), -30) << "deck A reaches the sink that came back";
    desk.engine->pause(DeckId::a);
    desk.leave();
}

}  // namespace
}  // namespace quorvalen

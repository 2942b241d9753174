/*
 * Drives the Kivo DJ desk screen in a Qt window over a real engine host whose engine is a double,
 * so a test can set decks, outputs and permissions and then read both the widgets and the engine
 * snapshot. DeskScreenRig owns the host, panels, touch lock and window; a test shows the screen,
 * changes the engine through controls(), then calls frames() so that the host reads the change and
 * the screen follows. Time moves only through the virtual scheduler, which makes notice durations
 * exact. GateQuestions listens at the sound gate to record which deck starts were asked for and to
 * keep them waiting. The window has to go before the host, and a playing deck is what carries one
 * engine across several screens.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>

#include "navigation/app_route_tracker.h"
#include "navigation/navigator.h"
#include "navigation/orientation_lock.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/kivo_dj/alerts/kivo_alert_stack.h"
#include "screens/kivo_dj/alerts/kivo_too_small_notice.h"
#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/fx/effects_controller.h"
#include "screens/kivo_dj/jingles/jingle_library.h"
#include "screens/kivo_dj/kivo_desk_body.h"
#include "screens/kivo_dj/kivo_desk_failure_view.h"
#include "screens/kivo_dj/kivo_dj_screen.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/layout/kivo_shrink_frame.h"
#include "screens/kivo_dj/modules/kivo_modular_slots.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"
#include "screens/kivo_dj/recording/kivo_set_recorder.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/top_bar/kivo_menu.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar.h"
#include "screens/kivo_dj/widgets/speaker_rehearsal_confirm.h"
#include "desk_window.h"
#include "l10n/localization_scope.h"
#include "live_voice_rig.h"
#include "support/kivo_double_host.h"
#include "support/log_capture.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using namespace std::chrono_literals;
using testing::deskWindow;
using testing::settle;
using testing::VirtualScheduler;

// Track lengths are counted at 48000 units to the second, so a minute is 2,880,000 and the usual 4
// * kMinute track is 11,520,000.
constexpr std::int64_t kMinute = 48000 * 60;

// The desk screen over the application's host parts on the engine double, in a window.
struct DeskScreenRig : testing::KivoDoubleHost {
    // Declared first, so it is destroyed last: the host and the screen hold on to it, and their
    // work is queued here.
    VirtualScheduler scheduler;
    QStringList routesOpened;
    KivoHostParts hooks;
    // Filled only when the constructor is asked to hold the birth. The engine factory waits on a
    // copy of it, so completing this one lets the engine be made.
    std::optional<SharedCompletion<void>> heldBirth;
    std::shared_ptr<KivoEngineHost> host;
    KivoPanelController panels;
    // Locking runs this callback, which closes an open panel. It refers to panels, which must
    // therefore be declared before the lock.
    KivoTouchLock lock{[this] { panels.close(); }};
    // The display the screen is told about. It is separate from the window size: resizing the
    // window leaves it alone, and a test that needs another display sets it before showing the
    // screen.
    QSizeF display{1280, 800};
    double textScale = 1;
    std::unique_ptr<QWidget> window;
    // Owned by the window after show() and not by the rig. It dangles once the window is reset,
    // until the next show() sets it again or the test clears it.
    KivoDjScreen* screen = nullptr;
    // The slots below keep working on this catalogue, so they are torn down before it.
    std::optional<KivoModuleCatalog> catalog;
    std::unique_ptr<KivoModularSlots> moduleSlots;

    AppLocale locale;

    // Builds the host but no screen; the engine is awaited once a screen is shown. With holdBirth
    // the factory first waits for heldBirth, which gives a test time to look at the screen before
    // it has a controller.
    explicit DeskScreenRig(AppLocale language = AppLocale::english(), bool holdBirth = false) : locale(language) {
        hooks = appHooks(scheduler, locale, routesOpened);
        if (holdBirth) heldBirth.emplace();
        KivoEngineFactory born = engineFactory();
        KivoEngineFactory factory = born;
        // The wrapper captures born and the completion by value, so it does not depend on the
        // constructor's locals when the host calls it later.
        if (heldBirth)
            factory = [born, held = *heldBirth]() -> QCoro::Task<std::shared_ptr<KivoEngine>> {
                co_await held.future();
                co_return co_await born();
            };
        const QString sets = support.filePath(QStringLiteral("kivo_dj/sets"));
        host = KivoEngineHost::create(scheduler, factory, hooks.factories(), extrasWith(sets),
                                      []() -> QCoro::Task<QSet<KivoModule>> { co_return {}; });
    }
    // The order matters. The window takes the screen with it while the host is alive, the pump
    // lets the screen's leaving and its deferred deletions finish, the slots go before the
    // catalogue they refer to, and the host is disposed last. The final pump runs what disposing
    // queued, while the scheduler still exists.
    ~DeskScreenRig() {
        window.reset();
        pump();
        moduleSlots.reset();
        catalog.reset();
        host->dispose();
        pump();
    }

    // Gives a screen pointers into the rig, so the rig must outlive it. The metrics are read from
    // display and textScale at each call, not copied here.
    KivoDjScreen::Inputs inputs() {
        KivoDjScreen::Inputs in;
        in.host = host;
        in.scheduler = &scheduler;
        in.panels = &panels;
        in.lock = &lock;
        in.displayMetrics = [this](const QWidget*) { return KivoDisplayMetrics{display, textScale}; };
        return in;
    }
    // Opens a window with a new screen and returns when the screen has a controller or a failure,
    // or when the pump gives up. The adjust callback changes the inputs before the screen is
    // built, the only moment at which they are handed over.
    void show(QSize size, const std::function<void(KivoDjScreen::Inputs&)>& adjust = {},
              std::optional<AppLocale> language = std::nullopt) {
        window = deskWindow(size.width(), size.height(), language.value_or(locale));
        KivoDjScreen::Inputs in = inputs();
        if (adjust) adjust(in);
        screen = new KivoDjScreen(std::move(in), window.get());
        screen->setGeometry(window->rect());
        window->show();
        // With a held birth neither condition comes true: the pump then spends its 60 rounds and
        // the test goes on with a waiting screen.
        pump([this] { return screen->controller() || screen->failure(); });
        frames();
    }
    // The screen sits in the window without a layout, so its geometry must follow by hand after
    // each change of size.
    void resize(QSize size) {
        window->resize(size);
        screen->setGeometry(window->rect());
        frames();
    }
    // Runs events and due work for at most 60 rounds, stopping early once done() holds; the
    // default condition is never met and uses all 60. It does not move the clock itself, and it
    // reports nothing on giving up, so a caller that depends on the condition must check it
    // afterwards.
    void pump(const std::function<bool()>& done = [] { return false; }) {
        for (int i = 0; i < 60 && !done(); ++i) {
            settle();
            // Qt leaves deleteLater() requests for a return to the outer event loop, which a test
            // body does not reach. Sending them here makes closed pages and widgets really go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            scheduler.runDue();
        }
    }
    // A few display frames, with the host's reading of the engine.
    void frames(int count = 8) {
        for (int i = 0; i < count; ++i) {
            settle();
            scheduler.advance(KivoController::kFramePeriod);
        }
        // The controller works by the frame, but the host reads the engine at its own snapshot
        // period. Without this step a change made through controls() could still be unread when
        // the test looks.
        scheduler.advance(KivoEngineHost::kSnapshotPeriod);
        settle();
    }
    FakeEngineControls controls() { return FakeEngineControls(*engine); }
    EngineSoundGate& gate() { return host->part<KivoOutputs>().soundGate(); }
    // The modules chosen in the host's layout state, from a catalogue over the host's parts.
    void chooseModules(const QSet<KivoModule>& modules) {
        // The catalogue takes its parts straight from the host, so the engine must be born
        // already: tests show a screen, call keepBorn() and only then choose modules. The result
        // reaches a screen only through the inputs of the next reshow().
        catalog.emplace(KivoModuleCatalog::fromOwners(
            {host->part<KivoMixerPart>(), lock, [] {}, host->part<KivoDeckFeaturesPart>(), host->part<KivoTempoPart>(),
             host->part<KivoOutputs>().outputService(), host->part<KivoEffectsPart>().controller(),
             host->part<KivoSetRecordingPart>().recorder()}));
        // Both builders return null, so these slots offer no full-desk deck. The hidden-deck test
        // puts its own slots in place of them.
        moduleSlots = std::make_unique<KivoModularSlots>(
            *catalog, host->layout(), [](QWidget*, DeckId) -> QWidget* { return nullptr; },
            [](QWidget*) -> QWidget* { return nullptr; });
        // The choice lives in the host's layout state, so it survives the change of screen.
        host->layout().setModules(modules);
    }
    // The screen as the page over a home page, on a navigator the test shows.
    KivoDjScreen* pushOn(Navigator& navigator) {
        // Leaves the navigator with two routes, home and the desk, which the back tests count. The
        // navigator is declared after the rig in those tests, so it and its pages are destroyed
        // while the host, panels and lock still exist.
        navigator.resize(1280, 800);
        installLocalizationLocale(&navigator, locale);
        navigator.pushPage(new QLabel(QStringLiteral("home")), QStringLiteral("/"));
        // Built without a parent, unlike in show(), because the navigator places it as a page.
        screen = new KivoDjScreen(inputs());
        navigator.pushPage(screen, QStringLiteral("/kivo-dj"));
        navigator.QWidget::show();
        pump([this] { return screen->controller() != nullptr; });
        return screen;
    }
    // A playing deck keeps the engine born when a screen goes.
    void keepBorn() {
        controls().loadTrack(DeckId::a, 4 * kMinute);
        controls().setDeckState(DeckId::a, DeckState::playing);
        frames(2);
    }
    // A new screen over the host as it is.
    void reshow(QSize size, const std::function<void(KivoDjScreen::Inputs&)>& adjust = {},
                std::optional<AppLocale> language = std::nullopt) {
        // The old screen must be gone, deferred deletions included, before the new one is built,
        // since both would use the same panels, lock and host. An engine that is to survive the
        // gap needs keepBorn() first.
        window.reset();
        pump();
        show(size, adjust, language);
    }
    template <typename T = QWidget>
    T* find(const QString& key) const {
        // Searches below the screen by object name and gives null when nothing matches. It needs a
        // live screen.
        return screen->findChild<T*>(key);
    }
    void click(const QString& key) {
        QWidget* target = find(key);
        // A fatal assertion in a helper leaves only the helper. The test continues, so its own
        // checks must show that the click had an effect.
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    // Drags the rehearsal slider by a share of its travel, always starting again from the left
    // end. It needs an open card.
    void slideRehearsal(double fraction) {
        SpeakerRehearsalConfirm* card = screen->rehearsal();
        ASSERT_NE(card, nullptr);
        QWidget* slider = card->findChild<QWidget*>("speakerRehearsalSlide");
        ASSERT_NE(slider, nullptr);
        const QPoint start(24, slider->height() / 2);
        // Rounding up keeps the drag from falling short of the asked share. With a travel of 301
        // and a fraction of 0.5, 150.5 becomes 151 and the drag runs from x = 24 to x = 175.
        const QPoint end = start + QPoint(int(std::ceil(fraction * card->travel())), 0);
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        // The stop at the midpoint makes this a drag with movement on the way, not one jump from
        // press to release.
        QTest::mouseMove(slider, (start + end) / 2);
        QTest::mouseMove(slider, end);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, end);
        settle();
    }
};

// A deck listener of the sound gate that counts the questions and holds them while asked to.
struct GateQuestions {
    // Keeps the order and the repeats, so a retried start shows up as the same deck twice.
    QList<DeckId> asked;
    // While this is set, a question stays open after it has been recorded. Left empty, questions
    // are answered at once.
    std::optional<SharedCompletion<void>> hold;
    // The callback captures this, so the object must stay where it is while registered. The tests
    // unregister the handle before it goes out of scope.
    EngineSoundGate::DeckListenerHandle handle = std::make_shared<EngineSoundGate::DeckListener>(
        [this](DeckId deck, std::shared_ptr<SoundGateCancellation>) -> QCoro::Task<void> {
            asked.append(deck);
            if (hold) {
                // The coroutine keeps its own future, so release() can reset hold while a question
                // is still waiting on it.
                QFuture<void> wait = hold->future();
                co_await wait;
            }
        });
    // Lets the waiting questions through and stops holding later ones. Without a hold it does
    // nothing.
    void release() {
        if (hold) hold->complete();
        hold.reset();
    }
};

// The part's rectangle in root's coordinates. Root must be an ancestor of part, as mapTo()
// requires.
QRect rectIn(const QWidget* part, const QWidget* root) { return {part->mapTo(root, QPoint(0, 0)), part->size()}; }

// Builds its own host in place of the rig, since the factory has to fail. The error's text must
// reach the page unchanged, and the decks under it are drawn empty and disabled.
TEST(KivoDjScreenTest, AHostThatCannotOpenShowsTheFailureOverTwoGreyedEmptyDecks) {
    VirtualScheduler scheduler;
    auto host = KivoEngineHost::create(
        scheduler,
        []() -> QCoro::Task<std::shared_ptr<KivoEngine>> {
            // The co_return below makes this lambda a coroutine, so the error travels inside the
            // task and appears where the host awaits it, not at the call.
            throw KivoUnsupportedError(QStringLiteral("The Kivo DJ engine has no native library for linux"));
            co_return std::shared_ptr<KivoEngine>{};
        },
        {}, {}, []() -> QCoro::Task<QSet<KivoModule>> { co_return {}; });
    KivoPanelController panels;
    KivoTouchLock lock{[&] { panels.close(); }};
    auto window = deskWindow(1280, 800, AppLocale::english());
    KivoDjScreen::Inputs inputs;
    inputs.host = host;
    inputs.scheduler = &scheduler;
    inputs.panels = &panels;
    inputs.lock = &lock;
    KivoMenuDestinations destinations;
    destinations.leave = [] {};
    inputs.menuDestinations = destinations;
    auto* screen = new KivoDjScreen(inputs, window.get());
    screen->setGeometry(window->rect());
    window->show();
    // Bounded, so a failure that never arrives ends in the assertion below and not in an endless
    // loop.
    for (int i = 0; i < 20 && !screen->failure(); ++i) {
        settle();
        scheduler.runDue();
    }
    ASSERT_EQ(screen->failure(), QStringLiteral("The Kivo DJ engine has no native library for linux"));
    auto* view = qobject_cast<KivoDeskFailureView*>(screen->pageShown());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text()->text().toStdString(), "The Kivo DJ engine has no native library for linux");
    EXPECT_EQ(screen->topBar(), nullptr) << "nothing else of the desk";
    EXPECT_FALSE(view->decks()->isEnabled());
    for (DeckId deck : {DeckId::a, DeckId::b}) {
        KivoDeckPanel* panel = view->deckPanel(deck);
        EXPECT_EQ(panel->inputs().form, KivoDeckPanelForm::compact);
        EXPECT_EQ(panel->inputs().view.state, DeckState::empty);
        EXPECT_FALSE(panel->inputs().view.playable);
        // The tolerance leaves room for a gap between the two decks.
        EXPECT_NEAR(panel->width(), view->decks()->width() / 2.0, 8) << "each takes half the width";
        EXPECT_EQ(panel->height(), 238);
        EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(rectIn(view, screen).topLeft(), QPoint(12, 12)) << "the tablet margins stay around it";
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_desk_screen_failure"));

    screen->openMenu();
    EXPECT_EQ(panels.panel(), nullptr) << "no controller, no menu";
    // Same order as in the rig: the screen goes first, then the host it uses.
    window.reset();
    settle();
    host->dispose();
    settle();
}

// Each case runs in a fresh rig and window. The platform's text scale is 1.5 throughout, and the
// expected values show it held to 1.3 on the tablet forms and 1.0 on the phone form.
TEST(KivoDjScreenTest, TheRoomChoosesTheFormTheMarginsTheTopBarAndTheTextScale) {
    struct Case {
        const char* name;
        QSize size;
        bool modules;
        KivoStageForm form;
        KivoArrangement arrangement;
        int barHeight;
        int margin;
        // Height of the row that holds both decks. The wide desk drops from 360 to 238 once
        // modules take some of its room.
        int decksRow;  // 0: no body
        double textScale;  // with a platform scale of 1.5
    };
    // The first and third sizes differ only in height: at 1280 wide, 800 gives the wide tablet
    // desk and 720 the compact phone one, without margins and with a bar of 48 in place of 56.
    const std::vector<Case> cases = {
        {"wide", {1280, 800}, false, KivoStageForm::tabletWide, KivoArrangement::wide, 56, 12, 360, 1.3},
        {"wide_modules", {1280, 800}, true, KivoStageForm::tabletWide, KivoArrangement::wide, 56, 12, 238, 1.3},
        {"compact", {1280, 720}, false, KivoStageForm::phone, KivoArrangement::compact, 48, 0, 166, 1.0},
        {"shrunk", {560, 330}, false, KivoStageForm::phone, KivoArrangement::compact, 48, 0, 166, 1.0},
        {"upright", {800, 1280}, false, KivoStageForm::tabletUpright, KivoArrangement::upright, 56, 12, 360, 1.3},
        {"too_small", {420, 260}, false, KivoStageForm::phone, KivoArrangement::tooSmall, 0, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskScreenRig rig;
        // Set before show(), because the screen reads it through its metrics callback.
        rig.textScale = 1.5;
        rig.show(c.size);
        rig.controls().setOutput(OutputKind::cable, "Line", 2);
        rig.controls().loadTrack(DeckId::a, 4 * kMinute);
        rig.frames();
        if (c.modules) {
            // The catalogue stands on the born parts: a second screen gets the slots.
            rig.keepBorn();
            rig.chooseModules({KivoModule::equalizer, KivoModule::loop});
            // reshow() replaces rig.screen, so the reference to the screen is taken only after
            // this.
            rig.reshow(c.size, [&](KivoDjScreen::Inputs& in) { in.moduleSlots = rig.moduleSlots.get(); });
        }
        ASSERT_NE(rig.screen->controller(), nullptr);
        KivoDjScreen& screen = *rig.screen;
        EXPECT_EQ(screen.form(), c.form);
        EXPECT_EQ(screen.choice().arrangement, c.arrangement);
        EXPECT_DOUBLE_EQ(screen.textScale(), c.textScale);
        // This arrangement shows just the notice, so there is no bar, frame or body to measure.
        if (c.arrangement == KivoArrangement::tooSmall) {
            EXPECT_NE(qobject_cast<KivoTooSmallNotice*>(screen.pageShown()), nullptr);
        } else {
            KivoTopBar* bar = screen.topBar();
            ASSERT_NE(bar, nullptr);
            const double scale = screen.choice().scale;
            // Measured inside the page, before the frame shrinks it, so the expected heights are
            // the same for the compact and the shrunk case.
            const QRect barRect = rectIn(bar, screen.pageShown());
            EXPECT_EQ(barRect.height(), c.barHeight);
            EXPECT_EQ(bar->objectName(), KivoDjScreen::topBarKey());
            auto* frame = screen.findChild<KivoShrinkFrame*>();
            ASSERT_NE(frame, nullptr);
            // The frame is measured against the window instead: its offset is the margin, 12 on
            // tablets and 0 on phones.
            EXPECT_EQ(frame->mapTo(rig.window.get(), QPoint(0, 0)), QPoint(c.margin, c.margin));
            EXPECT_EQ(frame->shrinks(), scale < 1);
            KivoPanelHost* panels = screen.panelHost();
            ASSERT_NE(panels, nullptr);
            EXPECT_EQ(panels->objectName(), KivoDjScreen::panelsKey());
            // The panels begin one gap below the bar, so an open panel does not cover it.
            EXPECT_EQ(rectIn(panels, screen.pageShown()).top(), c.barHeight + KivoDjScreen::gapOf(screen.choice()));
            KivoDeskBody* body = screen.body();
            ASSERT_NE(body, nullptr);
            QWidget* decks = body->findChild<QWidget*>(KivoDeskBody::decksKey());
            ASSERT_NE(decks, nullptr);
            EXPECT_EQ(decks->height(), c.decksRow);
            if (std::string(c.name) == "shrunk") {
                EXPECT_LT(scale, 1.0);
                EXPECT_NEAR(screen.pageShown()->width() * scale, 560, 1) << "laid out large, drawn to fit";
                // A tap where the shrunk play button is drawn reaches it.
                QWidget* play = screen.pageShown()->findChild<QWidget*>(QStringLiteral("kivoDjPlayA"));
                ASSERT_NE(play, nullptr);
                auto* view = frame->findChild<QGraphicsView*>();
                ASSERT_NE(view, nullptr);
                // The page is drawn through a graphics view, so a click has to go to the view's
                // viewport at the drawn position. At a scale of 0.5, for example, a button centred
                // at (400, 300) in the page is hit at (200, 150).
                const QPointF drawn = QPointF(play->mapTo(screen.pageShown(), play->rect().center())) * scale;
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, drawn.toPoint());
                rig.frames();
                EXPECT_EQ(rig.engine->readSnapshot().deckA.state, DeckState::playing);
            } else {
                EXPECT_EQ(scale, 1.0);
            }
            if (c.form == KivoStageForm::phone && std::string(c.name) == "compact")
                EXPECT_EQ(body->findChild<QWidget*>(KivoDeskBody::bottomRowKey())->height(), 54);
            if (std::string(c.name) == "wide")
                EXPECT_EQ(body->deckPanel(DeckId::a)->inputs().form, KivoDeckPanelForm::big);
            // The slot widgets must exist in each arrangement that has a body, even in the cases
            // where no module is chosen.
            for (KivoModuleSlot slot : {KivoModuleSlot::aboveDeckA, KivoModuleSlot::aboveDeckB,
                                        KivoModuleSlot::aboveMiddle, KivoModuleSlot::besideVinhetas,
                                        KivoModuleSlot::topBar})
                EXPECT_NE(screen.pageShown()->findChild<QWidget*>(KivoDjScreen::slotKey(slot)), nullptr)
                    << KivoDjScreen::slotKey(slot).toStdString();
        }
        ASSERT_TRUE(testing::saveScreenshot(*rig.window, QStringLiteral("kivo_desk_screen_%1").arg(c.name)));
    }
}

// Checks the limit from both sides: 599 gives a display of 958.4 by 599 and stays landscape only,
// 600 gives 960 by 600 and may turn. The permission also depends on the desk being the top page,
// so it is checked while covered and after uncovering.
TEST(KivoDjScreenTest, PortraitNeedsAShortestSideOf600AndTheDeskOnTop) {
    for (const auto& [side, allowed] : std::vector<std::pair<double, bool>>{{599, false}, {600, true}}) {
        SCOPED_TRACE(side);
        DeskScreenRig rig;
        rig.display = QSizeF(side * 1.6, side);
        Navigator navigator;
        // Added before any page is pushed, so that the tracker hears of the home page and the desk
        // as well as the later cover.
        navigator.addObserver(&appRouteTracker());
        KivoDjScreen* screen = rig.pushOn(navigator);
        EXPECT_TRUE(ProcessorPuck::standsAside());
        EXPECT_EQ(screen->tabletSized(), allowed);
        EXPECT_EQ(OrientationLock::isOpenFor(screen), allowed);
        navigator.pushPage(new QLabel(QStringLiteral("covering")), QStringLiteral("/settings"));
        settle();
        EXPECT_FALSE(OrientationLock::isOpenFor(screen)) << "covered: landscape only";
        navigator.pop();
        settle();
        EXPECT_EQ(OrientationLock::isOpenFor(screen), allowed) << "on top again";
        navigator.pop();
        // The desk steps back only once its page is really gone, which takes the deferred
        // deletions the pump sends.
        rig.pump();
        EXPECT_FALSE(ProcessorPuck::standsAside()) << "the button comes back when the desk goes";
        // The page was deleted with its route, so the rig must not keep pointing to it.
        rig.screen = nullptr;
    }
}

// Follows one start through both of its obstacles: the gate, which is asked before a deck sounds,
// and the rehearsal card, which the speaker output calls for. Confirming the card must repeat the
// same start without another tap.
TEST(KivoDjScreenTest, PlayAsksTheGateOnceAndTheRehearsalRetriesThatStart) {
    DeskScreenRig rig;
    rig.show({1280, 800});
    rig.controls().setOutput(OutputKind::speaker, "", 2);
    rig.controls().loadTrack(DeckId::a, 4 * kMinute);
    rig.frames();
    GateQuestions questions;
    // Holding the first answer keeps the start pending while the second tap arrives.
    questions.hold.emplace();
    rig.gate().registerBeforeDeckSound(questions.handle);

    rig.click(QStringLiteral("kivoDjPlayA"));
    rig.click(QStringLiteral("kivoDjPlayA"));
    EXPECT_TRUE(rig.screen->playPending());
    EXPECT_EQ(questions.asked, QList<DeckId>{DeckId::a}) << "a double tap asks once";
    questions.release();
    rig.frames();
    EXPECT_FALSE(rig.screen->playPending());
    ASSERT_TRUE(rig.screen->rehearsalPending()) << "the phone's speaker needs the rehearsal";
    ASSERT_NE(rig.screen->rehearsal(), nullptr);
    EXPECT_TRUE(rig.screen->rehearsal()->isVisible());
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_desk_screen_rehearsal"));
    // The gate has answered, yet the deck stays silent until the card is confirmed.
    EXPECT_NE(rig.engine->readSnapshot().deckA.state, DeckState::playing);

    rig.slideRehearsal(0.5);
    EXPECT_TRUE(rig.screen->rehearsalPending()) << "half a slide confirms nothing";
    // Half a slide does nothing and 0.96 confirms, so the card's threshold lies somewhere between
    // the two.
    rig.slideRehearsal(0.96);
    rig.frames();
    EXPECT_FALSE(rig.screen->rehearsalPending());
    // The retry passes through the gate again and is not held, because release() cleared the hold.
    EXPECT_EQ(questions.asked, (QList<DeckId>{DeckId::a, DeckId::a})) << "the same start, asked again";
    EXPECT_EQ(rig.engine->readSnapshot().deckA.state, DeckState::playing);
    EXPECT_EQ(rig.screen->controller()->deckA.value().state, DeckState::playing);

    // A tap on a playing deck pauses it at once.
    rig.click(QStringLiteral("kivoDjPlayA"));
    rig.frames();
    EXPECT_NE(rig.engine->readSnapshot().deckA.state, DeckState::playing);
    rig.gate().unregisterBeforeDeckSound(questions.handle);
}

// A deck start and a jingle are both under way when the screen is destroyed. Their coroutines must
// still finish, without touching the dead screen, logging an error or starting the deck.
TEST(KivoDjScreenTest, AStartThatEndsAfterTheScreenIsGoneChangesNothing) {
    DeskScreenRig rig;
    rig.show({1280, 800});
    // Deck B plays, so the engine outlives the screen; deck A waits for the gate.
    rig.controls().loadTrack(DeckId::a, 4 * kMinute);
    rig.controls().loadTrack(DeckId::b, 4 * kMinute);
    rig.controls().setDeckState(DeckId::b, DeckState::playing);
    rig.controls().setOutput(OutputKind::speaker, "", 2);
    rig.frames();
    GateQuestions questions;
    questions.hold.emplace();
    rig.gate().registerBeforeDeckSound(questions.handle);
    rig.click(QStringLiteral("kivoDjPlayA"));
    ASSERT_EQ(questions.asked, QList<DeckId>{DeckId::a});
    // Started while the screen is alive; its end is awaited only after the window has gone.
    auto pad = testing::beginVoid(rig.screen->triggerJingle(0));

    // Capturing begins before the screen is destroyed, so messages from its teardown are seen as
    // well.
    testing::LogCapture log;
    rig.window.reset();
    rig.screen = nullptr;
    questions.release();
    rig.pump([&] { return pad->done; });
    rig.frames();
    EXPECT_TRUE(pad->done);
    EXPECT_FALSE(log.contains(QStringLiteral("kivo_dj_screen:"))) << log.lines().join('\n').toStdString();
    EXPECT_NE(rig.engine->readSnapshot().deckA.state, DeckState::playing) << "no card, no confirmation";
    rig.gate().unregisterBeforeDeckSound(questions.handle);
}

// Resuming works through the decks one at a time. Deck A stops at the rehearsal card, and deck B
// may not even be asked about until that card is confirmed.
TEST(KivoDjScreenTest, ResumingTwoDecksStartsTheSecondOnlyAfterTheFirstIsConfirmed) {
    DeskScreenRig rig;
    rig.show({1280, 800});
    rig.controls().setOutput(OutputKind::speaker, "", 2);
    for (DeckId deck : {DeckId::a, DeckId::b}) {
        rig.controls().loadTrack(deck, 4 * kMinute);
        rig.controls().setDeckState(deck, DeckState::playing);
    }
    rig.frames();
    ASSERT_EQ(rig.screen->controller()->decksToResume(), (QList<DeckId>{DeckId::a, DeckId::b}));
    GateQuestions questions;
    // No hold is set, so the gate answers at once and only the card can delay deck B.
    rig.gate().registerBeforeDeckSound(questions.handle);

    rig.screen->returnFromPanic();
    rig.frames();
    EXPECT_EQ(questions.asked, QList<DeckId>{DeckId::a});
    ASSERT_TRUE(rig.screen->rehearsalPending());
    // Thirty more frames show that deck B is really waiting and not merely slow.
    rig.frames(30);
    EXPECT_EQ(questions.asked, QList<DeckId>{DeckId::a}) << "deck B waits for the confirmation";

    rig.slideRehearsal(1.0);
    rig.frames();
    // Deck A is asked twice, for the first try and for the retry after the card; then comes deck
    // B, once.
    EXPECT_EQ(questions.asked, (QList<DeckId>{DeckId::a, DeckId::a, DeckId::b}));
    EXPECT_FALSE(rig.screen->rehearsalPending()) << "once confirmed, deck B needs no second card";
    rig.gate().unregisterBeforeDeckSound(questions.handle);
}

// One bar carries the refusals of the pads and of the live voice. The test covers its text, its
// five seconds, the restart by a newer refusal, and the two ways it goes early: another outcome or
// a tap.
TEST(KivoDjScreenTest, RefusedPadsAndMicrophonePressesShowANoticeForItsDuration) {
    DeskScreenRig rig;
    testing::ScriptedMicCapture capture;
    // Neither allowed now nor granted when asked, so a press of the live voice ends in
    // permissionDenied.
    capture.allowed = false;
    capture.granted = false;
    testing::ScriptedMicSession session;
    std::shared_ptr<LiveVoice> voice;
    rig.show({1280, 800});
    rig.controls().setOutput(OutputKind::cable, "Line", 2);
    rig.frames();
    ASSERT_NE(rig.screen->controller(), nullptr);
    JingleLibrary* library = rig.screen->controller()->jingleLibrary();
    ASSERT_NE(library, nullptr);
    // An empty result stands for a missing bar as well as a hidden one. The text is read from the
    // bar, so it shows what the user sees and not only what the screen stores.
    const auto noticeText = [&]() -> QString {
        QWidget* bar = rig.find(KivoDjScreen::padRefusalKey());
        if (!bar || !bar->isVisibleTo(rig.window.get())) return {};
        return bar->findChild<QLabel*>()->text();
    };
    const auto pad = [&](int which) {
        // The trigger is asynchronous. Its outcome must be in before the frames that let the bar
        // show or hide.
        auto done = testing::beginVoid(rig.screen->triggerJingle(which));
        rig.pump([&] { return done->done; });
        ASSERT_TRUE(done->done);
        rig.frames(2);
    };

    library->microphoneRecordingStarted();
    pad(0);
    EXPECT_EQ(noticeText().toStdString(), "A jingle is being recorded on the microphone");
    EXPECT_EQ(rig.screen->notice(), QStringLiteral("A jingle is being recorded on the microphone"));
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_desk_screen_notice"));
    EXPECT_GT(rig.screen->alertsHeight(), 0) << "the panels open below the notice";

    // The second refusal comes a little over 4 s after the first. Another 4 s puts the first more
    // than 8 s back, past its five seconds, so a bar still visible must be counting from the
    // second; 1.1 s more takes that one past five as well.
    rig.scheduler.advance(4s);
    library->microphoneRecordingStopped();
    rig.hooks.measurementLock->setValue(true);
    pad(1);
    EXPECT_EQ(noticeText().toStdString(), "Measurement is open: Kivo DJ cannot play");
    rig.scheduler.advance(4s);
    settle();
    EXPECT_FALSE(noticeText().isEmpty()) << "the second refusal restarted the full time";
    rig.scheduler.advance(1100ms);
    settle();
    EXPECT_TRUE(noticeText().isEmpty()) << "five seconds after the last refusal it goes";
    EXPECT_EQ(rig.screen->notice(), std::nullopt);

    library->microphoneRecordingStarted();
    pad(2);
    ASSERT_FALSE(noticeText().isEmpty());
    // Both reasons to refuse are lifted, so the same pad now ends in another outcome.
    library->microphoneRecordingStopped();
    rig.hooks.measurementLock->setValue(false);
    pad(2);
    EXPECT_TRUE(noticeText().isEmpty()) << "another outcome hides the bar at once";

    // A tap on the bar hides it.
    library->microphoneRecordingStarted();
    pad(0);
    rig.click(KivoDjScreen::padRefusalKey());
    rig.frames(1);
    EXPECT_TRUE(noticeText().isEmpty());
    library->microphoneRecordingStopped();

    // The live voice's refusal, in each language, over the same engine.
    rig.keepBorn();
    for (const auto& [locale, text] : std::vector<std::pair<AppLocale, const char*>>{
             {AppLocale::english(), "No microphone: check the permission in Settings"},
             {AppLocale::spanish(), "Sin micrófono: revisa el permiso en Ajustes"},
             {AppLocale::brazilianPortuguese(), "Sem microfone: confira a permissão em Ajustes"}}) {
        SCOPED_TRACE(locale.toString().toStdString());
        voice = LiveVoice::create(capture, *rig.engine, session, rig.scheduler);
        // The locale is passed for the window only; the rig and its host keep their own language.
        rig.reshow({1280, 800}, [&](KivoDjScreen::Inputs& in) { in.liveVoice = voice.get(); }, locale);
        voice->press();
        rig.frames(2);
        EXPECT_EQ(voice->failure(), LiveVoiceFailure::permissionDenied);
        EXPECT_EQ(noticeText().toStdString(), text);
        // The screen holds a plain pointer to the voice, so it must be gone before the voice is
        // disposed and released.
        rig.window.reset();
        rig.pump();
        voice->dispose();
        settle();
        voice.reset();
    }
}

// Asks the text function directly, without a desk. Two outcomes give a text; the other values
// tried, the empty one included, give none, and that is what takes the bar away.
TEST(KivoDjScreenTest, OnlyTheRecordingAndTheMeasurementGiveAPadNoticeInEachLanguage) {
    struct Case {
        AppLocale locale;
        const char* recording;
        const char* measurement;
    };
    const std::vector<Case> cases = {
        {AppLocale::english(), "A jingle is being recorded on the microphone", "Measurement is open: Kivo DJ cannot play"},
        {AppLocale::spanish(), "Se está grabando una cortina con el micrófono",
         "La medición está abierta: Kivo DJ no reproduce"},
        {AppLocale::brazilianPortuguese(), "Uma vinheta está sendo gravada no microfone",
         "A medição está aberta: a Kivo DJ não toca"},
    };
    for (const Case& c : cases) {
        // Needed only to carry the language, so its size does not matter.
        auto window = deskWindow(10, 10, c.locale);
        EXPECT_EQ(KivoDjScreen::padRefusalText(window.get(), JingleTriggerOutcome::refusedRecording),
                  QString::fromUtf8(c.recording));
        EXPECT_EQ(KivoDjScreen::padRefusalText(window.get(), JingleTriggerOutcome::blockedByMeasurement),
                  QString::fromUtf8(c.measurement));
        for (std::optional<JingleTriggerOutcome> other :
             {std::optional<JingleTriggerOutcome>{}, std::optional(JingleTriggerOutcome::played),
              std::optional(JingleTriggerOutcome::needsConfirmation), std::optional(JingleTriggerOutcome::blockedAfterDrop),
              std::optional(JingleTriggerOutcome::sessionFailed), std::optional(JingleTriggerOutcome::cancelledByPanic),
              std::optional(JingleTriggerOutcome::loadRefused)})
            EXPECT_EQ(KivoDjScreen::padRefusalText(window.get(), other), std::nullopt) << "hides the bar";
    }
}

// Back has three answers in a fixed order: refused while locked, then closing an open panel, then
// leaving the desk.
TEST(KivoDjScreenTest, BackIsRefusedWhileLockedAndClosesAnOpenPanelBeforeLeaving) {
    DeskScreenRig rig;
    Navigator navigator;
    KivoDjScreen* screen = rig.pushOn(navigator);
    rig.controls().setOutput(OutputKind::cable, "Line", 2);
    rig.frames();

    screen->openSoundState();
    ASSERT_NE(rig.panels.panel(), nullptr);
    rig.lock.lock();
    EXPECT_EQ(rig.panels.panel(), nullptr) << "locking closes the panel";
    rig.frames(2);
    ASSERT_TRUE(testing::saveScreenshot(navigator, "kivo_desk_screen_locked"));
    // Opened again under the lock on purpose, to show that a refused back leaves the panel alone
    // too.
    screen->openSoundState();
    settle();
    // maybePop() returns true in all three cases, even when back is refused, so the number of
    // routes is what tells them apart: 2 for home and desk, 1 after leaving.
    EXPECT_TRUE(navigator.maybePop());
    EXPECT_EQ(navigator.routes().size(), 2u) << "locked: back does nothing";
    EXPECT_NE(rig.panels.panel(), nullptr) << "not even closing a panel";

    rig.lock.unlock();
    EXPECT_TRUE(navigator.maybePop());
    EXPECT_EQ(navigator.routes().size(), 2u) << "the panel closes and the desk stays";
    EXPECT_EQ(rig.panels.panel(), nullptr);

    EXPECT_TRUE(navigator.maybePop());
    rig.pump();
    EXPECT_EQ(navigator.routes().size(), 1u) << "then back leaves";
    rig.pump();
    // No deck plays here, so nothing keeps the engine once its screen has gone.
    EXPECT_FALSE(rig.host->isBorn()) << "leaving the screen left the host";
    rig.screen = nullptr;
}

// Hiding a deck must swap the body alone. The bar and the panel host have to remain the same
// widgets, or an open panel would be lost in the change.
TEST(KivoDjScreenTest, AHiddenDeckReplacesTheBodyWhileTheTopBarAlertsAndPanelsStay) {
    DeskScreenRig rig;
    int hiddenBuilds = 0;
    rig.show({1280, 800});
    rig.controls().setOutput(OutputKind::cable, "Line", 2);
    rig.controls().loadTrack(DeckId::b, 4 * kMinute);
    rig.keepBorn();
    // Called for the catalogue it builds. The slots it makes are replaced just below by ones whose
    // builder counts its calls.
    rig.chooseModules({});
    rig.moduleSlots = std::make_unique<KivoModularSlots>(
        *rig.catalog, rig.host->layout(),
        [&](QWidget*, DeckId hidden) -> QWidget* {
            ++hiddenBuilds;
            auto* full = new QLabel(QStringLiteral("deck %1 over the whole desk").arg(hidden == DeckId::a ? "B" : "A"));
            full->setObjectName(QStringLiteral("fullDeck"));
            full->setStyleSheet(QStringLiteral("color: white; font-size: 28px;"));
            full->setAlignment(Qt::AlignCenter);
            return full;
        },
        [](QWidget*) -> QWidget* { return nullptr; });
    rig.reshow({1280, 800}, [&](KivoDjScreen::Inputs& in) { in.moduleSlots = rig.moduleSlots.get(); });
    // Kept to compare identity after the swap: an equal-looking but rebuilt bar would fail the
    // test.
    KivoTopBar* bar = rig.screen->topBar();
    KivoPanelHost* panels = rig.screen->panelHost();
    rig.screen->openSoundState();
    ASSERT_NE(rig.panels.panel(), nullptr);

    rig.host->layout().hide(DeckId::a);
    rig.frames(2);
    // Several frames pass after the hide, so a count of 1 also shows that the full deck is not
    // rebuilt on each one.
    EXPECT_EQ(hiddenBuilds, 1);
    EXPECT_EQ(rig.screen->body(), nullptr);
    ASSERT_NE(rig.screen->bodyShown(), nullptr);
    EXPECT_NE(rig.screen->bodyShown()->findChild<QWidget*>(QStringLiteral("fullDeck")), nullptr);
    EXPECT_EQ(rig.screen->findChild<QWidget*>(KivoDeskBody::wavesKey()), nullptr) << "the whole body went";
    EXPECT_EQ(rig.screen->topBar(), bar);
    EXPECT_EQ(rig.screen->panelHost(), panels);
    EXPECT_NE(rig.panels.panel(), nullptr) << "the open panel stays";
    // Closed only so that the picture shows the full deck uncovered.
    rig.panels.close();
    rig.frames(2);
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_desk_screen_hidden_deck"));

    rig.host->layout().showBothDecks();
    rig.frames(2);
    EXPECT_NE(rig.screen->body(), nullptr);
}

// The birth is held, so the screen is shown in its waiting state first. The same screen then gets
// its controller, and the menu, the sound state and the output panel open in turn.
TEST(KivoDjScreenTest, TheMenuAndTheSoundStateOpenOnlyOnceTheControllerIsAttached) {
    DeskScreenRig rig(AppLocale::english(), true);
    int outputs = 0;
    rig.show({1280, 800}, [&](KivoDjScreen::Inputs& in) {
        KivoMenuDestinations destinations;
        destinations.leave = [] {};
        in.menuDestinations = destinations;
        in.outputPanel = [&](QWidget*) -> QWidget* {
            ++outputs;
            return new QLabel(QStringLiteral("outputs"));
        };
    });
    // show() has come back after its 60 rounds without a controller or a failure.
    EXPECT_EQ(rig.screen->controller(), nullptr);
    EXPECT_NE(rig.screen->findChild<QWidget*>(QStringLiteral("kivoDjWait")), nullptr);
    rig.screen->openMenu();
    rig.screen->openSoundState();
    EXPECT_EQ(rig.panels.panel(), nullptr) << "before the controller nothing opens";

    rig.heldBirth->complete();
    rig.pump([&] { return rig.screen->controller() != nullptr; });
    rig.controls().setOutput(OutputKind::cable, "Line", 2);
    rig.frames();
    rig.screen->openMenu();
    ASSERT_NE(qobject_cast<KivoMenu*>(rig.panels.panel()), nullptr);
    EXPECT_EQ(rig.panels.side(), KivoPanelSide::menu);
    rig.frames(2);
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_desk_screen_menu"));

    rig.screen->openSoundState();
    rig.frames(2);
    ASSERT_NE(rig.panels.panel(), nullptr);
    EXPECT_FALSE(rig.panels.large());
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_desk_screen_sound_state"));

    // Too small for a while: the desk and its open panel wait behind the notice.
    QWidget* panel = rig.panels.panel();
    rig.resize({420, 260});
    EXPECT_NE(qobject_cast<KivoTooSmallNotice*>(rig.screen->pageShown()), nullptr);
    rig.resize({1280, 800});
    EXPECT_EQ(rig.screen->pageShown()->objectName(), QStringLiteral("kivoDjDesk"));
    EXPECT_EQ(rig.panels.panel(), panel);
    EXPECT_TRUE(panel->isVisibleTo(rig.window.get()));

    // With outputPanel set in the inputs, this builds the output panel, which opens large, unlike
    // the sound state before it.
    rig.screen->openOutputOrSoundState();
    EXPECT_EQ(outputs, 1) << "with an output panel the output opens";
    EXPECT_TRUE(rig.panels.large());
    // Going home closes the panel that is open over the desk.
    rig.screen->goHome();
    EXPECT_EQ(rig.panels.panel(), nullptr);
}

}  // namespace
}  // namespace quorvalen

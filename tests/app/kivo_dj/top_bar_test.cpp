#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "l10n/localization_scope.h"
#include "screens/kivo_dj/safety/kivo_limiter_face.h"
#include "screens/kivo_dj/safety/kivo_lock_button.h"
#include "screens/kivo_dj/safety/kivo_panic_button.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/top_bar/kivo_brand_mark.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar_item.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar_parts.h"
#include "screens/kivo_dj/widgets/kivo_output_chip.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "desk_rig.h"
#include "desk_window.h"
#include "support/screenshots.h"

// The app's bundled images, for the brand mark.
static void initBarAssets() { Q_INIT_RESOURCE(app_assets); }

namespace quorvalen {
namespace {

using namespace std::chrono;
using testing::deskWindow;

// A labelled desk button standing in for the controls the bar places but does not make.
KivoPressable* standIn(const QString& text, const QColor& colour, std::function<void()> onTap, QWidget* parent) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 800;").arg(colour.name()));
    return new KivoPressable({.label = text, .fill = QColor::fromRgba(0xFF1A1A1E), .border = colour, .onTap = onTap},
                             label, parent);
}

// The bar over a real output reading and touch lock; the lock, panic and limiter controls stand in.
struct BarRig {
    // Member order matters: the adapter is built from the two values above it, and the window
    // comes after the lock, so the window and the bar inside it are destroyed while the lock and
    // the output reading still exist.
    ListenableValue<HeardPositionReading> heard;
    ListenableValue<KivoOutputState> state;
    KivoOutputReadingAdapter outputs{heard, state};
    KivoTouchLock lock{[] {}};
    std::unique_ptr<QWidget> window;
    KivoTopBar* bar = nullptr;
    int menus = 0, alerts = 0, panics = 0, homes = 0;
    QList<double> railsAsked;

    // The window is 56 high, the height of the bar in its usual form. The phone form is 48 high,
    // so there the bar leaves a strip of window below it.
    explicit BarRig(int width, AppLocale locale = AppLocale::english()) : window(deskWindow(width, 56, locale)) {
        // Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a function at file
        // scope. The call must come before the bar is built, or the brand mark would have no image
        // to load.
        initBarAssets();
        // The state is copied, changed and set back whole, so the fields not named here keep their
        // starting values.
        KivoOutputState next = state.value();
        next.output.kind = OutputKind::usbInterface;
        next.output.name = QStringLiteral("Scarlett 2i2");
        state.setValue(next);
    }

    // Makes inputs whose callbacks count into this rig. They capture the rig's address, so the rig
    // must stay in place as long as the bar lives. The alerts, limiter and output taps all raise
    // the same counter, so a test that reads it has to know which control it tapped.
    KivoTopBar::Inputs inputs(KivoTopBarView view, bool home = false) {
        KivoTopBar::Inputs in;
        in.view = view;
        in.onMenu = [this] { ++menus; };
        in.onAlerts = [this] { ++alerts; };
        in.onLimiter = [this] { ++alerts; };
        in.onPanic = [this] { ++panics; };
        in.onReturnFromPanic = [] {};
        // The home button exists when this callback is set. Left unset, as in the wide test, the
        // bar has no kivoTopBarHome widget at all.
        if (home) in.onHome = [this] { ++homes; };
        in.outputFaces = kivoOutputFaces(outputs, window.get(), [this] { ++alerts; });
        in.parts.lockControl = [this](KivoTouchLock& lock, double rail, int, QWidget* parent) -> QWidget* {
            // Every request for a lock control is recorded with its rail length. The size of the
            // list tells whether the bar made a new control, and its last entry tells which length
            // it last asked for.
            railsAsked.append(rail);
            auto* control = standIn(QStringLiteral("LOCK"), QColor(0xDE, 0xDE, 0xDE), [&lock] { lock.lock(); }, parent);
            // The name lets tests find the current control after the bar has swapped it for
            // another.
            control->setObjectName(QStringLiteral("testLock"));
            return control;
        };
        in.parts.panicButton = [](KivoPanicForm, std::function<void()> onPanic, std::function<void()>,
                                  QWidget* parent) -> QWidget* {
            return standIn(QStringLiteral("PANIC"), QColor(0xFF, 0x3B, 0x30), onPanic, parent);
        };
        // The flag picks between the long face and the short one. The reduction is ignored here
        // and is covered by the desk tests, which use the real face.
        in.parts.limiterFace = [](bool text, double, std::function<void()> onTap, QWidget* parent) -> QWidget* {
            return standIn(text ? QStringLiteral("PROTECTING") : QStringLiteral("!"), KivoTopBarItem::amber(), onTap,
                           parent);
        };
        return in;
    }

    // Takes the inputs by value and moves them into the bar, so a test makes its changes before
    // this call. The height comes from the bar itself, as it depends on the stage form. Events are
    // run once so that posted layout work is finished before the first lookup.
    void build(KivoTopBar::Inputs in) {
        bar = new KivoTopBar(lock, std::move(in), window.get());
        bar->setGeometry(0, 0, window->width(), bar->barHeight());
        window->show();
        QCoreApplication::processEvents();
    }

    template <typename T = QWidget>
    T* find(const QString& key) const { return window->findChild<T*>(key); }
    // A missing widget counts as not shown. isVisibleTo asks about the widget relative to the
    // window, so a hidden parent in between also makes this false.
    bool shown(const QString& key) const {
        QWidget* w = find(key);
        return w && w->isVisibleTo(window.get());
    }
};

TEST(KivoTopBarTest, WideBarShowsEveryTextAndTheFullMark) {
    BarRig rig(1280);
    rig.build(rig.inputs({.limiterLit = true, .limiterReduction = 0.4}));
    ASSERT_TRUE(rig.bar->fit());
    // Two items are lit here, the output and the limiter, and at 1280 both get their text form.
    EXPECT_EQ(rig.bar->fit()->forms, (QList<KivoTopBarItemForm>{KivoTopBarItemForm::text, KivoTopBarItemForm::text}));
    EXPECT_TRUE(rig.shown("kivoTopBarMenu"));
    EXPECT_FALSE(rig.find("kivoTopBarHome"));
    EXPECT_TRUE(rig.shown("kivoTopBarOutput"));
    EXPECT_TRUE(rig.shown("kivoBrandMarkFull"));
    QWidget* panic = rig.find("kivoDjPanic");
    ASSERT_TRUE(panic);
    EXPECT_EQ(panic->geometry(), QRect(1280 - 200, 0, 200, 56));
    // Menu, lock and each item followed by a 7-wide gap.
    EXPECT_EQ(rig.find("kivoTopBarMenu")->parentWidget()->geometry().x(), 0);
    // geometry() is relative to the parent, so the menu and the output are measured by the box
    // around them and the lock by itself. A 48-wide box and the 7-wide gap give 48 + 7 = 55 for
    // the lock, and 55 + 48 + 7 = 110 for the output.
    EXPECT_EQ(rig.find("testLock")->geometry().x(), 55);
    EXPECT_EQ(rig.find("kivoTopBarOutput")->parentWidget()->geometry().x(), 110);
    testing::saveScreenshot(rig.window.get(), "kivo_top_bar_1280_limiter");

    QTest::mouseClick(rig.find("kivoTopBarMenu"), Qt::LeftButton);
    QTest::mouseClick(panic, Qt::LeftButton);
    EXPECT_EQ(rig.menus, 1);
    EXPECT_EQ(rig.panics, 1);
}

TEST(KivoTopBarTest, NewViewsKeepTheControlsTheyDoNotChange) {
    BarRig rig(1280);
    rig.build(rig.inputs({.recordingElapsed = seconds(5)}));
    QWidget* menu = rig.find("kivoTopBarMenu");
    QWidget* output = rig.find("kivoTopBarOutput");
    // Focus is a second witness besides the pointer: a menu button that was destroyed and made
    // again would have lost it.
    menu->setFocus();
    rig.bar->setView({.recordingElapsed = seconds(6)});
    EXPECT_EQ(rig.find("kivoTopBarMenu"), menu);
    EXPECT_EQ(rig.find("kivoTopBarOutput"), output);
    EXPECT_TRUE(menu->hasFocus());
    EXPECT_EQ(rig.find<KivoTopBarItem>("kivoTopBarAlert-0")->options().text, "00:06");
    // Counting the matches shows that the new time replaced the old item's text or the old item
    // itself, with no stale alert left beside it.
    EXPECT_EQ(rig.window->findChildren<KivoTopBarItem*>("kivoTopBarAlert-0").size(), 1);
    // No events run between this call and the lookup, so the alert has to leave the window's
    // widget tree within setView, not at some later deletion.
    rig.bar->setView({});
    EXPECT_FALSE(rig.find("kivoTopBarAlert-0"));
}

TEST(KivoTopBarTest, ARefitKeepsTheLockControlUnderAFingerUntilItIsLetGo) {
    BarRig rig(1280);
    rig.build(rig.inputs({}));
    // Resizes the window and the bar as a real resize would, then finishes the work. processEvents
    // does not deliver deferred deletes when no event loop is running, so they are sent by hand;
    // without that, replaced controls would still be alive and the QPointer checks would mean
    // nothing.
    auto refit = [&](int width) {
        rig.window->resize(width, rig.window->height());
        rig.bar->resize(width, rig.bar->barHeight());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // A QPointer turns null when its widget is destroyed, so it can be tested after the refit
    // where a plain pointer would dangle.
    QPointer<QWidget> first = rig.find("testLock");
    ASSERT_TRUE(first);
    refit(300);
    ASSERT_FALSE(first) << "a refit to another rail makes a new control";

    QPointer<QWidget> held = rig.find("testLock");
    ASSERT_TRUE(held);
    // The count is taken before the press. If it is unchanged after the refit, the bar did not
    // even ask for another lock control while this one was held.
    const qsizetype asked = rig.railsAsked.size();
    QTest::mousePress(held, Qt::LeftButton, {}, QPoint(4, 4));
    // Going back to 1280 would normally replace the control, as the step down to 300 did. Doing so
    // under a press would destroy the widget that is waiting for the release.
    refit(1280);
    EXPECT_TRUE(held) << "the held control is kept";
    EXPECT_EQ(rig.find("testLock"), held.data());
    EXPECT_EQ(rig.railsAsked.size(), asked);
    QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(4, 4));
    // The postponed refit runs after the release, so events and deferred deletes are both needed
    // before the old control is gone and its successor can be found.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(held) << "let go, the bar refits";
    EXPECT_TRUE(rig.find("testLock"));
    EXPECT_GT(rig.railsAsked.size(), asked);
}

TEST(KivoTopBarTest, PhoneBarIsLowerWithTheNarrowPanic) {
    BarRig rig(800);
    KivoTopBar::Inputs in = rig.inputs({});
    // The stage form, not the width, selects this layout. At 800 wide the panic button starts at
    // 800 - 140 = 660, and the menu box shrinks to a 48 square to match the lower bar.
    in.stageForm = KivoStageForm::phone;
    rig.build(std::move(in));
    EXPECT_EQ(rig.bar->height(), 48);
    ASSERT_TRUE(rig.bar->fit());
    EXPECT_EQ(rig.bar->fit()->panicWidth, 140);
    EXPECT_EQ(rig.find("kivoDjPanic")->geometry(), QRect(800 - 140, 0, 140, 48));
    EXPECT_EQ(rig.find("kivoTopBarMenu")->parentWidget()->geometry(), QRect(0, 0, 48, 48));
    testing::saveScreenshot(rig.window.get(), "kivo_top_bar_phone");
}

TEST(KivoTopBarTest, LockedBarSilencesAllButTheLockAndPanic) {
    BarRig rig(700);
    rig.build(rig.inputs({.limiterLit = true, .recordingElapsed = seconds(187),
                          .recordingStop = KivoRecordingStop::diskFull},
                         true));
    // The lock falls after the bar was built, so this also covers the bar reacting to the change.
    // The events let it swap the lock control before the width is read.
    rig.lock.lock();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.bar->fit());
    // The rail length is a double and widget widths are whole pixels, so the expected value is cut
    // down in the same way as the bar's. It never goes under 120 here, which is also the length
    // used when nothing fits.
    EXPECT_EQ(rig.find("testLock")->width(), int(rig.bar->fit()->railLength));
    EXPECT_GE(rig.bar->fit()->railLength, 120);
    testing::saveScreenshot(rig.window.get(), "kivo_top_bar_700_locked");

    // All three clicks are sent alike, so the counters differ solely by what the locked bar lets
    // through.
    QTest::mouseClick(rig.find("kivoTopBarMenu"), Qt::LeftButton);
    QTest::mouseClick(rig.find("kivoTopBarHome"), Qt::LeftButton);
    QTest::mouseClick(rig.find("kivoDjPanic"), Qt::LeftButton);
    EXPECT_EQ(rig.menus, 0);
    EXPECT_EQ(rig.homes, 0);
    EXPECT_EQ(rig.panics, 1);
}

TEST(KivoTopBarTest, BelowTheFloorsShowsTheFixedControlsAlone) {
    BarRig rig(486);
    rig.build(rig.inputs({.limiterLit = true}, true));
    rig.lock.lock();
    QCoreApplication::processEvents();
    // An empty fit means that no arrangement met the minimum sizes. The bar then drops the output
    // and limiter and keeps home, menu, lock and panic.
    EXPECT_FALSE(rig.bar->fit());
    EXPECT_TRUE(rig.shown("kivoTopBarHome"));
    EXPECT_TRUE(rig.shown("kivoTopBarMenu"));
    EXPECT_FALSE(rig.find("kivoTopBarOutput"));
    EXPECT_FALSE(rig.find("kivoTopBarLimiter"));
    EXPECT_EQ(rig.find("testLock")->width(), 120);
    // The last request is the one that counts, since the bar had already asked for a control while
    // it was unlocked.
    EXPECT_EQ(rig.railsAsked.back(), 120);
    // The narrow 140 panic is used although this is not the phone form, and the bar keeps its 56
    // height. The button starts at 486 - 140 = 346.
    EXPECT_EQ(rig.find("kivoDjPanic")->geometry(), QRect(486 - 140, 0, 140, 56));
    testing::saveScreenshot(rig.window.get(), "kivo_top_bar_486_fallback");
}

TEST(KivoTopBarTest, GroupButtonCountsAndDescribesTheGroupedItems) {
    struct Case {
        AppLocale locale;
        const char* one;
    };
    for (const Case& c : {Case{AppLocale::english(), "1 alert: Recording stopped: out of space"},
                          Case{AppLocale::spanish(), "1 alerta: Grabación detenida: se acabó el espacio"},
                          Case{AppLocale::brazilianPortuguese(), "1 alerta: Gravação parada: o espaço acabou"}}) {
        // A new rig for each language starts the tap counter at zero, so the single click below
        // must give exactly 1.
        BarRig rig(380, c.locale);
        KivoTopBar::Inputs in = rig.inputs({.recordingStop = KivoRecordingStop::diskFull});
        // Replaces the width that kivoOutputFaces supplied with a fixed number, so the room left
        // for the alert does not follow from the device name.
        in.outputFaces.textWidth = 150;
        rig.build(std::move(in));
        auto* group = rig.find<KivoTopBarItem>("kivoTopBarAlertGroup");
        ASSERT_TRUE(group) << c.one;
        // The comparison is made on UTF-8 bytes, which keeps the accented letters in the expected
        // texts intact and prints them readably on failure.
        EXPECT_EQ(group->accessibleName().toStdString(), c.one);
        EXPECT_EQ(group->options().count, 1);
        EXPECT_EQ(group->options().icon, LineIconKind::warning);
        // The view carries a stop reason but no elapsed time, so nothing is being recorded and the
        // group must not show the recording look.
        EXPECT_FALSE(group->options().recording);
        QTest::mouseClick(group, Qt::LeftButton);
        EXPECT_EQ(rig.alerts, 1);
    }
}

TEST(KivoTopBarTest, RecordingOnAGroupedModuleButtonIsRefittedAsItsOwnAlert) {
    BarRig rig(520);
    // 187 seconds is 3 x 60 + 7, which the group's name below gives as 03:07.
    KivoTopBar::Inputs in = rig.inputs({.recordingElapsed = seconds(187), .recordingStop = KivoRecordingStop::diskFull},
                                       true);
    in.outputFaces.textWidth = 150;
    KivoTopBarItemFaces module;
    module.label = QStringLiteral("Record the set");
    module.icon = LineIconKind::recordDot;
    module.textWidth = 112;
    // The same maker serves the text and icon faces, so this test does not depend on which of them
    // the bar picks.
    module.textFace = module.iconFace = [](QWidget* parent) -> QWidget* {
        return standIn(QStringLiteral("REC"), QColor(0xFF, 0x44, 0x44), [] {}, parent);
    };
    in.moduleFaces = module;
    // Locking before the build makes the very first layout a locked one, with the rail taking room
    // from the items.
    rig.lock.lock();
    rig.build(std::move(in));
    EXPECT_EQ(rig.bar->recordingAlert(), RecordingAlert::shown);
    auto* group = rig.find<KivoTopBarItem>("kivoTopBarAlertGroup");
    ASSERT_TRUE(group);
    // The three are the module, the stop reason and the recording itself. While the module button
    // is folded into the group, the recording is counted and named as a separate entry, and the
    // spoken name lists them in that order.
    EXPECT_EQ(group->options().count, 3);
    EXPECT_TRUE(group->options().recording);
    EXPECT_EQ(group->accessibleName(), "3 alerts: Record the set. Recording stopped: out of space. "
                                       "Recording the set: 03:07");
    // The warning icon wins over the module's own record icon, while the recording flag above
    // still tells that a recording runs.
    EXPECT_EQ(group->options().icon, LineIconKind::warning);
}

TEST(KivoTopBarTest, RecordingAlertTextsAndKeys) {
    BarRig rig(1600);
    // Minutes are not turned into hours, so 125 minutes reads 125:00. The room left is 425 = 7 x
    // 60 + 5 seconds, which reads 07:05.
    rig.build(rig.inputs({.recordingElapsed = minutes(125), .roomLeft = seconds(425),
                          .recordingStop = KivoRecordingStop::writeFailed}));
    // The stop reason takes index 0 and the running time index 1, so the more pressing message
    // stands first.
    auto* stopped = rig.find<KivoTopBarItem>("kivoTopBarAlert-0");
    auto* recording = rig.find<KivoTopBarItem>("kivoTopBarAlert-1");
    ASSERT_TRUE(stopped && recording);
    EXPECT_EQ(stopped->options().text, "Recording stopped: the file could not be written");
    EXPECT_EQ(stopped->options().accent, KivoTopBarItem::amber());
    EXPECT_EQ(recording->options().text, QStringLiteral("125:00 · 07:05 more fits"));
    EXPECT_EQ(recording->accessibleName(), "Recording the set: 125:00. 07:05 more fits");
    EXPECT_TRUE(recording->options().recording);
    // The box is as wide as the text asks for, cut to whole pixels, which shows that the item was
    // not squeezed at this width.
    EXPECT_EQ(recording->parentWidget()->width(), int(KivoTopBarItem::textWidthFor(QStringLiteral("125:00 · 07:05 more fits"), rig.bar)));
}

// The bar with its standard parts over the desk controller and the engine double.
struct DeskBarRig {
    // Declared first so that it is destroyed last: the bar's callbacks and parts point into the
    // controller and the scheduler held here.
    testing::DeskRig desk{false};
    KivoTouchLock lock{[] {}};
    std::unique_ptr<QWidget> window;
    KivoTopBar* bar = nullptr;
    int menus = 0;
    int limiterTaps = 0;
    int viewKey = 0;

    explicit DeskBarRig(int width, AppLocale locale = AppLocale::english()) : window(deskWindow(width, 110, locale)) {
        initBarAssets();
        KivoTopBar::Inputs in;
        in.onMenu = [this] { ++menus; };
        in.onLimiter = [this] { ++limiterTaps; };
        in.onPanic = [this] { desk.controller->panicTap(); };
        in.onReturnFromPanic = [this] { desk.controller->lowerMasterToInitial(); };
        in.onHome = [] {};
        in.outputFaces = kivoOutputFaces(desk.output, window.get(), [] {});
        // The parts run on the rig's own scheduler, so a test can pass a hold time by advancing it
        // and need not wait.
        in.parts = kivoStandardTopBarParts(desk.jingles.sound.scheduler);
        // Attaching and running one frame come before the view is read, so the bar starts from
        // what the controller made of the engine's state. Later views arrive through the listener
        // added below.
        desk.controller->attach();
        desk.frame();
        in.view = desk.controller->topBar.value();
        bar = new KivoTopBar(lock, std::move(in), window.get());
        bar->setGeometry(0, 0, width, bar->barHeight());
        viewKey = desk.controller->topBar.addListener([this] { bar->setView(desk.controller->topBar.value()); });
        window->show();
        // Clicks in these tests go through the native window, which has to be on screen first.
        // EXPECT is used because the ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The body runs before the members are destroyed, so the listener is taken away while the bar
    // it calls is still alive.
    ~DeskBarRig() {
        desk.controller->topBar.removeListener(viewKey);
        desk.controller->detach();
    }

    template <typename T = QWidget>
    T* find(const QString& key) const { return window->findChild<T*>(key); }
    // Runs pending work and then the deferred deletes, so a widget that was replaced can no longer
    // be found by its name.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The click goes to the window at the widget's centre and Qt picks the receiver. Sent straight
    // to the widget, it would reach it even if something covered it.
    void clickAt(QWidget* widget) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window.get(), widget->rect().center()));
        settle();
    }
};

TEST(KivoTopBarDeskTest, PanicTapsReachTheEngineInEachForm) {
    DeskBarRig rig(1280);
    auto* panic = rig.find<KivoPanicButton>("kivoDjPanic");
    ASSERT_TRUE(panic);
    EXPECT_EQ(panic->form(), KivoPanicForm::usual);
    rig.clickAt(panic);
    EXPECT_EQ(rig.desk.controls().panicTaps(), 1);

    rig.desk.controls().setPanicPhase(PanicPhase::fading);
    // A change in the engine double becomes visible in steps: the frame makes the controller read
    // it, the listener hands the new view to the bar, and settling clears replaced widgets. The
    // panic button is then looked up again, as its form may have changed the widget.
    rig.desk.frame();
    rig.settle();
    panic = rig.find<KivoPanicButton>("kivoDjPanic");
    ASSERT_TRUE(panic);
    EXPECT_EQ(panic->form(), KivoPanicForm::fading);
    EXPECT_EQ(panic->geometry(), QRect(1280 - 200, 0, 200, 56));
    rig.clickAt(panic);
    EXPECT_EQ(rig.desk.controls().panicTaps(), 2) << "a tap while fading cancels the fade";
}

TEST(KivoTopBarDeskTest, LitLimiterShowsItsFaceWithTheReduction) {
    struct Case {
        AppLocale locale;
        const char* word;
        const char* screenshot;
    };
    for (const Case& c : {Case{AppLocale::english(), "PROTECTING", "kivo_top_bar_real_1280_limiter"},
                          Case{AppLocale::spanish(), "PROTEGIENDO", "kivo_top_bar_real_1280_limiter_es"},
                          Case{AppLocale::brazilianPortuguese(), "PROTEGENDO", "kivo_top_bar_real_1280_limiter_pt"}}) {
        DeskBarRig rig(1280, c.locale);
        // With no reading set, the limiter has no widget at all, so the face found later is due to
        // the reading.
        EXPECT_FALSE(rig.find("kivoTopBarLimiter"));
        rig.desk.controls().setLimiter(LimiterReading{6, -1, -1});
        rig.desk.frame();
        rig.settle();
        auto* face = rig.find<KivoLimiterFace>("kivoTopBarLimiter");
        ASSERT_TRUE(face) << c.word;
        EXPECT_TRUE(face->isVisibleTo(rig.window.get()));
        EXPECT_EQ(face->form(), KivoLimiterForm::text);
        auto* word = face->findChild<QLabel*>("kivoLimiterWord");
        ASSERT_TRUE(word);
        EXPECT_EQ(word->text(), c.word) << "the face speaks the bar's language";
        // A label narrower than its size hint would cut the word off. The words differ in length
        // between the languages, so each is measured.
        EXPECT_GE(word->width(), word->sizeHint().width()) << c.word << " fits its box";
        EXPECT_NEAR(face->bar()->fraction(), rig.desk.controller->topBar.value().limiterReduction, 1e-9);
        // The check above would also pass if both sides were zero; this one shows that a real
        // reduction arrived.
        EXPECT_GT(face->bar()->fraction(), 0.4);
        ASSERT_TRUE(testing::saveScreenshot(rig.window.get(), c.screenshot));
    }
}

TEST(KivoTopBarDeskTest, APressOnTheLimiterFaceOutlastsItsChangingReduction) {
    DeskBarRig rig(1280);
    rig.desk.controls().setLimiter(LimiterReading{6, -1, -1});
    rig.desk.frame();
    rig.settle();
    auto* face = rig.find<KivoLimiterFace>("kivoTopBarLimiter");
    ASSERT_TRUE(face);
    const double before = face->bar()->fraction();
    // The point is fixed before the press, so press and release land on the same spot whatever
    // happens to the face in between.
    const QPoint at = face->mapTo(rig.window.get(), face->rect().center());
    QTest::mousePress(rig.window->windowHandle(), Qt::LeftButton, {}, at);
    rig.desk.controls().setLimiter(LimiterReading{20, -1, -1});
    rig.desk.frame();
    rig.settle();
    // If the bar made a new face for the new reduction, the pressed one would be gone and the
    // release could not complete the tap counted at the end.
    ASSERT_EQ(rig.find<KivoLimiterFace>("kivoTopBarLimiter"), face) << "the face is kept";
    EXPECT_GT(face->bar()->fraction(), before);
    EXPECT_NEAR(face->bar()->fraction(), rig.desk.controller->topBar.value().limiterReduction, 1e-9);
    QTest::mouseRelease(rig.window->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(rig.limiterTaps, 1);
}

TEST(KivoTopBarDeskTest, LockFallsByTheHeldPadlockAndRisesByTheRail) {
    DeskBarRig rig(700);
    auto* padlock = rig.find<OpenPadlock>("kivoLockOpen");
    ASSERT_TRUE(padlock);
    QTest::mousePress(padlock, Qt::LeftButton, {}, QPoint(24, 24));
    // Time moves by exactly the hold length while the button is still down; no release is sent, so
    // holding alone must close the lock.
    rig.desk.jingles.sound.scheduler.advance(OpenPadlock::kHold);
    rig.settle();
    ASSERT_TRUE(rig.lock.locked());
    auto* rail = rig.find<UnlockRail>("kivoLockRail");
    ASSERT_TRUE(rail);
    ASSERT_TRUE(rig.bar->fit());
    EXPECT_EQ(rail->width(), int(rig.bar->fit()->railLength));
    EXPECT_FALSE(rig.find("kivoLockOpen"));

    rig.clickAt(rig.find("kivoTopBarMenu"));
    EXPECT_EQ(rig.menus, 0) << "the locked bar silences the menu";
    // The tap on the silenced menu is answered by a reminder, which is looked up after the click.
    auto* pill = rig.find<ReminderPill>("kivoLockReminder");
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pill->isVisible());
    rig.clickAt(rig.find("kivoDjPanic"));
    EXPECT_EQ(rig.desk.controls().panicTaps(), 1) << "the panic button stays usable while locked";
    ASSERT_TRUE(testing::saveScreenshot(rig.window.get(), "kivo_top_bar_real_700_locked"));

    // The rail is fetched again because the clicks above ran deferred deletes.
    rail = rig.find<UnlockRail>("kivoLockRail");
    ASSERT_TRUE(rail);
    rail->setFocus();
    // Four steps to the right open the lock. Each pass looks the rail up anew, so it has to stay
    // in place until the fourth key press, after which the padlock takes its position again.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(rig.find<UnlockRail>("kivoLockRail"), Qt::Key_Right);
        rig.settle();
    }
    EXPECT_FALSE(rig.lock.locked());
    EXPECT_TRUE(rig.find("kivoLockOpen"));
    EXPECT_FALSE(rig.find("kivoLockRail"));
    rig.clickAt(rig.find("kivoTopBarMenu"));
    EXPECT_EQ(rig.menus, 1);
}

TEST(KivoBrandMarkTest, FullLogoOrSymbolByWidth) {
    const double full = KivoBrandMark::kFullAspect * 56;
    struct Case {
        double width;
        bool full;
        QSizeF size;
    };
    // At the full logo's exact width it still fits; one less switches to the symbol at the whole
    // 56 height. At 52.1 the width is the limit, so the height follows from it. Zero width expects
    // a default QSizeF, which Qt makes -1 by -1, not 0 by 0.
    for (const Case& c : {Case{full, true, {full, 56}}, Case{full - 1, false, {KivoBrandMark::kSymbolAspect * 56, 56}},
                          Case{52.1, false, {52.1, 52.1 / KivoBrandMark::kSymbolAspect}}, Case{0, false, {}}}) {
        KivoBrandMark mark;
        mark.fit(56, c.width);
        EXPECT_EQ(mark.full(), c.full) << c.width;
        EXPECT_EQ(mark.objectName(), c.full ? "kivoBrandMarkFull" : "kivoBrandMarkSymbol");
        const QSizeF size = KivoBrandMark::drawnSize(56, c.width);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9) << c.width;
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9) << c.width;
    }
    // The least room is that of a symbol 28 high, half the bar's usual height, rounded up to a
    // whole pixel.
    EXPECT_EQ(KivoBrandMark::minRoom, std::ceil(28 * KivoBrandMark::kSymbolAspect));
    KivoBrandMark mark;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&mark);
    ASSERT_TRUE(node);
    // The mark is decoration, so it is flagged invisible to screen readers.
    EXPECT_TRUE(node->state().invisible);
}

}  // namespace
}  // namespace quorvalen

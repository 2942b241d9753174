/*
 * Drives the mounted app through its navigator and checks what follows from each change of the
 * route stack. Routes are pushed and popped by name, key, mouse and guard, and the navigator's own
 * list is compared with the route tracker and with the events of the route observer. The later
 * tests leave the stack aside for the orientation lock, the return from a minimised window and the
 * order of the global layers. The tracker, the observer and the SystemChrome counters are global,
 * so a test resets a counter or compares it with an earlier reading.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "navigation/app_route_tracker.h"
#include "navigation/navigator.h"
#include "navigation/navigator_key.h"
#include "navigation/orientation_lock.h"
#include "navigation/route_observer.h"
#include "navigation/system_chrome.h"
#include "rta_app.h"
#include "screens/app_routes.h"
#include "screens/placeholder/placeholder_page.h"
#include "services/announcements_controller.h"
#include "support/app_harness.h"
#include "widgets/dialog_layer.h"
#include "widgets/modal_dialog.h"
#include "widgets/layer_stack.h"
#include "widgets/page_app_bar.h"

namespace quorvalen {
namespace {

using testing::AppHarness;
using testing::AppHarnessOptions;

// Compared with the route table after both are sorted, so the order here is free, but a route
// added to appRoutes() has to be added here as well.
const QStringList kRouteNames{"/",
                              "/landing",
                              "/device-control",
                              "/device-control/input-equalizer",
                              "/ai-alignment",
                              "/processor-setup",
                              "/sound-profile",
                              "/kivo-dj",
                              "/login",
                              "/sign-up",
                              "/delete-account",
                              "/settings",
                              "/privacy-policy"};
// Routes whose own screen is built: they open it instead of a placeholder page.
const QStringList kBuiltScreens{"/", "/login", "/landing", "/device-control", "/sign-up", "/delete-account",
                                "/sound-profile", "/device-control/input-equalizer", "/settings",
                                "/privacy-policy", "/ai-alignment", "/processor-setup", "/kivo-dj"};

// The press and release go to target itself, wherever the focus is, so the caller has to name the
// widget that a real key would reach.
void pressBack(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
}

TEST(RoutesTest, EveryNamedRouteOpensAPageTitledWithItsNameWithABackArrow) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    Navigator& navigator = app.navigator();
    // Code that has no widget to start from reaches the navigator through this key, so it must
    // point at the mounted one.
    EXPECT_EQ(appNavigatorKey().currentState(), &navigator);
    QStringList tableNames;
    for (const RouteDefinition& route : appRoutes()) tableNames << route.name;
    QStringList sortedTable = tableNames, sortedExpected = kRouteNames;
    sortedTable.sort();
    sortedExpected.sort();
    EXPECT_EQ(sortedTable, sortedExpected);
    // The sorted comparison says nothing about order, so the home route's first place is checked
    // on the unsorted list.
    EXPECT_EQ(tableNames.first(), "/");

    // Each turn begins and ends with the home page alone on the stack. That holds for "/" too:
    // pushing it puts a second home page over the first, and the pop leaves one.
    for (const QString& name : kRouteNames) {
        Route* route = navigator.pushNamed(name);
        ASSERT_NE(route, nullptr) << name.toStdString();
        if (kBuiltScreens.contains(name)) {
            ASSERT_NE(route->content(), nullptr) << name.toStdString();
            // A null cast shows that the route opened its own screen and not the placeholder.
            EXPECT_EQ(qobject_cast<PlaceholderPage*>(route->content()), nullptr) << name.toStdString();
            EXPECT_EQ(appRouteTracker().currentPageRouteName(), name);
            navigator.pop();
            EXPECT_EQ(navigator.routeNames(), QStringList{"/"}) << name.toStdString();
            continue;
        }
        auto* page = qobject_cast<PlaceholderPage*>(route->content());
        ASSERT_NE(page, nullptr) << name.toStdString();
        EXPECT_EQ(page->appBar()->title(), name);
        EXPECT_EQ(appRouteTracker().currentPageRouteName(), name);
        QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
        EXPECT_EQ(navigator.routeNames(), QStringList{"/"}) << name.toStdString();
    }
}

TEST(RoutesTest, AnUnknownNameLeavesTheStack) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    // An unknown name gives a null route and no fallback page, so a caller has to check the result
    // before using it.
    EXPECT_EQ(app.navigator().pushNamed("/nowhere"), nullptr);
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"/"});
}

TEST(SystemBackTest, SwallowedDuringAnUpdateLockThenPopsTheTopRoute) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    app.window().show();
    Navigator& navigator = app.navigator();
    navigator.pushNamed("/settings");
    navigator.pushNamed("/privacy-policy");
    const QStringList stack = navigator.routeNames();
    QWidget* focus = navigator.currentRoute()->content();

    // Under the lock didPopRoute returns true: the request is used up and the stack stays as it
    // is. Once unlocked it returns false and pops nothing itself, since the stack still holds all
    // three routes when the next Esc arrives.
    app.updateGate().setLocked(true);
    pressBack(focus, Qt::Key_Escape);
    pressBack(focus, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(app.root().didPopRoute());
    EXPECT_EQ(navigator.routeNames(), stack);

    app.updateGate().setLocked(false);
    EXPECT_FALSE(app.root().didPopRoute());
    // The content is fetched again before each key, because the previous key took the former top
    // page off the stack.
    pressBack(navigator.currentRoute()->content(), Qt::Key_Escape);
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/", "/settings"}));
    pressBack(navigator.currentRoute()->content(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(navigator.routeNames(), QStringList{"/"});
    // Nothing left to pop: the home page stays.
    pressBack(navigator.currentRoute()->content(), Qt::Key_Escape);
    EXPECT_EQ(navigator.routeNames(), QStringList{"/"});
}

TEST(SystemBackTest, ATextFieldKeepsEscAndAltLeft) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    app.window().show();
    Navigator& navigator = app.navigator();
    navigator.pushNamed("/settings");
    // The field is a child of the settings page, and Qt hands a key that a widget ignores on to
    // its parent. Without special care Esc in the field would therefore reach the page and go
    // back.
    auto* field = new QLineEdit(navigator.currentRoute()->content());
    field->setText("12.5");
    field->show();
    field->setFocus();
    pressBack(field, Qt::Key_Escape);
    pressBack(field, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/", "/settings"}));
    EXPECT_EQ(field->text(), "12.5");
    // In a dialog's field Esc closes the dialog, not the screen below.
    auto* dialog = new ModalDialog;
    auto* answer = new QLineEdit(dialog);
    // The dialog becomes a route named text_dialog on the same stack, so the list of names shows
    // when it has closed.
    auto opened = ModalDialog::open(navigator.currentRoute()->content(), dialog, "text_dialog");
    answer->setFocus();
    ASSERT_EQ(navigator.routeNames(), (QStringList{"/", "/settings", "text_dialog"}));
    pressBack(answer, Qt::Key_Escape);
    // Pending events run before the stack is read, so a close that is completed through the event
    // loop is counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/", "/settings"}));
    // Once the field has let the focus go, the keys go back again.
    field->setFocus();
    field->clearFocus();
    pressBack(navigator.currentRoute()->content(), Qt::Key_Escape);
    EXPECT_EQ(navigator.routeNames(), QStringList{"/"});
}

TEST(SystemBackTest, APopGuardKeepsItsRoute) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    Route* route = app.navigator().pushNamed("/ai-alignment");
    bool allow = false;
    // The guard captures allow by reference and is asked at each back request, so changing the
    // variable is enough to let the same route go.
    route->setPopGuard([&] { return allow; });
    // True means that the request was dealt with, not that a route was popped: the refusing guard
    // gives true as well, and the stack is what tells the two apart.
    EXPECT_TRUE(app.root().handleSystemBack());
    EXPECT_EQ(app.navigator().currentRoute(), route);
    allow = true;
    EXPECT_TRUE(app.root().handleSystemBack());
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"/"});
}

TEST(RouteTrackerTest, FollowsTheNavigatorStack) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    Navigator& navigator = app.navigator();
    AppRouteTracker& tracker = appRouteTracker();
    Route* home = navigator.currentRoute();
    EXPECT_TRUE(tracker.isPageOnShow(home));

    // A popup is not a page. While it is up the home page still counts as on show and "/" stays
    // the current page name; hasActiveModalRoute is what reports the popup.
    Route* dialog = navigator.pushPopup(new QLabel("dialog"));
    EXPECT_TRUE(tracker.hasActiveModalRoute());
    EXPECT_EQ(tracker.currentPageRouteName(), "/");
    EXPECT_TRUE(tracker.isPageOnShow(home));
    EXPECT_EQ(app.root().dialogs().popupCount(), 1);
    EXPECT_TRUE(app.root().handleSystemBack());
    EXPECT_FALSE(tracker.hasActiveModalRoute());
    EXPECT_EQ(app.root().dialogs().popupCount(), 0);
    (void)dialog;

    // Neither a missing name nor a blank one takes over as the current page name, so the nearest
    // named page below, "/", still gives it. isPageOnShow goes by the route and not by its name:
    // the topmost page is on show even when its name is blank.
    Route* unnamed = navigator.pushPage(new QLabel("unnamed"));
    Route* blank = navigator.pushPage(new QLabel("blank"), "  ");
    EXPECT_EQ(tracker.currentPageRouteName(), "/");
    EXPECT_FALSE(tracker.isPageOnShow(home));
    EXPECT_TRUE(tracker.isPageOnShow(blank));
    EXPECT_FALSE(tracker.isPageOnShow(unnamed));

    Route* settings = navigator.pushNamed("/settings");
    EXPECT_TRUE(tracker.hasPage("/settings"));
    // A push of a listed route moves it to the top.
    tracker.didPush(home, settings);
    // The tracker was told by hand, so the navigator's stack has not moved. Home, unnamed, blank
    // and settings made four entries before the call, and there are still four after it, with home
    // now last.
    EXPECT_EQ(tracker.routes().back(), home);
    EXPECT_EQ(tracker.routes().size(), 4u);
    // Puts settings back on top, so that the tracker's top is again the navigator's before the
    // replacement below.
    tracker.didPush(settings, home);

    // Replacements and removals keep the list equal to the stack.
    Route* login = navigator.pushReplacementNamed("/login");
    EXPECT_FALSE(tracker.hasPage("/settings"));
    EXPECT_TRUE(tracker.hasPage("/login"));
    // With a null predicate there is no route to stop at, so everything under the new page is
    // removed.
    navigator.pushNamedAndRemoveUntil("/landing", nullptr);
    EXPECT_EQ(navigator.routeNames(), QStringList{"/landing"});
    ASSERT_EQ(tracker.routes().size(), 1u);
    EXPECT_EQ(tracker.routes().front()->name(), "/landing");
    EXPECT_FALSE(tracker.isPageOnShow(login));
}

// Aware writes down the callbacks in the order they come, so each expected list also proves that
// no further event arrived.
TEST(RouteObserverTest, TellsSubscribedPagesWhenTheyAreCoveredAndUncovered) {
    struct Aware : RouteAware {
        QStringList events;
        void didPush() override { events << "push"; }
        void didPop() override { events << "pop"; }
        void didPushNext() override { events << "pushNext"; }
        void didPopNext() override { events << "popNext"; }
    };
    AppHarness app;
    ASSERT_TRUE(app.start());
    Aware home;
    // Subscribing to a route that is already open reports a push at once. That is why the events
    // of home begin with push although its page was opened earlier.
    appRouteObserver().subscribe(&home, app.navigator().currentRoute());
    Aware settings;
    appRouteObserver().subscribe(&settings, app.navigator().pushNamed("/settings"));
    // The sheet covers settings without being a page, so neither subscriber hears of its coming or
    // going. The first pop takes the sheet and the second takes settings, which gives settings its
    // pop and home its popNext.
    app.navigator().pushPopup(new QLabel("sheet"));
    app.navigator().pop();
    app.navigator().pop();
    EXPECT_EQ(home.events, (QStringList{"push", "pushNext", "popNext"}));
    EXPECT_EQ(settings.events, (QStringList{"push", "pop"}));
    // The observer is global while home ends with this test, so home has to be taken off its list
    // first.
    appRouteObserver().unsubscribe(&home);
}

TEST(OrientationLockTest, PortraitWhileAnUprightScreenIsOpen) {
    using O = DeviceOrientation;
    const QList<O> all{O::portraitUp, O::landscapeLeft, O::landscapeRight};
    const QList<O> landscape{O::landscapeLeft, O::landscapeRight};
    // The requests are counted for the whole process, so those of earlier tests are cleared before
    // the first exact count.
    SystemChrome::resetForTesting();
    QObject first, second;
    OrientationLock::openFor(&first);
    // Opening again for the same owner is not counted twice: there is still one request, and a
    // single close releases that owner.
    OrientationLock::openFor(&first);
    EXPECT_EQ(SystemChrome::preferredOrientationRequests(), 1);
    OrientationLock::openFor(&second);
    // The second owner still holds the lock, so this close changes nothing, not even after the
    // event loop has run.
    OrientationLock::closeFor(&first);
    QCoreApplication::processEvents();
    EXPECT_EQ(SystemChrome::preferredOrientations(), all);
    // The last release waits for the event loop. Right after the close the portrait setting still
    // stands, and it gives way to landscape once events have been processed.
    OrientationLock::closeFor(&second);
    EXPECT_EQ(SystemChrome::preferredOrientations(), all);
    QCoreApplication::processEvents();
    EXPECT_EQ(SystemChrome::preferredOrientations(), landscape);
    const int requests = SystemChrome::preferredOrientationRequests();
    // An owner that holds nothing may be closed again; no further request is made.
    OrientationLock::closeFor(&second);
    QCoreApplication::processEvents();
    EXPECT_EQ(SystemChrome::preferredOrientationRequests(), requests);
}

TEST(LifecycleTest, EachReturnFromMinimisedOrHiddenChecksAnnouncementsAndTheUpdateAgain) {
    std::shared_ptr<NoAnnouncements> announcements;
    AppHarnessOptions options;
    options.configureServices = [&](AppServices& services) {
        services.makeAnnouncements = [&](CurrentUserIdFn, bool) {
            // The test keeps a share of the object handed to the app, so that it can count the
            // checks from outside.
            announcements = std::make_shared<NoAnnouncements>();
            return announcements;
        };
    };
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    QCoreApplication::processEvents();
    ASSERT_TRUE(announcements);
    // This one check belongs to start-up; the counts below go on from it.
    EXPECT_EQ(announcements->checks(), 1);
    // Start-up has made requests of its own and the counter spans the process, so the later check
    // looks at the difference.
    const int immersive = SystemChrome::immersiveStickyRequests();

    RTAApp& root = app.root();
    app.window().show();
    root.handleLifecycleChange(Qt::ApplicationActive);
    // Focus to another window and back (alt-tab) is no resume.
    root.handleLifecycleChange(Qt::ApplicationInactive);
    root.handleLifecycleChange(Qt::ApplicationActive);
    EXPECT_EQ(announcements->checks(), 1);
    EXPECT_EQ(app.updateGate().refreshes, 0);
    // Minimised after the focus left, then restored.
    root.handleLifecycleChange(Qt::ApplicationInactive);
    // The states seen by the root are the same Inactive and Active as in the alt-tab case. The
    // minimising in between is what makes this a return, so the change of the window has to be
    // noticed as well.
    app.window().showMinimized();
    // Lets the window's change of state arrive before it is restored.
    QCoreApplication::processEvents();
    app.window().showNormal();
    root.handleLifecycleChange(Qt::ApplicationActive);
    EXPECT_EQ(announcements->checks(), 2);
    EXPECT_EQ(app.updateGate().refreshes, 1);
    EXPECT_EQ(SystemChrome::immersiveStickyRequests(), immersive + 1);
    // Hidden counts as having been away by itself, with no minimised window: the checks go from 2
    // to 3 and the refreshes from 1 to 2.
    root.handleLifecycleChange(Qt::ApplicationHidden);
    root.handleLifecycleChange(Qt::ApplicationActive);
    EXPECT_EQ(announcements->checks(), 3);
    EXPECT_EQ(app.updateGate().refreshes, 2);
}

TEST(LayerStackTest, GlobalLayersLieInTheirOrder) {
    QList<QWidget*> made;
    // Makes a factory for a named widget without a parent. The inner lambda copies name, because
    // the outer call is long over when the app runs the factory, while the list made must outlive
    // the app's start.
    auto layer = [&made](const char* name) {
        return [&made, name](AppScope&) -> QWidget* {
            auto* widget = new QWidget;
            widget->setObjectName(name);
            made << widget;
            return widget;
        };
    };
    AppHarnessOptions options;
    options.configureServices = [&](AppServices& services) {
        // Given in the reverse order on purpose.
        services.makeUpdateBarrier = [&made](AppScope&, AppUpdateGate&) -> QWidget* {
            auto* widget = new QWidget;
            widget->setObjectName("barrier");
            made << widget;
            return widget;
        };
        services.makeToastLayer = layer("toasts");
        services.makeProcessorActivityLayer = layer("activity");
        services.makeProcessorButton = layer("button");
    };
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    LayerStack& layers = app.root().layers();
    QStringList order;
    // Qt stacks sibling widgets in the order of children(), the last one on top, so the list reads
    // from the lowest layer to the highest.
    for (QObject* child : layers.children())
        if (child->isWidgetType()) order << child->objectName();
    EXPECT_EQ(order, (QStringList{"app_navigator", "app_dialog_layer", "button", "activity", "toasts", "barrier"}));
    EXPECT_EQ(layers.layer(AppLayer::processorActivity)->objectName(), "activity");
    app.window().show();
    app.window().resize(900, 600);
    QCoreApplication::processEvents();
    // The barrier has to fill the stack after a resize too; a gap would leave the app beneath it
    // open to the mouse.
    EXPECT_EQ(layers.layer(AppLayer::updateBarrier)->geometry(), layers.rect());
}

}  // namespace
}  // namespace quorvalen

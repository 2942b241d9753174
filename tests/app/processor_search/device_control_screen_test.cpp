/*
 * Drives the device control screen inside the started application, with simulated processors
 * behind a fake central. The screen has two ways to get its controller: it follows the app-wide
 * connection when that is ready, or else it searches, asks for a password and connects with a
 * controller of its own. That choice decides what closing does, since its own processor is
 * disconnected while the shared one stays connected. Tests open the route, act through named
 * widgets, let virtual time pass with settle, and compare texts, controller steps and the
 * central's call counters.
 */
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <stdexcept>

#include "core/async/detach.h"
#include "models/app_locale.h"
#include "providers/app_scope.h"
#include "theme/always_dark_theme.h"
#include "screens/device_control/screen/device_control_frame.h"
#include "screens/device_control/screen/device_control_screen.h"
#include "screens/device_control/widgets/auto_sub_screen.h"
#include "screens/device_control/widgets/crossover_sub_screen.h"
#include "screens/device_control/widgets/overview_sub_screen.h"
#include "shared_connection_fixture.h"

namespace quorvalen::testing {
namespace {

// The route "/device-control" of the started application, over the app-wide connection it
// installed; both reach the simulated processors through the fake central.
class ControlScreen : public SharedConnectionFixture {
protected:
    // Pages are popped before the base class tears down, so the screens close while the
    // application and the connection they use still exist.
    void TearDown() override {
        while (app.navigator().canPop()) app.navigator().pop();
        SharedConnectionFixture::TearDown();
    }

    // Returns null when the screen is not on show, so tests check the pointer before using it.
    DeviceControlScreen* open() {
        app.navigator().pushNamed(QStringLiteral("/device-control"));
        settle(Millis(100));
        return screen();
    }

    DeviceControlScreen* screen() { return find<DeviceControlScreen>("device_control_screen"); }

    // Success is judged by the shared status, because "ready" is what the screen looks for when it
    // decides whether to follow the connection.
    void connectShared() {
        auto done = slotOf(shared->connect({lumetraId, "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()}));
        settle(Millis(20000));
        ASSERT_EQ(shared->status(), ProcessorStatus::ready);
    }

    // Needs an open password dialog. The text is typed as key events and submitted with the
    // button, the way a user would do it.
    void enter(const QString& password) {
        ProcessorPasswordDialog* dialog = passwordDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("dc_password_field"), password);
        click(dialog->findChild<QPushButton*>("dc_password_submit"));
    }

    // The stage texts shown until the controller is ready.
    QStringList stagesUntilReady(DeviceControlScreen* shown) {
        QStringList stages;
        // At most 400 rounds of 50 ms, so 20 s of virtual time. If the controller is not ready by
        // then, the texts gathered so far are returned and the caller's own check of the step
        // fails.
        for (int i = 0; i < 400 && shown->state().controller()->step() != DeviceControlStep::ready; ++i) {
            auto* busy = find<QLabel>("dc_busy_text");
            // A text is recorded only when it differs from the last one, so "Connecting…" seen in
            // twenty rounds gives one entry. The label may be missing between stages, and such a
            // round is skipped.
            if (busy && (stages.isEmpty() || stages.last() != busy->text())) {
                stages << busy->text();
                if (stages.size() == 1) shoot("device_control_connecting");
            }
            settle(Millis(50));
        }
        // Lets the change to the connected view finish before the caller looks at its widgets.
        settle(Millis(300));
        return stages;
    }

    MarkChip* chip(const QString& key) { return find<MarkChip>(key); }

    template <typename T>
    T* content() {
        // Returns the sub-screen of type T now on show. Only direct children of the holder count,
        // and hidden ones are passed over, so a page that is not shown is not mistaken for the
        // current one. Null means that no such page is visible.
        QWidget* holder = find("dc_content");
        if (!holder) return nullptr;
        for (T* candidate : holder->findChildren<T*>(QString(), Qt::FindDirectChildrenOnly))
            if (candidate->isVisible()) return candidate;
        return nullptr;
    }
};

TEST_F(ControlScreen, OwnSearchEnrolsTheFirstChoiceConnectsAndDisconnectsWhenClosed) {
    DeviceControlScreen* shown = open();
    ASSERT_NE(shown, nullptr);
    // Nothing is connected app-wide, so the screen has nothing to follow and starts one search of
    // its own.
    EXPECT_FALSE(shown->state().followsConnection);
    EXPECT_EQ(central->scanStarts(), 1);
    EXPECT_EQ(textOf("scan_title"), "Searching for the processor…");
    // The re-read button exists only in the connected view: it is missing here during the search,
    // present once the controller is ready, and gone again while a re-read runs.
    EXPECT_EQ(find("dc_resync"), nullptr);
    EXPECT_EQ(textOf("branded_background_title"), "Processor control");
    shoot("device_control_searching");

    advertise();
    EXPECT_EQ(textOf("scan_title"), "Processors found");
    // This model is listed but cannot be chosen here.
    EXPECT_FALSE(connectButton(corvaneId)->isEnabled());
    EXPECT_EQ(find("scan_connect_" + unnamedId)->findChild<QLabel*>("device_card_model")->text(), "Tolvar processor");
    click(connectButton(lumetraId));
    settle(Millis(50));
    // The processor has no stored password yet, so the first choice asks for a new one instead of
    // checking an old one.
    EXPECT_EQ(dialogTitle(), "Set the password");
    EXPECT_TRUE(shown->choiceInProgress());
    // A second choice while the first runs opens nothing more.
    click(connectButton(sarvikId));
    click(connectButton(lumetraId));
    EXPECT_EQ(openPasswordDialogs().size(), 1);
    shoot("device_control_password_set");

    enter("4321");
    // Compares the whole list, so a missing, extra or reordered stage fails the test.
    EXPECT_EQ(stagesUntilReady(shown), QStringList({"Connecting…", "Reading the processor…"}));
    ASSERT_EQ(shown->state().controller()->step(), DeviceControlStep::ready);
    EXPECT_FALSE(shown->choiceInProgress());
    EXPECT_EQ(textOf("dc_connected_text"), "Nimbra Lumetra · 10 channels");
    ASSERT_NE(find("dc_resync"), nullptr);
    EXPECT_EQ(find("dc_resync")->toolTip(), "Re-read");
    EXPECT_NE(content<OverviewSubScreen>(), nullptr);
    settle(Millis(400));
    shoot("device_control_connected_manual");

    // Re-read shows the reading state until it ends.
    click("dc_resync");
    // Read straight after the click, with no settle in between: the step changes at once, and the
    // next click could not start a second read because the button is gone.
    EXPECT_EQ(shown->state().controller()->step(), DeviceControlStep::syncing);
    EXPECT_EQ(textOf("dc_busy_text"), "Reading the processor…");
    EXPECT_EQ(find("dc_resync"), nullptr);
    settle(Millis(20000));
    EXPECT_EQ(shown->state().controller()->step(), DeviceControlStep::ready);
    EXPECT_NE(find("dc_connected_view"), nullptr);

    // Closing disposes the screen's own controller and disconnects its processor.
    auto controller = shown->state().controller();
    // The controller is fetched above and the count taken here, before the pop, because the screen
    // cannot be asked once it has been deleted.
    const int disconnects = central->disconnectCalls();
    app.navigator().pop();
    // Qt holds back deleteLater until an event loop handles it. Sending the deferred deletes by
    // hand destroys the screen now, and the 3000 ms that follow give the disconnect time to run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(Millis(3000));
    EXPECT_TRUE(controller->isClosed());
    EXPECT_GT(central->disconnectCalls(), disconnects);
    EXPECT_FALSE(central->isConnected(lumetraId));
}

TEST_F(ControlScreen, AnEnrolledProcessorAsksForThePasswordAndAWrongOneStaysOnTheScan) {
    PrefsPasswordStore store(app.scope().preferences());
    // Stores a password through the application's own preferences before the screen opens, so the
    // choice below meets an already enrolled processor.
    auto enrolling = slotOf(store.enroll(lumetraId, "1234"));
    settle(Millis(50));
    DeviceControlScreen* shown = open();
    advertise();

    click(connectButton(lumetraId));
    EXPECT_EQ(dialogTitle(), "Connection password");
    EXPECT_EQ(passwordDialog()->findChild<QLabel*>("dc_password_explanation")->text(),
              "Enter the access password for Nimbra Lumetra.");
    shoot("device_control_password_enter");
    enter("1111");
    settle(Millis(100));
    ASSERT_NE(find<QLabel>("dc_message"), nullptr);
    EXPECT_EQ(textOf("dc_message"), "Wrong password. Please try again.");
    EXPECT_EQ(shown->state().controller()->step(), DeviceControlStep::scanning);
    EXPECT_EQ(textOf("scan_title"), "Processors found");
    // The password is compared before any radio work, so a wrong one costs no connection attempt.
    EXPECT_EQ(central->connectCalls(), 0);
    shoot("device_control_wrong_password");
    // The message removes itself within these 5000 ms.
    settle(Millis(5000));
    EXPECT_EQ(find<QLabel>("dc_message"), nullptr);

    // Cancel connects nothing; the right password connects.
    click(connectButton(lumetraId));
    click(passwordDialog()->findChild<QPushButton*>("dc_password_cancel"));
    EXPECT_EQ(passwordDialog(), nullptr);
    EXPECT_EQ(central->connectCalls(), 0);
    // Cancelling must also end the running choice, otherwise the next click on a card would open
    // no dialog.
    EXPECT_FALSE(shown->choiceInProgress());
    click(connectButton(lumetraId));
    enter("1234");
    // Used here just to pass the time until the controller is ready; the stage texts are not
    // needed.
    stagesUntilReady(shown);
    EXPECT_EQ(shown->state().controller()->step(), DeviceControlStep::ready);
}

TEST_F(ControlScreen, FollowsAReadyConnectionAndSwitchesModesAndTabs) {
    connectShared();
    // Taken before opening, so that an unchanged count shows that a following screen starts no
    // search.
    const int scans = central->scanStarts();
    DeviceControlScreen* shown = open();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->state().followsConnection);
    // The same controller object, not a second one for the same processor.
    EXPECT_EQ(shown->state().controller(), shared->controller());
    EXPECT_NE(find("dc_connected_view"), nullptr);
    EXPECT_EQ(central->scanStarts(), scans);
    EXPECT_TRUE(chip("dc_mode_manual")->isMarked());
    EXPECT_TRUE(chip("dc_tab_0")->isMarked());
    // The order matters: label i belongs to the key dc_tab_i, so "Crossover" is dc_tab_2, the tab
    // clicked below.
    const QStringList labels{"Overview", "Gain", "Crossover", "Delay", "Phase"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(chip(QStringLiteral("dc_tab_%1").arg(i))->text(), labels[i]);

    click("dc_tab_2");
    settle(Millis(300));
    CrossoverSubScreen* crossover = content<CrossoverSubScreen>();
    ASSERT_NE(crossover, nullptr);
    EXPECT_TRUE(chip("dc_tab_2")->isMarked());
    EXPECT_FALSE(chip("dc_tab_0")->isMarked());

    // The marked Manual changes nothing.
    click("dc_mode_manual");
    settle(Millis(300));
    // Comparing the pointers shows that the page was kept and not built anew with the same look.
    EXPECT_EQ(content<CrossoverSubScreen>(), crossover);
    EXPECT_NE(find("dc_tab_bar"), nullptr);

    click("dc_mode_auto");
    settle(Millis(300));
    EXPECT_TRUE(shown->state().automatic);
    EXPECT_TRUE(chip("dc_mode_auto")->isMarked());
    EXPECT_EQ(find("dc_tab_bar"), nullptr);
    // A QPointer turns null when its widget is deleted. The comparison further down therefore
    // stays valid after the first automatic page is gone, even if the new page were to get the
    // same address.
    QPointer<AutoSubScreen> firstAutomatic = content<AutoSubScreen>();
    EXPECT_NE(firstAutomatic, nullptr);
    EXPECT_NE(find("dc_auto_no_plan"), nullptr) << "no plan stored";
    shoot("device_control_connected_automatic");

    click("dc_mode_manual");
    settle(Millis(300));
    EXPECT_NE(find("dc_tab_bar"), nullptr);
    // The chosen tab survives the visit to automatic mode.
    EXPECT_NE(content<CrossoverSubScreen>(), nullptr);
    EXPECT_TRUE(chip("dc_tab_2")->isMarked());

    // Closing leaves the processor connected; reopening starts on Manual and Overview.
    click("dc_mode_auto");
    settle(Millis(300));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content<AutoSubScreen>() && content<AutoSubScreen>() != firstAutomatic.data())
        << "a new automatic screen each time";
    // Closing a following screen must leave the shared controller open. Mode and tab belong to the
    // screen's own state, so they start afresh when the route is opened again.
    app.navigator().pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(Millis(3000));
    EXPECT_EQ(shared->status(), ProcessorStatus::ready);
    EXPECT_FALSE(shared->controller()->isClosed());
    shown = open();
    EXPECT_FALSE(shown->state().automatic);
    EXPECT_EQ(shown->state().selectedTab, 0);
    EXPECT_NE(content<OverviewSubScreen>(), nullptr);
    EXPECT_TRUE(chip("dc_tab_0")->isMarked());

    // The frame follows the language.
    app.scope().locale().setLocale(AppLocale::brazilianPortuguese());
    settle(Millis(300));
    EXPECT_EQ(textOf("branded_background_title"), "Controle do processador");
    EXPECT_EQ(textOf("dc_connected_text"), "Nimbra Lumetra · 10 canais");
    EXPECT_EQ(chip("dc_mode_auto")->text(), "Automático");
    EXPECT_EQ(chip("dc_tab_0")->text(), "Visão geral");
    EXPECT_EQ(chip("dc_tab_1")->text(), "Ganho");
    EXPECT_EQ(find("dc_resync")->toolTip(), "Reler");
    shoot("device_control_connected_portuguese");
    // Narrow: the tab row scrolls instead of squeezing its labels.
    app.window().resize(380, 800);
    settle(Millis(300));
    auto* row = find<QScrollArea>("dc_tab_bar");
    ASSERT_NE(row, nullptr);
    // The row's content is wider than its viewport, which is what makes it scroll; the next check
    // shows that the first chip still has its full preferred width.
    EXPECT_GT(row->widget()->width(), row->viewport()->width());
    EXPECT_GE(chip("dc_tab_0")->width(), chip("dc_tab_0")->sizeHint().width());
    shoot("device_control_connected_narrow");
}

TEST_F(ControlScreen, KeepsOneConnectionListenerAndLeavesWhenTheProcessorDrops) {
    connectShared();
    DeviceControlScreen* shown = open();
    ASSERT_NE(shown, nullptr);
    // Theme and language changes count as dependency changes.
    for (int i = 0; i < 4; ++i) {
        // Four rounds of two events give the screen eight chances to subscribe to the connection
        // again.
        QEvent palette(QEvent::PaletteChange);
        QCoreApplication::sendEvent(shown, &palette);
        QEvent language(QEvent::LanguageChange);
        QCoreApplication::sendEvent(shown, &language);
    }
    // Created after those events, so it counts only what the single changed() below causes. One
    // rebuild means one subscription; a listener added with each event would give more.
    QSignalSpy rebuilds(shown, &DeviceControlScreen::rebuilt);
    emit shared->changed();
    EXPECT_EQ(rebuilds.count(), 1);

    // The processor vanishes while the screen follows it. No page is popped by the test: the route
    // has to leave by itself.
    central->drop(lumetraId);
    settle(Millis(500));
    EXPECT_FALSE(app.navigator().routeNames().contains("/device-control"));
    EXPECT_EQ(screen(), nullptr);
}

TEST_F(ControlScreen, AFailedSearchShowsTheErrorCardWhoseSearchAgainRestarts) {
    // Set before opening, because the screen starts its search as it opens.
    central->scanStartFailure = platform::BleError(platform::BleErrorCode::operationFailed, "radio busy");
    DeviceControlScreen* shown = open();
    ASSERT_EQ(shown->state().controller()->step(), DeviceControlStep::error);
    ASSERT_NE(find("dc_error_view"), nullptr);
    EXPECT_EQ(textOf("dc_error_text"), *shown->state().controller()->errorText());
    shoot("device_control_error");
    // The card stays dark in the light theme.
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    settle(Millis(600));
    auto* dark = find("dc_error_view")->findChild<AlwaysDarkTheme*>();
    ASSERT_NE(dark, nullptr);
    // Checks both the wrapper and the theme that the text inside it really gets, since the
    // application around it is light by now.
    EXPECT_TRUE(dark->appliesDarkTheme());
    EXPECT_TRUE(themeDataOf(find("dc_error_text")).dark);
    shoot("device_control_error_light");
    // With the failure removed, "search again" can succeed and leads from the error step back to
    // scanning.
    central->scanStartFailure.reset();
    const int scans = central->scanStarts();
    click("search_stopped_retry");
    EXPECT_EQ(shown->state().controller()->step(), DeviceControlStep::scanning);
    EXPECT_GT(central->scanStarts(), scans);
    EXPECT_EQ(textOf("scan_title"), "Searching for the processor…");
}

TEST_F(ControlScreen, AnErrorWithoutTextShowsAnEmptyMessageAndAWorkingSearchAgain) {
    int retries = 0;
    // The view is shown without the screen around it, so a missing error text can be passed in
    // directly. It has to appear as an empty label, and the button has to call the given function.
    auto* view = new DeviceControlErrorView(std::nullopt, QString(), [&retries] { ++retries; });
    app.navigator().pushPage(view, QStringLiteral("error_host"));
    settle(Millis(50));
    EXPECT_EQ(textOf("dc_error_text"), "");
    click("search_stopped_retry");
    EXPECT_EQ(retries, 1);
}

TEST(DeviceControlScreenState, StartsInManualOnOverviewAndTakesItsControllerOnce) {
    VirtualScheduler clock;
    auto central = std::make_shared<FakeBleCentral>(clock);
    // Declared before the preferences, so the folder is removed only after the store that keeps
    // its file there is gone.
    QTemporaryDir folder;
    PreferenceStore preferences(folder.filePath("prefs.json"));
    // Builds a new controller on each call, so the second setController below is given a different
    // object.
    auto make = [&] {
        return DeviceControlController::create(SilenceWatchedLink::create(BleProcessorLink::create(central, clock), clock),
                                               clock, std::make_shared<PrefsPasswordStore>(preferences));
    };
    DeviceControlScreenState state;
    EXPECT_EQ(state.selectedTab, 0);
    EXPECT_FALSE(state.automatic);
    EXPECT_FALSE(state.followsConnection);
    EXPECT_EQ(state.controller(), nullptr);
    state.setController(make());
    // The state takes a controller once; a second is refused with logic_error instead of silently
    // replacing the first, which might still hold a connection.
    EXPECT_THROW(state.setController(make()), std::logic_error);
}

}  // namespace
}  // namespace quorvalen::testing

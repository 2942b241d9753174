/*
 * Exercises the state objects behind a two-deck screen: a touch lock, a deck and module layout, a
 * stored module choice, a panel host with close guards, and a limiter light. The QObject-based
 * ones are driven through their public calls while a QSignalSpy counts `changed`, so the running
 * totals show both that real changes notify and that repeated calls stay silent. Since those
 * totals accumulate within a test, adding or moving a step shifts the later expected counts.
 * Asynchronous parts are made deterministic by a virtual scheduler, by completions the test
 * resolves itself, and by running a load task to its result.
 */
#include <gtest/gtest.h>

#include "support/run_task.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/async/shared_completion.h"
#include "core/storage/preference_store.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/modules/kivo_module_choice_store.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/widgets/kivo_limiter_activity.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

TEST(KivoTouchLock, LocksOnceRemindsOnceUntilTheNextUnlock) {
    int lockActions = 0;
    KivoTouchLock lock([&] { ++lockActions; });
    QSignalSpy changes(&lock, &KivoTouchLock::changed);
    lock.remind();
    EXPECT_EQ(changes.count(), 0) << "remind while open does nothing";
    lock.lock();
    lock.lock();
    EXPECT_EQ(lockActions, 1);
    EXPECT_EQ(changes.count(), 1);
    lock.remind();
    lock.remind();
    EXPECT_TRUE(lock.reminding());
    // One notice came from locking and one from the first reminder; the second reminder adds none
    // because the flag is already set.
    EXPECT_EQ(changes.count(), 2);
    lock.unlock();
    EXPECT_FALSE(lock.locked());
    EXPECT_FALSE(lock.reminding());
    lock.unlock();
    // Unlocking clears the lock and the reminder in a single notice, taking the count from 2 to 3,
    // and the second unlock adds nothing.
    EXPECT_EQ(changes.count(), 3);
    lock.lock();
    lock.remind();
    EXPECT_TRUE(lock.reminding()) << "a new lock shows the reminder again";
    EXPECT_EQ(lockActions, 2);
}

TEST(KivoLayoutState, NotifiesOnlyRealChanges) {
    KivoLayoutState layout;
    QSignalSpy changes(&layout, &KivoLayoutState::changed);
    layout.setModules({KivoModule::gain, KivoModule::equalizer});
    layout.setModules({KivoModule::equalizer, KivoModule::gain});
    EXPECT_EQ(changes.count(), 1) << "an equal set in another order does not notify";
    layout.swapFullScreenDeck();
    layout.showBothDecks();
    EXPECT_EQ(changes.count(), 1) << "nothing hidden: nothing to swap or show";
    layout.hide(DeckId::a);
    layout.hide(DeckId::a);
    EXPECT_EQ(changes.count(), 2);
    // With one deck hidden, a swap hides the other instead: hiding a, then swapping, leaves b
    // hidden. Hide, swap and show-both contribute one notice apiece, which takes the count from 1
    // to 4.
    layout.swapFullScreenDeck();
    EXPECT_EQ(layout.hiddenDeck(), DeckId::b);
    layout.showBothDecks();
    EXPECT_EQ(layout.hiddenDeck(), std::nullopt);
    EXPECT_EQ(changes.count(), 4);
    layout.dispose();
    layout.hide(DeckId::b);
    EXPECT_EQ(changes.count(), 4) << "a disposed layout no longer notifies";
}

// Loading is tolerant: unknown names and non-string entries are skipped, and a value that isn't a
// list gives an empty set rather than an error. The stored spelling is separate from the
// enumerator, so "tempoKey" loads as `tempoAndKey`; renaming the enumerator must not alter the
// stored string, or saved choices would be lost.
TEST(KivoModuleChoiceStore, ReadsTheStoredNames) {
    struct Case {
        const char* what;
        std::optional<nlohmann::json> stored;
        QSet<KivoModule> chosen;
    };
    const Case cases[] = {
        {"known and unknown names", nlohmann::json{"equalizer", "tempoKey", "x"},
         {KivoModule::equalizer, KivoModule::tempoAndKey}},
        {"every name", nlohmann::json{"equalizer", "gain", "filter", "effects", "hotCues", "loop", "tempoKey",
                                      "headphones", "recordSet"},
         QSet<KivoModule>(std::begin(kKivoModules), std::end(kKivoModules))},
        {"the enum's own name is not a stored name", nlohmann::json{"tempoAndKey", 3, nullptr}, {}},
        {"not a list", nlohmann::json("equalizer"), {}},
        {"missing", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // A fresh directory per case keeps one case's stored value from reaching the next, which
        // the "missing" case depends on because it writes nothing.
        QTemporaryDir dir;
        PreferenceStore preferences(dir.filePath("prefs.json"));
        if (c.stored) preferences.setJson("kivo_dj.modules.v1", *c.stored);
        EXPECT_EQ(testing::runTask(KivoModuleChoiceStore::load(preferences)), c.chosen) << c.what;
    }
}

TEST(KivoPanelController, ChangesPassTheCloseGuardOneCheckAtATime) {
    // QWidget needs a live QApplication, so this test has to run under a main that creates one.
    QWidget menu, sheet;
    KivoPanelController panels;
    QSignalSpy changes(&panels, &KivoPanelController::changed);
    panels.close();
    EXPECT_EQ(changes.count(), 0) << "close with no panel open does nothing";
    panels.showSmall(&menu, KivoPanelSide::menu);
    EXPECT_EQ(panels.panel(), &menu);
    EXPECT_EQ(panels.side(), KivoPanelSide::menu);
    EXPECT_FALSE(panels.large());

    QObject screen, other;
    std::optional<SharedCompletion<bool>> answer;
    int asked = 0;
    // A check suspends until the test completes `answer`, and `emplace` gives every run a new
    // completion so an earlier result can't leak into it. The reference captures live in the
    // closure, not in the coroutine frame, so the closure must outlive a suspended check.
    const KivoPanelController::CloseCheck check = [&]() -> QCoro::Task<bool> {
        ++asked;
        answer.emplace();
        co_return co_await answer->future();
    };
    panels.guardClose(&screen, check);
    // Replacing a guarded panel also asks the check first; the sheet appears only once the answer
    // is yes.
    panels.showLarge(&sheet);
    panels.close();  // dropped: a check runs
    EXPECT_EQ(asked, 1);
    answer->complete(true);
    // The result of a completed check is applied through the event loop, so events are processed
    // before the panel is inspected.
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.panel(), &sheet);
    EXPECT_TRUE(panels.large());
    EXPECT_EQ(panels.side(), std::nullopt);
    EXPECT_FALSE(panels.guarded()) << "a new panel starts unguarded";

    panels.guardClose(&screen, check);
    panels.close();
    answer->complete(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.panel(), &sheet) << "a no keeps the panel";

    // This close starts a check owned by `screen`. Unguarding with `other` leaves that guard
    // alone, but installing a guard for `other` replaces it, so the later yes no longer closes
    // anything.
    panels.close();
    panels.unguardClose(&other);
    panels.guardClose(&other, []() -> QCoro::Task<bool> { co_return false; });
    answer->complete(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.panel(), &sheet) << "another owner's guard dropped the check in progress";

    panels.unguardClose(&screen);
    panels.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.panel(), &sheet) << "only the owner clears its guard";
    panels.unguardClose(&other);
    // With the guard gone, closing takes effect within the call, so no event processing is needed
    // before the next expectation.
    panels.close();
    EXPECT_EQ(panels.panel(), nullptr);
    panels.showSmall(&menu, KivoPanelSide::deckB);
    EXPECT_EQ(panels.side(), KivoPanelSide::deckB);
}

TEST(KivoLimiterActivity, TheLightStaysOnASecondAfterTheLastActingReading) {
    testing::VirtualScheduler scheduler;
    LimiterReadingHolder readings;
    // The activity is declared after the holder and scheduler it is given, so it is destroyed
    // before them.
    KivoLimiterActivity activity(readings, scheduler);
    QSignalSpy changes(&activity, &KivoLimiterActivity::changed);
    EXPECT_FALSE(activity.amberLit());
    readings.set({6, 0, 0});
    EXPECT_TRUE(activity.amberLit());
    EXPECT_NEAR(activity.reductionFraction(), 0.5, 0.01);
    EXPECT_EQ(changes.count(), 1);
    scheduler.advance(Millis(600));
    readings.set({6, 0, 0});
    EXPECT_EQ(changes.count(), 1) << "the same reading restarts the hold without a notice";
    // The second reading at 600 ms moves the end of the hold from 1000 to 1600 ms. This step
    // reaches 1599 ms, still lit, and the next millisecond turns the light off.
    scheduler.advance(Millis(999));
    EXPECT_TRUE(activity.amberLit());
    scheduler.advance(Millis(1));
    EXPECT_FALSE(activity.amberLit());
    EXPECT_EQ(changes.count(), 2);
    // The light going out leaves the last reading in place, so dropping from 6 to 0 still changes
    // the fraction and gives a third notice.
    readings.set({0, 0, 0});
    EXPECT_EQ(activity.reductionFraction(), 0);
    EXPECT_EQ(changes.count(), 3);

    // The expected values follow 1 - 10^(-dB/20): 3 gives about 0.292 and 20 gives 0.9. Negative
    // input is clamped to 0 rather than producing a negative fraction.
    const std::pair<double, double> fractions[] = {{-3, 0}, {0, 0}, {3, 0.292}, {20, 0.9}};
    for (const auto& [db, fraction] : fractions)
        EXPECT_NEAR(KivoLimiterActivity::reductionFractionOf({db, 0, 0}), fraction, 0.001) << db;

    activity.dispose();
    // The value differs from the previous 0, so a listener still attached would have raised the
    // count.
    readings.set({12, 0, 0});
    EXPECT_EQ(changes.count(), 3) << "a disposed activity stops listening";
}

// The reading is set before the activity exists, so no change arrives to trigger the light; the
// constructor has to take in the current value and start the same one-second hold itself.
TEST(KivoLimiterActivity, AnActingReadingAtCreationLightsAtOnce) {
    testing::VirtualScheduler scheduler;
    LimiterReadingHolder readings;
    readings.set({20, 0, 0});
    KivoLimiterActivity activity(readings, scheduler);
    EXPECT_TRUE(activity.amberLit());
    EXPECT_NEAR(activity.reductionFraction(), 0.9, 1e-9);
    scheduler.advance(Millis(1000));
    EXPECT_FALSE(activity.amberLit());
}

}  // namespace
}  // namespace quorvalen

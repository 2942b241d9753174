/*
 * Checks the kivo desk's alerts at three levels: the plain mapping from an output reading to a
 * list of alerts, the single banners and notices, and the stack that puts them in order, followed
 * by the notice for a window that is too small. The stack tests change a reading, call
 * settleAlerts() so that the deferred rebuild happens, then look at the widgets by object name and
 * position. The stack gets its readings and dismissals as raw pointers, so these have to outlive
 * the window that holds it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/storage/preference_store.h"
#include "screens/kivo_dj/alerts/kivo_alert_banner_row.h"
#include "screens/kivo_dj/alerts/kivo_alert_stack.h"
#include "screens/kivo_dj/alerts/kivo_desk_notices.h"
#include "screens/kivo_dj/alerts/kivo_too_small_notice.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/services/kivo_battery_warning.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "desk_window.h"
#include "support/fake_method_channels.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;

// The output reading as the desk hands it to the stack.
class OutputsDouble final : public KivoOutputReading {
public:
    const KivoOutputReadingValues& value() const override { return values.value(); }
    int addListener(std::function<void()> listener) override { return values.addListener(std::move(listener)); }
    void removeListener(int key) override { values.removeListener(key); }
    // Starts from a fresh value each time, so a flag that is not passed goes back to false. All
    // three fields change in one setValue, and listeners never see a half-updated reading.
    void set(OutputDrop drop, bool changed = false, bool splitOff = false) {
        KivoOutputReadingValues v;
        v.drop = drop;
        v.routeChanged = changed;
        v.splitDisabledAlert = splitOff;
        values.setValue(v);
    }
    ListenableValue<KivoOutputReadingValues> values;
};

// Names the visible banners and notices from top to bottom. Widgets without an object name are
// listed by class name, which includes the namespace, as in "quorvalen::KivoBatteryWarningBanner".
// The window must be shown first, or nothing counts as visible and the list is empty.
QStringList bannerOrder(const QWidget& window) {
    QStringList keys;
    QList<QWidget*> shown;
    for (QWidget* w : window.findChildren<QWidget*>())
        if ((w->objectName().startsWith("kivoAlertBanner-") || qobject_cast<KivoBatteryWarningBanner*>(w) ||
             qobject_cast<KivoPreviousSessionNote*>(w)) && w->isVisible())
            shown.append(w);
    std::sort(shown.begin(), shown.end(), [&](QWidget* a, QWidget* b) {
        // Entries may sit under different parents, so their own y values cannot be compared; both
        // are mapped to the window first.
        return a->mapTo(&window, QPoint()).y() < b->mapTo(&window, QPoint()).y();
    });
    for (QWidget* w : shown)
        keys.append(w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName());
    return keys;
}

// Deferred rebuilds, deletions and the layout passes they start.
void settleAlerts() {
    // A rebuild can post deletions, and a deletion can post another layout pass, so one round may
    // not reach the end. Deferred deletes are sent by hand because processEvents() does not
    // deliver them when called outside a running event loop.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(KivoAlerts, ActiveAlertsFollowTheOutputState) {
    struct Case {
        OutputDrop drop;
        bool changed, splitOff;
        QList<KivoAlertKind> active;
    };
    // The two flags add their alerts whatever the drop is, and the order counts in the comparison:
    // the drop, then the changed output, then the splitter. With cableLost and both flags set, the
    // list has all three.
    const Case cases[] = {
        {OutputDrop::none, false, false, {}},
        {OutputDrop::bluetoothLost, false, false, {KivoAlertKind::bluetoothLost}},
        {OutputDrop::interfaceLost, true, false, {KivoAlertKind::interfaceLost, KivoAlertKind::outputChanged}},
        {OutputDrop::outputStopped, false, true, {KivoAlertKind::outputStopped, KivoAlertKind::splitterOff}},
        {OutputDrop::cableLost, true, true,
         {KivoAlertKind::cableLost, KivoAlertKind::outputChanged, KivoAlertKind::splitterOff}},
    };
    for (const Case& c : cases) {
        KivoOutputReadingValues v;
        v.drop = c.drop;
        v.routeChanged = c.changed;
        v.splitDisabledAlert = c.splitOff;
        EXPECT_EQ(kivoActiveAlerts(v), c.active) << int(c.drop);
    }
    EXPECT_TRUE(KivoAlertKinds::isDrop(KivoAlertKind::outputLost));
    EXPECT_FALSE(KivoAlertKinds::isDrop(KivoAlertKind::interrupted));
    EXPECT_EQ(KivoAlertBanners::bannerKey(KivoAlertKind::cableLost), "kivoAlertBanner-cableLost");
}

TEST(KivoAlerts, AClosedAlertShowsAgainWhenItReturns) {
    KivoAlertDismissals dismissals;
    KivoOutputReadingValues changed;
    changed.routeChanged = true;
    EXPECT_EQ(dismissals.visible(changed), QList<KivoAlertKind>{KivoAlertKind::outputChanged});
    int notices = 0;
    // Connected after the first visible() call, so the count covers the two dismiss() calls below.
    QObject::connect(&dismissals, &KivoAlertDismissals::changed, [&] { ++notices; });
    dismissals.dismiss(KivoAlertKind::outputChanged);
    dismissals.dismiss(KivoAlertKind::outputChanged);
    EXPECT_EQ(notices, 1) << "only a new dismissal notifies";
    EXPECT_TRUE(dismissals.visible(changed).isEmpty());
    // This call does more than read. A reading without the alert ends its dismissal, so the next
    // reading that has it lists it again; leave this line out and the alert would still count as
    // closed below.
    EXPECT_TRUE(dismissals.visible(KivoOutputReadingValues{}).isEmpty());
    EXPECT_EQ(dismissals.visible(changed), QList<KivoAlertKind>{KivoAlertKind::outputChanged})
        << "the next change shows it again";
}

TEST(KivoAlertBannerRow, TheActionMovesUnderTheTextBelow520) {
    auto window = deskWindow(560, 220, AppLocale::english());
    int chosen = 0, closed = 0;
    auto* drop = new KivoAlertBannerRow(KivoAlertKind::cableLost, [&] { ++chosen; }, {}, [&] { ++closed; }, window.get());
    // Without an action callback the row has no action widget, but the close callback, though it
    // does nothing, still brings the dismiss button.
    auto* bare = new KivoAlertBannerRow(KivoAlertKind::bluetoothLost, {}, {}, [] {}, window.get());
    // Here the second callback alone provides the action. A close callback is passed as well, yet
    // no dismiss button appears, so the kind decides that and not the callback.
    auto* interrupted = new KivoAlertBannerRow(KivoAlertKind::interrupted, {}, [] {}, [] {}, window.get());
    drop->setGeometry(0, 0, 520, 64);
    // At 400 this row is well below the limit of 520, which shows that a row with no action never
    // reports a stacked one.
    bare->setGeometry(0, 70, 400, 64);
    interrupted->setGeometry(0, 140, 560, 64);
    // Shown before the resizing below, since Qt holds back the resize event of a hidden widget
    // until it is shown.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(drop->actionStacked());
    // One pixel either side of the limit: 519 stacks the action, 520 puts it back beside the text.
    drop->resize(519, 100);
    EXPECT_TRUE(drop->actionStacked());
    drop->resize(520, 64);
    EXPECT_FALSE(drop->actionStacked());
    EXPECT_EQ(bare->action(), nullptr) << "no callback, no action";
    EXPECT_FALSE(bare->actionStacked());
    EXPECT_NE(window->findChild<QWidget*>("kivoAlertDismiss-bluetoothLost"), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>("kivoAlertDismiss-interrupted"), nullptr) << "it cannot be closed";
    EXPECT_NE(window->findChild<QWidget*>("kivoAlertAction-interrupted"), nullptr);
    QTest::mouseClick(window->findChild<KivoPressable*>("kivoAlertAction-cableLost"), Qt::LeftButton);
    QTest::mouseClick(window->findChild<KivoPressable*>("kivoAlertDismiss-cableLost"), Qt::LeftButton);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(closed, 1);
    settleAlerts();
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_alert_banners"));
}

// Members are destroyed in reverse order, so the order here matters: the window goes first, while
// the readings, dismissals and battery warning that its stack points to still exist. In the same
// way the store needs the directory before it, and the battery warning needs the store and
// channels.
struct StackRig {
    OutputsDouble outputs;
    KivoPreviousSessionReading session;
    KivoAlertDismissals dismissals;
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.json")};
    std::shared_ptr<testing::FakeMethodChannels> channels = std::make_shared<testing::FakeMethodChannels>();
    KivoBatteryWarning battery{store, channels, true};
    std::unique_ptr<QWidget> window;
    // Not owned by the rig. A test that opens the full list must take it over and free it before
    // the rig goes.
    QWidget* shownList = nullptr;

    KivoAlertStack* build(int width, bool compact) {
        window = deskWindow(width, 420, AppLocale::english());
        auto* column = new QVBoxLayout(window.get());
        KivoAlertStack::Inputs inputs;
        inputs.outputs = &outputs;
        inputs.previousSession = &session;
        inputs.batteryWarning = &battery;
        inputs.dismissals = &dismissals;
        inputs.compact = compact;
        inputs.onChooseOutput = [] {};
        inputs.onShowAll = [this](QWidget* list) { shownList = list; };
        auto* stack = new KivoAlertStack(inputs, window.get());
        column->addWidget(stack);
        // Takes up the spare height, so the stack keeps the height of its entries and does not
        // fill the window.
        column->addStretch();
        window->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return stack;
    }
};

TEST(KivoAlertStack, BannersAndNoticesInPriorityOrder) {
    StackRig rig;
    rig.store.load();
    KivoAlertStack* stack = rig.build(720, false);
    rig.outputs.set(OutputDrop::cableLost, false, true);
    rig.session.show(KivoTime(std::chrono::hours(490000)), 3);
    settleAlerts();
    EXPECT_EQ(stack->entryCount(), 4);
    // The notices come between the alerts: the drop is first, then battery and previous session,
    // and the splitter alert is last, although kivoActiveAlerts() lists it directly after the
    // drop.
    EXPECT_EQ(bannerOrder(*rig.window),
              (QStringList{"kivoAlertBanner-cableLost", "quorvalen::KivoBatteryWarningBanner",
                           "quorvalen::KivoPreviousSessionNote", "kivoAlertBanner-splitterOff"}));
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_alert_stack_wide"));

    QTest::mouseClick(rig.window->findChild<KivoPressable*>("kivoAlertDismiss-splitterOff"), Qt::LeftButton);
    settleAlerts();
    EXPECT_EQ(stack->entryCount(), 3);
    // The three entries left are each ended at their own source, which shows that the stack
    // follows all of them: the output reading, the session reading and the battery warning.
    rig.outputs.set(OutputDrop::none);
    rig.session.dismiss();
    rig.battery.visible().setValue(false);
    settleAlerts();
    EXPECT_EQ(stack->entryCount(), 0);
    EXPECT_TRUE(stack->isHidden()) << "no entry takes no space";
}

TEST(KivoAlertStack, ThePhoneShowsTheFirstEntryAndAChipWhoseListHasAll) {
    StackRig rig;
    rig.store.load();
    // The warning starts out visible, so it is switched off to leave exactly three entries: the
    // lost Bluetooth output, the previous session and the changed output.
    rig.battery.visible().setValue(false);
    KivoAlertStack* stack = rig.build(390, true);
    rig.outputs.set(OutputDrop::bluetoothLost, true);
    rig.session.show(KivoTime(std::chrono::hours(490000)), std::nullopt);
    settleAlerts();
    ASSERT_EQ(stack->entryCount(), 3);
    auto* chip = rig.window->findChild<KivoPressable*>("kivoAlertMore");
    ASSERT_NE(chip, nullptr);
    // The chip counts what is hidden: three entries less the one on screen.
    EXPECT_EQ(chip->accessibleName(), "+2 alerts");
    EXPECT_EQ(bannerOrder(*rig.window), QStringList{"kivoAlertBanner-bluetoothLost"});
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_alert_stack_phone"));
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_NE(rig.shownList, nullptr);
    // Takes ownership of the list. Being declared after the rig, it is destroyed before the
    // readings and dismissals that the list uses.
    std::unique_ptr<QWidget> list(rig.shownList);
    list->resize(390, 520);
    list->show();
    settleAlerts();
    EXPECT_EQ(bannerOrder(*list), (QStringList{"kivoAlertBanner-bluetoothLost", "quorvalen::KivoPreviousSessionNote",
                                               "kivoAlertBanner-outputChanged"}));
    ASSERT_TRUE(testing::saveScreenshot(*list, "kivo_alert_list"));
    EXPECT_EQ(KivoAlertStack::moreText(1, rig.window.get()), "+1 alert");
}

// A list of all alerts that the panels refuse (a question is pending) is freed at once: it neither
// follows the readings nor reads the desk's dismissals once the desk has gone.
TEST(KivoAlertStack, AListThePanelsRefuseIsFreedAndReadsNothingAfterTheDesk) {
    OutputsDouble outputs;
    KivoPreviousSessionReading session;
    auto dismissals = std::make_unique<KivoAlertDismissals>();
    KivoPanelController panels;
    QWidget question;
    QObject owner;
    panels.showSmall(&question, KivoPanelSide::menu);
    // The guard answers false every time, so the question cannot be closed and the panels have to
    // refuse whatever is shown next.
    panels.guardClose(&owner, []() -> QCoro::Task<bool> { co_return false; });
    // Turns null by itself when the list is destroyed, which is how the test tells a freed list
    // from one that was never built.
    QPointer<QWidget> list;
    auto window = deskWindow(390, 420, AppLocale::english());
    KivoAlertStack::Inputs inputs;
    inputs.outputs = &outputs;
    inputs.previousSession = &session;
    inputs.dismissals = dismissals.get();
    inputs.compact = true;
    inputs.onChooseOutput = [] {};
    inputs.onShowAll = [&](QWidget* all) {
        list = all;
        panels.showLarge(all);
    };
    auto* column = new QVBoxLayout(window.get());
    auto* stack = new KivoAlertStack(inputs, window.get());
    column->addWidget(stack);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    outputs.set(OutputDrop::bluetoothLost, true);
    session.show(KivoTime(std::chrono::hours(490000)), std::nullopt);
    settleAlerts();
    auto* chip = window->findChild<KivoPressable*>("kivoAlertMore");
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    // Checked before any events run. The refused list is deleted later and not inside the click,
    // so it still exists here and is gone after settleAlerts().
    ASSERT_FALSE(list.isNull()) << "the chip built the list";
    settleAlerts();
    EXPECT_TRUE(list.isNull()) << "the refused list is freed";
    EXPECT_EQ(panels.panel(), &question);

    // The desk goes with its stack and dismissals; the readings live on and change.
    window.reset();
    dismissals.reset();
    // These changes would reach a list that was still listening, and it would then read dismissals
    // that no longer exist. There is no expectation to fail here; the test passes by getting
    // through without a crash.
    outputs.set(OutputDrop::none);
    session.dismiss();
    settleAlerts();
    panels.unguardClose(&owner);
}

TEST(KivoAlertStack, EachBannerGetsTheHeightItsTextAndActionNeed) {
    struct Case {
        int width;
        bool compact;
        bool stacked;
    };
    // The stacking follows the banner's width and not the compact flag: at 390 both forms stack
    // the action, at 760 it stays beside the text.
    for (const Case& c : {Case{390, true, true}, Case{390, false, true}, Case{760, false, false}}) {
        StackRig rig;
        rig.store.load();
        rig.battery.visible().setValue(false);
        KivoAlertStack* stack = rig.build(c.width, c.compact);
        rig.outputs.set(OutputDrop::bluetoothLost, true);
        settleAlerts();
        auto* banner = rig.window->findChild<KivoAlertBannerRow*>("kivoAlertBanner-bluetoothLost");
        ASSERT_NE(banner, nullptr) << c.width;
        ASSERT_NE(banner->action(), nullptr);
        EXPECT_EQ(banner->actionStacked(), c.stacked) << c.width;
        // The height for a width grows when the action moves under the text, so a stack that kept
        // an older height would cut the action off. The two checks after this look for that, first
        // inside the banner and then inside the stack.
        EXPECT_EQ(banner->height(), banner->heightForWidth(banner->width())) << c.width << (c.compact ? " phone" : "");
        const QRect action(banner->action()->mapTo(banner, QPoint(0, 0)), banner->action()->size());
        EXPECT_TRUE(banner->rect().contains(action)) << c.width << (c.compact ? " phone" : "") << ": action at "
                                                     << action.bottom() << " in " << banner->height();
        const QRect inStack(banner->mapTo(stack, QPoint(0, 0)), banner->size());
        EXPECT_TRUE(stack->rect().contains(inStack)) << c.width;
    }
}

TEST(KivoDeskNotices, PreviousSessionTextsAndAFailedBatteryActionKeepsTheBanner) {
    auto window = deskWindow(420, 300, AppLocale::english());
    // Without a reason number the whole bracket is left out, not just the number.
    const std::pair<std::optional<int>, QString> lines[] = {
        {3, "The app was closed (reason 3) and the kivo opened empty."},
        {std::nullopt, "The app was closed and the kivo opened empty."}};
    for (const auto& [reason, text] : lines)
        EXPECT_EQ(KivoPreviousSessionNote::firstLine({KivoTime{}, reason}, window.get()), text);
    // Built in local time and turned into milliseconds since the epoch, so the expected texts hold
    // in any time zone as long as the note formats in local time too. The same 21:07 reads 9:07 in
    // English and 21:07 in Spanish; startsWith leaves what follows the minutes unchecked.
    const QDateTime at(QDate(2026, 3, 5), QTime(21, 7));
    const KivoTime when{std::chrono::milliseconds(at.toMSecsSinceEpoch())};
    EXPECT_TRUE(KivoPreviousSessionNote::secondLine(when, window.get()).startsWith("Thursday, March 5, 2026 9:07"));
    auto spanish = deskWindow(420, 300, AppLocale::spanish());
    EXPECT_TRUE(KivoPreviousSessionNote::secondLine(when, spanish.get()).startsWith("jueves, 5 de marzo de 2026 21:07"));

    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.json"));
    store.load();
    auto channels = std::make_shared<testing::FakeMethodChannels>();
    KivoBatteryWarning warning(store, channels, true);
    // The banner's window goes before the warning it listens to.
    auto shown = deskWindow(420, 200, AppLocale::english());
    auto* column = new QVBoxLayout(shown.get());
    auto* banner = new KivoBatteryWarningBanner(warning, shown.get());
    column->addWidget(banner);
    column->addStretch();
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
    ASSERT_TRUE(testing::saveScreenshot(*shown, "kivo_battery_notice"));
    // The choice cannot be saved now, so the tap must leave the warning visible. Hiding it anyway
    // would lose the choice without a sign, while keeping the banner allows the second tap below
    // to succeed.
    store.setWritesFailForTesting(true);
    QTest::mouseClick(shown->findChild<KivoPressable*>("kivoBatteryDontShowAgain"), Qt::LeftButton);
    settleAlerts();
    EXPECT_TRUE(warning.visible().value());
    EXPECT_TRUE(banner->isVisible()) << "a failed action leaves the banner";
    store.setWritesFailForTesting(false);
    QTest::mouseClick(shown->findChild<KivoPressable*>("kivoBatteryDontShowAgain"), Qt::LeftButton);
    settleAlerts();
    EXPECT_FALSE(banner->isVisible());
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

TEST(KivoTooSmallNotice, ReadoutsTimesAndThePanicTap) {
    using namespace std::chrono;
    // Minutes are not turned into hours, so 61 minutes read 61:00, while seconds always take two
    // digits: 65 seconds are 1:05 and 3 seconds are 0:03.
    const std::pair<microseconds, QString> times[] = {
        {seconds(65), "1:05"}, {seconds(3), "0:03"}, {minutes(61), "61:00"}};
    for (const auto& [remaining, text] : times) EXPECT_EQ(KivoTooSmallNotice::remainingText(remaining), text);

    auto window = testing::deskWindow(520, 460, AppLocale::english());
    KivoDeckView playing;
    playing.state = DeckState::playing;
    playing.remaining = seconds(65);
    KivoDeckView stopped;
    stopped.state = DeckState::stopped;
    int panics = 0;
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    // The first view goes to deck A and the second to deck B. B is stopped, so its accessible name
    // ends after the state and gives no time.
    auto* notice = new KivoTooSmallNotice(playing, stopped, KivoPanicForm::silent, [&] { ++panics; }, window.get());
    column->addWidget(notice);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(window->findChild<KivoPressable*>("kivoDjPanic"), Qt::LeftButton);
    EXPECT_EQ(panics, 1) << "silent without a resume sends a panic tap";
    EXPECT_EQ(window->findChild<QWidget*>(KivoTooSmallNotice::deckKey(DeckId::a))->accessibleName(),
              "A, Playing, Deck A time remaining: 1:05");
    EXPECT_EQ(window->findChild<QWidget*>(KivoTooSmallNotice::deckKey(DeckId::b))->accessibleName(), "B, Stopped");
    EXPECT_NE(window->findChild<QWidget*>("kivoSmallWindowPlaying"), nullptr);
    EXPECT_NE(window->findChild<QWidget*>("kivoSmallWindowArt"), nullptr);
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_too_small_notice"));
}

TEST(KivoTooSmallNotice, ContentShrinksToItsRoomAndNeverGrows) {
    KivoDeckView playing;
    playing.state = DeckState::playing;
    playing.remaining = std::chrono::seconds(65);
    struct Case {
        QSize window;
        bool shrunk;
        const char* screenshot;
    };
    // Either side can force the shrinking: 250 is too short at full width, and 290 is too narrow
    // at full height.
    for (const Case& c : {Case{{520, 620}, false, nullptr}, Case{{520, 250}, true, "kivo_too_small_notice_short"},
                          Case{{290, 620}, true, nullptr}}) {
        auto window = testing::deskWindow(c.window.width(), c.window.height(), AppLocale::english());
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto* notice = new KivoTooSmallNotice(playing, {}, KivoPanicForm::usual, [] {}, window.get());
        column->addWidget(notice);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        const QRect room = notice->contentRoom()->rect();
        // geometry() is in the parent's coordinates and rect() in the widget's own, so comparing
        // them relies on the content being a direct child of the room.
        const QRect content = notice->content()->geometry();
        EXPECT_TRUE(room.contains(content)) << c.window.height() << ": " << content.height() << " in " << room.height();
        // The centre of an odd length falls between two pixels and is rounded, hence the tolerance
        // of one.
        EXPECT_LE(std::abs(content.center().y() - room.center().y()), 1);
        EXPECT_EQ(window->findChild<QWidget*>("kivoDjPanic")->size(), QSize(200, 56)) << "the strip keeps its size";
        auto* art = window->findChild<WindowArt*>("kivoSmallWindowArt");
        ASSERT_NE(art, nullptr);
        if (c.shrunk) {
            EXPECT_LT(notice->contentScale(), 1);
            // Both sides use the one scale, so the art keeps its proportions. At a scale of 0.5 it
            // would be 80 by 56, and a readout 24 high.
            EXPECT_EQ(art->size(), QSize(qRound(160 * notice->contentScale()), qRound(112 * notice->contentScale())));
            EXPECT_EQ(window->findChild<QWidget*>(KivoTooSmallNotice::deckKey(DeckId::b))->height(),
                      qRound(48 * notice->contentScale()))
                << "the readouts shrink with the rest";
        } else {
            EXPECT_EQ(notice->contentScale(), 1);
            EXPECT_EQ(art->size(), QSize(160, 112)) << "never scaled up";
        }
        EXPECT_EQ(window->findChild<QWidget*>(KivoTooSmallNotice::deckKey(DeckId::a))->accessibleName(),
                  "A, Playing, Deck A time remaining: 1:05");
        // Only the short case has a screenshot, and only there can more height help: 520 by 620 is
        // the first case, which fits at full size. The narrow window already has that height and
        // is still shrunk.
        if (c.screenshot) {
            ASSERT_TRUE(testing::saveScreenshot(*window, c.screenshot));
            window->resize(c.window.width(), 620);
            QCoreApplication::processEvents();
            EXPECT_EQ(notice->contentScale(), 1) << "a taller window brings the full size back";
            EXPECT_EQ(window->findChild<WindowArt*>("kivoSmallWindowArt")->size(), QSize(160, 112));
        }
    }
}

}  // namespace
}  // namespace quorvalen

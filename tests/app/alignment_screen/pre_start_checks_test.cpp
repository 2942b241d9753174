/*
 * Drives the questions put to the user before an alignment starts: phone volume, interface gains
 * and which microphone to use, plus the geometry of the device drawing. A test calls open() first,
 * because that creates the window, the context widget and the volume service. It then starts a
 * check, keeps the pending answer in an AsyncSlot, acts on widgets found by object name and lets
 * virtual time pass until the slot is done. True lets the start go on and false stops it. The
 * simulated phone answers from the fixture's level.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/storage/preference_store.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "rta_app.h"
#include "screens/ai_alignment/services/mic_choice.h"
#include "screens/ai_alignment/services/phone_volume.h"
#include "screens/ai_alignment/widgets/prestart/device_mic_painter.h"
#include "screens/ai_alignment/widgets/prestart/mic_choice_dialog.h"
#include "screens/ai_alignment/widgets/prestart/mic_tile.h"
#include "screens/ai_alignment/widgets/prestart/phone_volume_dialog.h"
#include "screens/ai_alignment/widgets/prestart/pre_start_checks.h"
#include "screens/ai_alignment/widgets/prestart/volume_bar.h"
#include "screens/device_control/services/async_slot.h"
#include "services/audio_device_provider.h"
#include "support/app_harness.h"
#include "support/fake_audio_loop.h"
#include "support/fake_method_channels.h"
#include "support/screenshots.h"
#include "widgets/dialog_layer.h"

namespace quorvalen {
namespace {

using testing::FakeMethodChannels;

QVariantMap stepped(int step, int maxStep) { return {{"step", step}, {"maxStep", maxStep}}; }

// The application shown at a width, with a phone-volume channel the test answers.
class PreStartTest : public ::testing::Test {
protected:
    void open(QSize size = {400, 800}) {
        app = std::make_unique<testing::AppHarness>();
        ASSERT_TRUE(app->start());
        app->window().resize(size);
        app->window().show();
        settle();
        context = app->navigator().currentRoute()->content();
        volume = std::make_shared<PhoneVolume>(channels, app->scheduler());
    }
    // Delivers what is posted, runs the timers that are due without moving the clock, then handles
    // what those posted. Deferred deletes are asked for by type at the end, since processEvents()
    // alone may leave deleteLater() requests made outside an event loop pending.
    void settle() {
        QCoreApplication::sendPostedEvents();
        app->scheduler().runDue();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void run(Millis total) {
        for (Millis passed{0}; passed < total; passed += Millis(50)) {
            app->scheduler().advance(Millis(50));
            settle();
        }
    }
    // The phone answers reads with the level shown, raises with the step asked.
    void phoneAt(QVariantMap reading) {
        level = std::move(reading);
        // The handler reads level when it is called, not when it is installed, so a raise is seen
        // by the next read.
        channels->setHandler(PhoneVolume::kChannelName, [this](const QString& method, const QVariant& arguments)
                                                            -> std::optional<platform::MethodReply> {
            if (method == "raiseTo") {
                raisedTo.push_back(arguments.toMap().value("step").toInt());
                // Raising keeps maxStep and drops the other entries: 6 of 15 raised to 14 becomes
                // 14 of 15, about 0.93, which is enough to end the dialog.
                level = stepped(raisedTo.back(), level.value("maxStep").toInt());
            }
            return FakeMethodChannels::success(level);
        });
    }
    template <typename T = QWidget>
    T* find(const char* key) const {
        // Hidden widgets are passed over, so null means nothing of that name is on show; tests
        // rely on this to prove that a dialog has closed.
        for (T* widget : app->window().findChildren<T*>(key))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    void click(const char* key) {
        QWidget* widget = find(key);
        ASSERT_NE(widget, nullptr) << key;
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    void tapOutside() {
        QTest::mouseClick(app->window().findChild<DialogLayer*>("app_dialog_layer"), Qt::LeftButton, {}, QPoint(3, 3));
        settle();
    }
    AsyncSlot<bool> phoneCheck(bool wanted = true) {
        // The inner lambda copies wanted, so the check may call it after this function has
        // returned. The settle() that follows lets a check with nothing to ask finish before the
        // slot is handed back.
        auto slot = slotOf(checkPhoneVolumeBeforeStart(context, volume, app->scheduler(), [wanted] { return wanted; }));
        settle();
        return slot;
    }

    // Members are destroyed from last to first, so the volume service goes before the application
    // whose scheduler it was given.
    std::unique_ptr<testing::AppHarness> app;
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    std::shared_ptr<PhoneVolume> volume;
    QVariantMap level;
    std::vector<int> raisedTo;
    QWidget* context = nullptr;
};

TEST_F(PreStartTest, PhoneVolumeOfEightyPercentStartsWithoutADialog) {
    open();
    // The border is 0.8 itself: 0.8 passes and 0.79 asks. The 0.3 reading is far below it and
    // passes because the volume is fixed.
    const std::pair<QVariantMap, bool> cases[] = {
        {QVariantMap{{"level", 0.8}}, false},
        {QVariantMap{{"level", 0.79}}, true},
        {QVariantMap{{"level", 0.3}, {"isFixed", true}}, false},
    };
    for (const auto& [reading, asks] : cases) {
        phoneAt(reading);
        auto check = phoneCheck();
        EXPECT_EQ(find("ai_phone_volume_check") != nullptr, asks);
        if (asks) {
            EXPECT_FALSE(check.isDone());
            EXPECT_EQ(find("ai_phone_volume_raise"), nullptr);  // a plain level has no steps to raise to
            EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_phone_volume_level"));
            click("ai_phone_volume_skip");
            run(Millis(100));
        }
        ASSERT_TRUE(check.isDone());
        EXPECT_TRUE(check.result());
    }
}

TEST_F(PreStartTest, DesktopWithoutAPhoneVolumeHandlerGoesOn) {
    open();
    // phoneAt() was not called, so no handler answers the read. The check has to end with true by
    // itself instead of keeping the start waiting.
    auto check = phoneCheck();
    run(Millis(400));
    ASSERT_TRUE(check.isDone());
    EXPECT_TRUE(check.result());
    EXPECT_EQ(find("ai_phone_volume_check"), nullptr);
}

TEST_F(PreStartTest, PhoneVolumeDialogFollowsTheLevelAndRaisesToNinetyPercent) {
    open();
    // Ninety percent is rounded up to a whole step: 15 gives 13.5 and so 14, 7 gives 6.3 and so 7.
    // Rounding to the nearest would pick 6 of 7, about 0.86, which is too low to close the dialog.
    EXPECT_EQ(PhoneVolumeDialog::raiseStep(10), 9);
    EXPECT_EQ(PhoneVolumeDialog::raiseStep(15), 14);
    EXPECT_EQ(PhoneVolumeDialog::raiseStep(7), 7);

    phoneAt(stepped(6, 15));
    auto check = phoneCheck();
    ASSERT_NE(find("ai_phone_volume_raise"), nullptr);
    auto* bar = find<VolumeBar>("ai_phone_volume_level");
    EXPECT_EQ(bar->valueText(), "40%");
    run(Millis(300));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_phone_volume_steps"));
    // 0.89 only moves the bar.
    phoneAt(QVariantMap{{"level", 0.89}, {"step", 0}});
    // The two borders differ: the dialog opens below 0.8 but closes by itself from 0.9, so 0.89
    // leaves it waiting although a new check would pass at that level.
    run(Millis(300));
    EXPECT_FALSE(check.isDone());
    EXPECT_EQ(bar->valueText(), "89%");

    phoneAt(stepped(6, 15));
    run(Millis(300));
    click("ai_phone_volume_raise");
    run(Millis(300));
    // The braces make a list holding the single value 14, so a second raise request would fail
    // here.
    EXPECT_EQ(raisedTo, std::vector<int>{14});
    ASSERT_TRUE(check.isDone());
    EXPECT_TRUE(check.result());
}

TEST_F(PreStartTest, PhoneVolumeDialogEnds) {
    open();
    struct Case {
        const char* name;
        std::function<void()> act;
        bool result;
    };
    // Closing the dialog without an answer stops the start, so both ways of doing it give false,
    // while the skip button gives true.
    const Case cases[] = {
        {"reaching 0.9", [&] { phoneAt(QVariantMap{{"level", 0.9}}); run(Millis(300)); }, true},
        {"tap outside", [&] { tapOutside(); }, false},
        {"back", [&] { app->root().handleSystemBack(); settle(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the first one leaves the level at 0.9, where the next
        // check would not ask.
        phoneAt(QVariantMap{{"level", 0.5}});
        auto check = phoneCheck();
        ASSERT_NE(find("ai_phone_volume_check"), nullptr);
        c.act();
        run(Millis(100));
        ASSERT_TRUE(check.isDone());
        EXPECT_EQ(check.result(), c.result);
        EXPECT_EQ(find("ai_phone_volume_check"), nullptr);
    }
    // A start no longer wanted asks nothing.
    phoneAt(QVariantMap{{"level", 0.5}});
    // At 0.5 the dialog would be due, but the start is no longer wanted, so the result is false
    // and not a silent go-ahead.
    auto unwanted = phoneCheck(false);
    ASSERT_TRUE(unwanted.isDone());
    EXPECT_FALSE(unwanted.result());
    EXPECT_EQ(find("ai_phone_volume_check"), nullptr);
}

TEST_F(PreStartTest, InterfaceGainsContinueOrDismiss) {
    open();
    auto confirmed = slotOf(askInterfaceGainsBeforeStart(context));
    settle();
    ASSERT_NE(find("ai_interface_gains_check"), nullptr);
    EXPECT_EQ(find<QLabel>("ai_interface_gains_inputs")->text(), "Both inputs at 60%");
    EXPECT_EQ(find<QLabel>("ai_interface_gains_output")->text(), "Output at 60%");
    EXPECT_EQ(find<QLabel>("ai_interface_gains_direct_monitor")->text(), "Direct Monitor off, if it has one");
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_interface_gains_check"));
    click("ai_interface_gains_continue");
    run(Millis(100));
    ASSERT_TRUE(confirmed.isDone());
    EXPECT_TRUE(confirmed.result());

    auto dismissed = slotOf(askInterfaceGainsBeforeStart(context));
    settle();
    tapOutside();
    run(Millis(100));
    ASSERT_TRUE(dismissed.isDone());
    EXPECT_FALSE(dismissed.result());
}

MicOption option(const char* id, MicPlacement placement, const char* name, int number = 1) {
    return {id, std::nullopt, placement, name, number};
}

// Positions matter: the wrap test recommends entry 0, marks entry 1 and picks entry 3, and its row
// counts depend on there being five.
const QList<MicOption> kFive{option("e1", MicPlacement::external, "USB Mic"), option("b", MicPlacement::back, "Back"),
                             option("m", MicPlacement::bottom, "Bottom"), option("f", MicPlacement::front, "Front"),
                             option("u", MicPlacement::unplaced, "Headset")};

TEST_F(PreStartTest, MicTilesWrapByTheScreenWidth) {
    // The widths fit tiles of 156 with gaps of 12: three make 492 and two make 324. Three columns
    // need a screen of 556, and one pixel less drops to two. A screen of 120 still gets one full
    // tile.
    EXPECT_EQ(MicChoiceDialog::contentWidth(556, 5), 492);
    EXPECT_EQ(MicChoiceDialog::contentWidth(555, 5), 324);
    EXPECT_EQ(MicChoiceDialog::contentWidth(556, 1), 156);
    EXPECT_EQ(MicChoiceDialog::contentWidth(120, 5), 156);

    const std::tuple<int, int, int> cases[] = {{556, 492, 2}, {555, 324, 3}};
    for (const auto& [screen, width, rows] : cases) {
        SCOPED_TRACE(screen);
        open({screen, 900});
        auto chosen = slotOf(askWhichMic(context, MicQuestion{kFive, kFive[1], kFive[0]}, app->scheduler()));
        settle();
        auto* dialog = find<MicChoiceDialog>("ai_mic_choice");
        ASSERT_NE(dialog, nullptr);
        QWidget* tiles = find("ai_mic_tiles");
        ASSERT_NE(tiles, nullptr);
        EXPECT_EQ(tiles->width(), width);
        // Tiles of one row share a top, so distinct tops count the rows: five tiles take 2 rows in
        // three columns and 3 rows in two.
        std::set<int> tops;
        for (MicTile* tile : dialog->tiles()) tops.insert(tile->y());
        EXPECT_EQ(int(tops.size()), rows);
        ASSERT_NE(find("ai_mic_option_back"), nullptr);
        EXPECT_NE(find("ai_mic_option_back")->findChild<QWidget*>("ai_mic_marked"), nullptr);
        ASSERT_NE(find("ai_mic_option_external:1:USB Mic"), nullptr);
        EXPECT_NE(find("ai_mic_option_external:1:USB Mic")->findChild<QWidget*>("ai_mic_recommended"), nullptr);
        if (screen == 556) EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_mic_choice"));
        QTest::mouseClick(find("ai_mic_option_front"), Qt::LeftButton);
        settle();
        EXPECT_EQ(dialog->marked(), kFive[3]);
        click("ai_mic_continue");
        run(Millis(100));
        ASSERT_TRUE(chosen.isDone());
        EXPECT_EQ(chosen.result(), kFive[3]);
        // Without this, open() would build the next harness before the assignment destroyed the
        // old one, and two would exist at once.
        app.reset();
    }
}

TEST_F(PreStartTest, MicChoiceAppliesTheAnswerOrStops) {
    open();
    QTemporaryDir dir;
    // Declared before the provider and the catalog, which are given pointers to it, so it outlives
    // them. The temporary folder outlives it in turn.
    PreferenceStore prefs(dir.filePath("prefs.json"));
    testing::FakeAudioLoop loop(app->scheduler());
    // Two inputs share a name and are told apart by number. Device 12 is expected as number 2
    // although it is listed first, so numbers do not follow the list; ascending numeric ids, 3
    // then 12, would give this.
    loop.state->inputs = {{"12", "USB Audio"}, {"3", "USB Audio"}, {"0", "Built-in Microphone"}};
    AudioDeviceProvider provider(std::make_unique<AudioDeviceService>(loop.recorders(), &prefs));
    provider.initialize();
    // A known selection to compare with: dismissing the question must leave it at 0, and answering
    // must move it.
    provider.selectInputDevice("0");
    DeviceMicCatalog catalog(&provider, MeasurementMicService(nullptr), MicChoiceStore(&prefs));
    auto wanted = [] { return true; };

    // The sweep kind finds no platform microphones here: no question.
    auto sweep = slotOf(chooseMicBeforeStart(context, catalog, AlignmentEngineKind::sweep, app->scheduler(), wanted));
    run(Millis(100));
    ASSERT_TRUE(sweep.isDone());
    EXPECT_TRUE(sweep.result());
    EXPECT_EQ(find("ai_mic_choice"), nullptr);

    auto dismissed = slotOf(chooseMicBeforeStart(context, catalog, AlignmentEngineKind::interface, app->scheduler(), wanted));
    run(Millis(100));
    ASSERT_NE(find("ai_mic_choice"), nullptr);
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_mic_choice_interfaces"));
    tapOutside();
    run(Millis(100));
    ASSERT_TRUE(dismissed.isDone());
    EXPECT_FALSE(dismissed.result());
    EXPECT_EQ(provider.selectedInputDeviceId(), QStringLiteral("0"));

    auto chosen = slotOf(chooseMicBeforeStart(context, catalog, AlignmentEngineKind::interface, app->scheduler(), wanted));
    run(Millis(100));
    QTest::mouseClick(find("ai_mic_option_external:2:USB Audio"), Qt::LeftButton);
    click("ai_mic_continue");
    run(Millis(100));
    ASSERT_TRUE(chosen.isDone());
    EXPECT_TRUE(chosen.result());
    EXPECT_EQ(provider.selectedInputDeviceId(), QStringLiteral("12"));
}

TEST(DeviceMicPainterTest, MicrophonePositions) {
    const QRectF area(0, 0, 100, 60);  // s = 60, centred
    // Width is 0.9 and height 0.56 of s, so the device spans x 23 to 77 and y 13.2 to 46.8. That
    // puts the back microphone at 68.3, 22.5 and the camera at x 32.3.
    const QRectF device = DeviceMicPainter::deviceRect(area);
    EXPECT_NEAR(device.width(), 54, 1e-9);
    EXPECT_NEAR(device.height(), 33.6, 1e-9);
    const std::pair<MicPlacement, QPointF> cases[] = {
        {MicPlacement::back, QPointF(device.right() - 8.7, device.top() + 9.3)},
        {MicPlacement::front, QPointF(50, device.top())},
        {MicPlacement::bottom, QPointF(50, device.bottom())},
    };
    for (const auto& [placement, centre] : cases) {
        const QPointF at = DeviceMicPainter::micCentre(area, placement);
        EXPECT_NEAR(at.x(), centre.x(), 1e-9);
        EXPECT_NEAR(at.y(), centre.y(), 1e-9);
    }
    EXPECT_NEAR(DeviceMicPainter::cameraCentre(area).x(), device.left() + 9.3, 1e-9);
}

}  // namespace
}  // namespace quorvalen

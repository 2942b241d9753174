/*
 * Drives the working-volume page from opening to leaving, with the processor, the Bluetooth
 * central and the audio loop simulated and time moved by hand through one scheduler. SetUp()
 * connects the processor; the page tests then call open(), which builds the controller, hands it
 * to the page and pushes that page. A test presses widgets, moves the clock, and compares what the
 * page shows with the controller's phase and the processor's own state. Timed work waits for
 * advance(), so the pauses between steps are part of the tests. The input-source test uses the
 * same connection with widgets of its own.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include "app/measurement_engine/working_volume_fixture.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/client_input_source_return.h"
#include "screens/ai_alignment/widgets/working_volume_view.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "support/app_harness.h"
#include "widgets/processor_wait_indicator.h"
#include "support/ble/fake_ble_central.h"
#include "support/screenshots.h"
#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen {
namespace {

// The working-volume screen over the real step: the simulated processor (master at -20 dB) through
// the app's connection and the music meter over the fake audio loop, the alignment at -30 dB with a
// ruler of 1.5 dB.
class WorkingVolumeScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake central has to be in the plugins before start(), and the processor has to be
        // added to it before connect() looks for "33:33".
        app.plugins().bleCentral = central = std::make_shared<testing::FakeBleCentral>(app.scheduler());
        ASSERT_TRUE(app.start());
        app.window().resize(400, 900);
        app.window().show();
        settle();
        processor.setState(testing::SimulatedProcessorState::sample(ProcessorProfile::lumetra()));
        central->addProcessor("33:33", processor);
        connection = ProcessorConnection::instance();
        ASSERT_NE(connection, nullptr);
        // The result of the connect is not read; the controller check after 20 simulated seconds
        // is what tells whether the connection came up.
        auto connected = slotOf(connection->connect({"33:33", "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()}));
        app.scheduler().advance(Millis(20000));
        ASSERT_NE(connection->controller(), nullptr);
    }
    // gtest runs this even when SetUp() stopped at a fatal assertion, so the connection may still
    // be null here.
    void TearDown() override {
        if (!connection) return;
        auto gone = slotOf(connection->disconnect());
        app.scheduler().advance(Millis(5000));
    }
    // Runs what is due now without moving the clock: posted events first, then scheduler work they
    // made due, then the events that work posted.
    void settle() {
        QCoreApplication::sendPostedEvents();
        app.scheduler().runDue();
        QCoreApplication::processEvents();
    }
    void advance(Millis time) {
        app.scheduler().advance(time);
        QCoreApplication::processEvents();
    }
    // May be called again within one test: step and screen are replaced, while the connection, the
    // loop and the assets carry on. Passing std::nullopt stands for a session without an alignment
    // volume.
    void open(std::optional<double> volume = -30.0) {
        WorkingVolumeController::Dependencies d;
        d.scheduler = &app.scheduler();
        d.automation = std::make_shared<AlignmentAutomation>(connection->controller());
        d.isSessionReturned = [] { return true; };
        d.meter = assets.meter(app.scheduler(), loop);
        d.alignmentVolumeDb = volume;
        d.rulerDb = 1.5;
        // The fixture keeps its own reference to the controller, so a test can read phase() and
        // markDb() beside what the page shows.
        step = std::make_shared<WorkingVolumeController>(std::move(d));
        screen = new WorkingVolumeScreen(app.scheduler(), app.navigator(), step);
        app.navigator().pushPage(screen);
        settle();
    }
    // Finds by type and object name, hidden widgets included, so a non-null result says nothing
    // about visibility. Once the page is destroyed the answer is null.
    template <typename T>
    T* find(const char* key) const {
        return screen ? screen->findChild<T*>(key) : nullptr;
    }
    // A missing label, a hidden one and an empty one all read as an empty string, so comparing
    // with "" checks that the user sees no text there.
    QString text(const char* key) const {
        auto* label = find<QLabel>(key);
        return label && label->isVisibleTo(screen) ? label->text() : QString();
    }
    // The assertion leaves only this helper: a missing button fails the test, but the test body
    // goes on to its next line.
    void click(const char* key) {
        auto* button = find<QPushButton>(key);
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // The simulated state holds tenths of a decibel: -300 reads as -30.0.
    double master() const { return processor.state().masterTenths / 10.0; }
    bool onTop() const { return screen && app.navigator().currentRoute()->content() == screen; }

    // Declaration order matters: the processor and the loop take the scheduler from app, and the
    // assets take the loop. Destruction runs in reverse, so the users go before what they use.
    testing::AppHarness app;
    std::shared_ptr<testing::FakeBleCentral> central;
    testing::SimulatedProcessor processor{app.scheduler(), ProcessorProfile::lumetra()};
    std::shared_ptr<ProcessorConnection> connection;
    testing::FakeAudioLoop loop{app.scheduler()};
    testing::WorkingVolumeAssets assets{loop};
    std::shared_ptr<WorkingVolumeController> step;
    // Becomes null by itself when the page is deleted, which find() and onTop() rely on.
    QPointer<WorkingVolumeScreen> screen;
};

TEST_F(WorkingVolumeScreenTest, PlaysFollowsTheSliderOnReleaseStopsKeepsAndLeaves) {
    open();
    // open() does not move the clock, so the page is still caught in its preparing state.
    EXPECT_NE(find<QWidget>("ai_wv_preparing"), nullptr);
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_opening"));
    advance(Millis(5000));
    ASSERT_EQ(step->phase(), WorkingVolumePhase::playing);
    // The processor began at -20 dB, so this reading shows that opening brought it down to the
    // alignment volume before playing.
    EXPECT_EQ(text("ai_wv_master"), "Processor: -30.0 dB");
    EXPECT_EQ(text("ai_wv_target"), "");
    auto* slider = find<QSlider>("ai_wv_slider");
    ASSERT_NE(slider, nullptr);
    // The slider counts tenths of a decibel: -300 to 0 is -30.0 to 0.0 dB, with the alignment
    // volume as its lower end.
    EXPECT_EQ(slider->minimum(), -300);
    EXPECT_EQ(slider->maximum(), 0);
    EXPECT_EQ(slider->value(), -300);
    EXPECT_FALSE(find<QWidget>("ai_wv_mark_ruler")->isVisibleTo(screen));
    EXPECT_EQ(text("ai_wv_mark"), "");
    EXPECT_NE(find<InfoChip>("ai_wv_status_listening"), nullptr);

    // Dragging shows the finger's target and writes nothing until release.
    const qsizetype commands = processor.commands().size();
    slider->setSliderDown(true);
    slider->setSliderPosition(-250);
    settle();
    EXPECT_EQ(text("ai_wv_target"), "Target: -25.0 dB — not yet confirmed by the processor");
    EXPECT_EQ(screen->dragDb(), -25.0);
    advance(Millis(3000));
    // The position is checked rather than value(), since a QSlider without tracking keeps its old
    // value() while it is held down.
    EXPECT_EQ(slider->sliderPosition(), -250);
    for (const QString& command : processor.commands().mid(commands)) EXPECT_FALSE(command.startsWith("[100][-1][")) << command.toStdString();
    EXPECT_EQ(master(), -30.0);
    // With replies 400 ms late, the 50 ms advance after the release lands while the write is still
    // unconfirmed.
    processor.setReplyLatency(Millis(400));
    slider->setSliderDown(false);
    settle();
    // The drag value ends with the release, yet the target text stays: from here it comes from the
    // pending write, not from the finger.
    EXPECT_FALSE(screen->dragDb());
    advance(Millis(50));
    // While the processor holds the write, the wait line names its target.
    auto* wait = find<ProcessorWaitIndicator>("ai_wv_master_wait");
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisibleTo(screen));
    EXPECT_EQ(wait->message(), "Waiting for the processor to confirm the master volume: -25.0 dB");
    EXPECT_EQ(text("ai_wv_target"), "Target: -25.0 dB — not yet confirmed by the processor");
    // Two more writers behind the held lock: the line counts them.
    auto other = std::make_shared<AlignmentAutomation>(connection->controller());
    // Three writes now run in turn: -25, -30 and -25 dB. The last one repeats the slider's target,
    // so the master ends at -25.0 dB once the queue drains.
    auto first = slotOf(other->setMasterGain(-30.0));
    auto second = slotOf(other->setMasterGain(-25.0));
    settle();
    EXPECT_EQ(wait->message(), "Waiting for the processor to confirm the master volume: -25.0 dB · 2 queued");
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_master_wait"));
    advance(Millis(6000));
    EXPECT_TRUE(first.isDone() && second.isDone());
    processor.setReplyLatency(Millis(0));
    EXPECT_FALSE(wait->isVisibleTo(screen));
    EXPECT_EQ(master(), -25.0);
    EXPECT_EQ(text("ai_wv_master"), "Processor: -25.0 dB");
    EXPECT_EQ(text("ai_wv_target"), "");
    advance(Millis(12000));
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_playing"));
    // The microphone of the loop does not hear the master: raising it marks where the sound stopped growing.
    slider->setSliderDown(true);
    slider->setSliderPosition(-200);
    slider->setSliderDown(false);
    advance(Millis(8000));
    // The volume went from -25.0 to -20.0 dB without the loop hearing more, so the mark stays at
    // the level before the raise.
    ASSERT_EQ(step->markDb(), -25.0);
    // The same pointer shows that the status change kept the slider widget; rebuilding it would
    // break a drag in progress and leave this variable dangling.
    EXPECT_EQ(find<QSlider>("ai_wv_slider"), slider);
    EXPECT_NE(find<InfoChip>("ai_wv_status_stoppedGrowing"), nullptr);
    EXPECT_EQ(text("ai_wv_mark"), "Mark: -25.0 dB — above this the sound grows less than the volume rises");
    auto* ruler = find<MarkRuler>("ai_wv_mark_ruler");
    ASSERT_TRUE(ruler && ruler->isVisibleTo(screen));
    // The mark's place along the slider's range: (-25 - (-30)) / (0 - (-30)) = 5/30, about a sixth
    // of the way up.
    EXPECT_DOUBLE_EQ(ruler->fraction(), 5.0 / 30.0);
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_marked"));

    click("ai_wv_stop");
    advance(Millis(15000));
    ASSERT_EQ(step->phase(), WorkingVolumePhase::stopped);
    EXPECT_EQ(text("ai_wv_stopped"), "Stopped. The processor is back at the starting volume.");
    EXPECT_EQ(master(), -30.0);
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_stopped"));

    click("ai_wv_replay");
    advance(Millis(5000));
    ASSERT_EQ(step->phase(), WorkingVolumePhase::playing);
    // Replay started again from -30 dB, not from the -20 dB reached before the stop, so that is
    // the volume being kept.
    click("ai_wv_keep");
    advance(Millis(15000));
    ASSERT_EQ(step->phase(), WorkingVolumePhase::kept);
    EXPECT_EQ(text("ai_wv_kept"), "Working volume written and confirmed on the processor: -30.0 dB");
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_kept"));

    click("ai_wv_exit");
    advance(Millis(15000));
    // Deferred deletes are sent explicitly, because processEvents() without a running event loop
    // does not deliver them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(onTop());
    EXPECT_EQ(master(), -30.0);
}

TEST_F(WorkingVolumeScreenTest, BackRunsTheLeaveAndAnUnconfirmedReturnKeepsTheScreenForOneMoreLeave) {
    open();
    advance(Millis(5000));
    ASSERT_EQ(step->phase(), WorkingVolumePhase::playing);
    // Switched off only once music plays, because opening needs its own write to -30 dB to land.
    processor.setWritesLand(false);
    // The back arrow does not pop: it runs the leave, and a second back meanwhile does nothing.
    EXPECT_TRUE(app.navigator().maybePop());
    EXPECT_TRUE(screen->isLeaving());
    EXPECT_TRUE(app.navigator().maybePop());
    EXPECT_TRUE(onTop());
    advance(Millis(20000));
    ASSERT_TRUE(onTop());
    // The failed leave has to clear this flag, or the exit button could not start the second one.
    EXPECT_FALSE(screen->isLeaving());
    auto* problem = find<InfoChip>("ai_wv_problem");
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->text(),
              "Could not confirm the volume going back: check the volume on the processor before playing anything.");
    EXPECT_EQ(problem->tone(), InfoChipTone::danger);
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_return_not_confirmed"));
    click("ai_wv_exit");
    // Writes still do not land, so this second leave closes the page without a confirmation;
    // otherwise the user would be held here for as long as the processor failed to answer.
    advance(Millis(20000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(onTop());
}

TEST_F(WorkingVolumeScreenTest, RefusedOpeningLeavesTheProblemAndLeaveAndTheBackgroundStopsTheMusic) {
    open(std::nullopt);
    advance(Millis(5000));
    ASSERT_EQ(step->phase(), WorkingVolumePhase::refused);
    EXPECT_NE(find<QPushButton>("ai_wv_exit"), nullptr);
    EXPECT_EQ(find<QPushButton>("ai_wv_stop"), nullptr);
    // A refusal is only a warning, as no music played; the unconfirmed return in the test above
    // uses the danger tone.
    EXPECT_EQ(find<InfoChip>("ai_wv_problem")->tone(), InfoChipTone::warning);
    EXPECT_EQ(find<InfoChip>("ai_wv_problem")->text(),
              "This session has no alignment volume (the volume step was skipped): the app does not know a safe volume "
              "to start from.");
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_refused"));
    click("ai_wv_exit");
    advance(Millis(5000));
    EXPECT_FALSE(onTop());

    open();
    advance(Millis(5000));
    ASSERT_EQ(step->phase(), WorkingVolumePhase::playing);
    screen->handleLifecycle(AppLifecycleState::paused);
    advance(Millis(15000));
    EXPECT_EQ(step->phase(), WorkingVolumePhase::stopped);
    EXPECT_NE(find<QPushButton>("ai_wv_replay"), nullptr);
    // Coming back to the foreground must not restart the music by itself; the replay button is the
    // way on.
    screen->handleLifecycle(AppLifecycleState::resumed);
    advance(Millis(3000));
    EXPECT_EQ(step->phase(), WorkingVolumePhase::stopped);
}

TEST_F(WorkingVolumeScreenTest, ClientInputSourceButtonAppearsOnceMovedAndGivesTheSourceBack) {
    std::shared_ptr<DeviceControlController> device = connection->controller();
    // The rest depends on this start: Bluetooth equals the first widget's source and differs from
    // the RCA of the second.
    ASSERT_EQ(device->snapshot()->inputSource(), InputSource::bluetooth);
    auto* host = new QWidget(app.navigator().currentRoute()->content());
    host->setGeometry(0, 0, 400, 200);
    auto* column = new QVBoxLayout(host);
    int returns = 0;
    // A processor that never left the client's source shows nothing.
    auto* never = new ClientInputSourceReturn(app.scheduler(), InputSource::bluetooth, device, {});
    column->addWidget(never);
    // The callback holds references to this test's locals, so it has to finish before the test
    // body ends; the 20-second advances after the presses give it that time.
    auto* give = new ClientInputSourceReturn(app.scheduler(), InputSource::rca, device, [&]() -> QCoro::Task<void> {
        ++returns;
        co_await device->setInputSource(InputSource::rca);
    });
    column->addWidget(give);
    column->addStretch(1);
    host->show();
    settle();
    EXPECT_FALSE(never->isVisibleTo(host));
    ASSERT_TRUE(give->isVisibleTo(host));
    QPushButton* button = give->button();
    EXPECT_EQ(button->text(), "Client's input: RCA");
    EXPECT_TRUE(button->isEnabled());
    // The "sign" property carries the button's state, which goes undo, returning, unconfirmed,
    // returning, back over this test.
    EXPECT_EQ(button->property("sign").toString(), "undo");
    EXPECT_TRUE(testing::saveScreenshot(host, "ai_client_input_source"));

    // A give-back the processor does not confirm: the warning sign, and the button again.
    processor.setWritesLand(false);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_TRUE(give->isReturning());
    // Disabled while the return runs, so a second press cannot start another write; the count of
    // one below agrees.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->property("sign").toString(), "returning");
    advance(Millis(20000));
    EXPECT_FALSE(give->isReturning());
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(button->property("sign").toString(), "unconfirmed");
    EXPECT_TRUE(button->isEnabled());

    processor.setWritesLand(true);
    QTest::mouseClick(button, Qt::LeftButton);
    advance(Millis(20000));
    EXPECT_EQ(device->snapshot()->inputSource(), InputSource::rca);
    // Back on the client's source the button stays, with the check, and takes no press.
    EXPECT_TRUE(give->isVisibleTo(host));
    EXPECT_EQ(button->property("sign").toString(), "back");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(testing::saveScreenshot(host, "ai_client_input_source_back"));

    // Without a processor the source was never seen elsewhere: nothing is shown.
    auto* gone = new ClientInputSourceReturn(app.scheduler(), InputSource::optical, nullptr, {});
    column->insertWidget(0, gone);
    settle();
    EXPECT_FALSE(gone->isVisibleTo(host));
}

TEST(WorkingVolumeScreenTexts, LevelsWithOneDecimal) {
    EXPECT_EQ(WorkingVolumeScreen::formatDb(-12.34), "-12.3");
    EXPECT_EQ(WorkingVolumeScreen::formatDb(std::nullopt), "0.0");
    // -0.04 rounds to zero at one decimal and must lose its minus sign instead of showing "-0.0".
    // An absent level also reads "0.0".
    EXPECT_EQ(WorkingVolumeScreen::formatDb(-0.04), "0.0");
}

}  // namespace
}  // namespace quorvalen

/*
 * Checks the processor wait indicator on virtual time: its travelling dot, its single accessible
 * node and the way it lays out its message. Each test builds the widget over the fixture's
 * scheduler and steps the animation by advancing it. The animation setting is shared by the whole
 * process, so tear-down switches it on again for the next test.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>

#include "core/motion/motion_settings.h"
#include "support/virtual_scheduler.h"
#include "widgets/frame_animation.h"
#include "widgets/processor_wait_indicator.h"
#include "feedback_fixture.h"

namespace quorvalen {
namespace {

class WaitIndicatorTest : public ::testing::Test {
protected:
    void TearDown() override { MotionSettings::setAnimationsEnabled(true); }
    testing::VirtualScheduler scheduler;
};

TEST_F(WaitIndicatorTest, TheDotTravelsOnceACycleAndStandsAtTheProcessorWithMotionReduced) {
    MotionSettings::setAnimationsEnabled(true);
    ProcessorWaitIndicator indicator(scheduler, "Master gain -6 dB, 2 writes waiting");
    EXPECT_TRUE(indicator.pulse().isRunning());
    // The signal fraction is 1 after 800 ms and 0 again after 1600 ms, which makes 1600 ms one
    // cycle.
    scheduler.advance(Millis(800));
    EXPECT_NEAR(PhoneToProcessorPainter::signalFraction(indicator.pulse().value()), 1.0, 1e-3);
    scheduler.advance(Millis(800));
    EXPECT_NEAR(PhoneToProcessorPainter::signalFraction(indicator.pulse().value()), 0.0, 1e-3);
    indicator.resize(320, 40);
    indicator.grab().save(screenshotFile("processor_wait_indicator"));

    MotionSettings::setAnimationsEnabled(false);
    ProcessorWaitIndicator still(scheduler, "Waiting");
    EXPECT_FALSE(still.pulse().isRunning());
    EXPECT_DOUBLE_EQ(PhoneToProcessorPainter::signalFraction(still.pulse().value()), 1.0);
    // This widget was built with animations on and has to be told to read the setting again. Both
    // widgets share the scheduler, so a frame left over from either would show in the timer count.
    indicator.updateAnimation();
    scheduler.runDue();
    EXPECT_EQ(scheduler.pendingTimers(), 0u) << "no frame scheduled with motion reduced";
}

TEST_F(WaitIndicatorTest, OneLiveNodeAnnouncesEachNewMessage) {
    ProcessorWaitIndicator indicator(scheduler, "3 writes waiting");
    indicator.show();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&indicator);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Notification);
    EXPECT_EQ(node->childCount(), 0);
    EXPECT_EQ(node->text(QAccessible::Name), "3 writes waiting");

    // The spy is attached after construction, so the first message is not counted.
    QSignalSpy announced(&indicator, &ProcessorWaitIndicator::announced);
    indicator.setMessage("2 writes waiting");
    EXPECT_EQ(node->text(QAccessible::Name), "2 writes waiting");
    EXPECT_EQ(indicator.findChild<QLabel*>("processor_wait_message")->text(), "2 writes waiting");
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0][0].toString(), "2 writes waiting");
    EXPECT_TRUE(indicator.pulse().isRunning()) << "a new text keeps the animation";
    // The same text is no new announcement.
    indicator.setMessage("2 writes waiting");
    EXPECT_EQ(announced.size(), 1);
}

TEST_F(WaitIndicatorTest, ALongMessageWrapsAndTheDrawingKeepsItsSize) {
    ProcessorWaitIndicator indicator(scheduler, QString("waiting for the processor ").repeated(8));
    // A widget without a height for its width returns -1, and 80 then stands in. The text is 208
    // characters long, too wide for one line at 240 pixels.
    indicator.resize(240, indicator.heightForWidth(240) > 0 ? indicator.heightForWidth(240) : 80);
    indicator.show();
    auto* label = indicator.findChild<QLabel*>("processor_wait_message");
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(indicator.findChild<QWidget*>("processor_wait_drawing")->size(), QSize(56, 20));
}

}  // namespace
}  // namespace quorvalen

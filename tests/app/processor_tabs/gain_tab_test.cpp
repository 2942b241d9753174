/*
 * Checks the gain screen's master slider and channel rows against a simulated processor, from the
 * shown text down to the command sent and the value stored. Levels are stored as whole tenths of a
 * decibel, so -200 is shown as "-20.0 dB". A new value appears on the screen before the processor
 * confirms it, so several tests look once right after the click and again after settle(). The
 * master can also be locked from outside the screen, through a lock object shared by way of
 * instance().
 */
#include "screens/device_control/state/master_panel_lock.h"
#include "screens/device_control/widgets/gain_sub_screen.h"
#include "tab_fixture.h"
#include "widgets/processor_wait_indicator.h"

namespace quorvalen::testing {
namespace {

using GainTab = TabFixture;

TEST_F(GainTab, ZeroReadsSignedOnAChannelAndPlainOnTheMaster) {
    connect([](SimulatedProcessorState& s) {
        s.masterTenths = 0;
        s.channels[0].gainTenths = 0;
        s.channels[1].gainTenths = 45;
        s.channels[2].gainTenths = -120;
    });
    auto* tab = host<GainSubScreen>();
    EXPECT_EQ(tab->masterSlider()->valueText(), "0.0 dB");
    const char* expected[] = {"+0.0 dB", "+4.5 dB", "-12.0 dB"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(find<GainRow>(tab, QStringLiteral("gain_row_%1").arg(i))->slider()->valueText(), expected[i]);
    // The connected model has ten channels, and each gets a row, including those the test did not
    // set up.
    EXPECT_EQ(tab->findChildren<GainRow*>().size(), 10);
}

// Two clicks with no settle() between them leave the first write waiting for its confirmation and
// the second in the queue. Each step is 0.5 dB, so the indicator names -20.5 dB while the slider
// already shows -21.0 dB.
TEST_F(GainTab, QuickMasterWritesShowTheRunningTargetAndTheQueue) {
    connect([](SimulatedProcessorState& s) { s.masterTenths = -200; });
    auto* tab = host<GainSubScreen>();
    auto* wait = find<MasterWait>(tab, "dc_master_wait");
    EXPECT_FALSE(wait->isVisibleTo(tab));
    click(nudge(tab->masterSlider(), -1));
    click(nudge(tab->masterSlider(), -1));
    ASSERT_TRUE(wait->isVisibleTo(tab));
    auto* indicator = find<ProcessorWaitIndicator>(wait, "processor_wait_indicator");
    EXPECT_EQ(indicator->message(),
              QString::fromUtf8("Waiting for the processor to confirm the master volume: -20.5 dB · 1 queued"));
    EXPECT_EQ(tab->masterSlider()->valueText(), "-21.0 dB") << "the second value shows at once";
    clock.advance(Millis(200));
    saveScreenshot(&app.window(), "gain_master_waiting");
    settle();
    EXPECT_FALSE(wait->isVisibleTo(tab));
    EXPECT_EQ(processor.state().masterTenths, -210);
    // Counted from the start of the command log. Both master writes must reach the processor; the
    // queued one does not replace the one in progress.
    EXPECT_EQ(commandsSince(0).filter("[100][-1][").size(), 2);
}

// The slider first shows the requested -19.5 dB. The write never lands, so after settle() it must
// fall back to the -20.0 dB the processor still holds.
TEST_F(GainTab, AMasterMismatchLeavesTheValueReadBack) {
    connect([](SimulatedProcessorState& s) { s.masterTenths = -200; });
    auto* tab = host<GainSubScreen>();
    processor.setWritesLand(false);
    click(nudge(tab->masterSlider(), +1));
    EXPECT_EQ(tab->masterSlider()->valueText(), "-19.5 dB");
    settle();
    EXPECT_EQ(tab->masterSlider()->valueText(), "-20.0 dB");
}

TEST_F(GainTab, AnOpenWorkingVolumeStepLocksTheMasterUntilItCloses) {
    connect([](SimulatedProcessorState& s) { s.masterTenths = -200; });
    auto* tab = host<GainSubScreen>();
    auto* reason = find<QLabel>(tab, "dc_master_locked_reason");
    EXPECT_FALSE(reason->isVisibleTo(tab));
    // The lock is held by a shared instance, not by the screen, so this call needs its matching
    // stepClosed() further down. The screen is checked only after runDue() has let it react.
    MasterPanelLock::instance().stepOpened();
    clock.runDue();
    ParamSlider* master = tab->masterSlider();
    EXPECT_TRUE(reason->isVisibleTo(tab));
    EXPECT_EQ(reason->text(), QString::fromUtf8("The working volume step is using the master now — adjust it with the "
                                                "step's slider, or close the step to change it here."));
    EXPECT_FALSE(master->slider()->isEnabled());
    EXPECT_FALSE(master->minusButton()->isActive());
    EXPECT_FALSE(master->plusButton()->isActive());
    saveScreenshot(&app.window(), "gain_master_locked");
    // Taken while the master is locked and compared at the very end, so it covers the tap on the
    // value as well as the release of the lock. Neither may send a command.
    const int before = mark();
    click(valueChip(master));
    clock.advance(Millis(50));
    EXPECT_EQ(shownKeypad(), nullptr);
    MasterPanelLock::instance().stepClosed();
    clock.runDue();
    EXPECT_FALSE(reason->isVisibleTo(tab));
    EXPECT_TRUE(master->slider()->isEnabled());
    EXPECT_TRUE(master->plusButton()->isActive());
    settle();
    EXPECT_TRUE(commandsSince(before).isEmpty());
}

// Mute disables the slider, both step buttons and the keypad, but the mute chip has to stay usable
// or the channel could not be unmuted from its row.
TEST_F(GainTab, AMutedChannelKeepsOnlyItsMuteChip) {
    connect([](SimulatedProcessorState& s) { s.channels[3].muted = true; });
    auto* tab = host<GainSubScreen>();
    auto* row = find<GainRow>(tab, "gain_row_3");
    ParamSlider* slider = row->slider();
    EXPECT_FALSE(slider->slider()->isEnabled());
    EXPECT_FALSE(slider->minusButton()->isActive());
    EXPECT_FALSE(slider->plusButton()->isActive());
    click(valueChip(slider));
    clock.advance(Millis(50));
    EXPECT_EQ(shownKeypad(), nullptr);
    const int before = mark();
    click(row->muteToggle());
    EXPECT_FALSE(row->muteToggle()->muted()) << "shown unmuted before the processor answers";
    // The controls follow the value shown, not the confirmed one, so they are usable again before
    // settle() runs.
    EXPECT_TRUE(slider->slider()->isEnabled());
    settle();
    EXPECT_EQ(commandsSince(before).first(), "[999][3][0]");
    EXPECT_FALSE(processor.state().channels[3].muted);
    // A keypad value between two slider positions is written as typed.
    ValueDialog* dialog = openKeypad(slider);
    ASSERT_NE(dialog, nullptr);
    type(dialog, "2.3");
    click(find(dialog, "value_keypad_ok"));
    settle();
    // The typed 2.3 dB is stored as 23 tenths and is not rounded to the slider's grid.
    EXPECT_EQ(processor.state().channels[3].gainTenths, 23);
}

}  // namespace
}  // namespace quorvalen::testing

/*
 * Checks how a plan of writes that brings channels to neutral is built from the controller's
 * state, and how the runner carries it out. Neutral means muted, 0 dB, no delay, normal polarity
 * and both filters off. buildZeroWrites lists the settings that differ, optionally for some
 * settings or channels, and runPlannedWrites then stores an outcome in the entries of that same
 * list. A channel whose state is not confirmed is planned in full.
 */
#include "automation_fixture.h"
#include "screens/device_control/services/zero_writes.h"

namespace quorvalen::testing {
namespace {

class ZeroWrites : public AutomationFixture {
protected:
    // "label from→to" of each planned write, by channel.
    std::map<int, QStringList> plannedByChannel(const PlannedWrites& writes) const {
        // A channel without planned writes gets no key, so comparing whole maps also proves that
        // the neutral channels were left out.
        std::map<int, QStringList> planned;
        for (const PlannedWrite& write : writes)
            planned[write.channel] << write.label + " " + write.from + QString::fromUtf8("→") + write.to;
        return planned;
    }
};

TEST_F(ZeroWrites, OnlyTheSettingsAwayFromNeutralArePlanned) {
    connectTo(playing(ProcessorProfile::lumetra()));
    const auto preview = [&](int channel, const std::function<ChannelState(ChannelState)>& change) {
        controller->previewChannel(channel, change);
    };
    // Channels 0 to 2 probe the tolerance. Differences up to 0.05 dB and 0.005 ms still count as
    // neutral, so channels 0 and 2 are missing from the expected map, while -0.06 dB on channel 1
    // is planned and shown rounded as -0.1.
    preview(0, [](ChannelState c) { return c.withMuted(true).withGainDb(0.03).withDelayMs(0.004); });
    preview(1, [](ChannelState c) { return c.withMuted(true).withGainDb(-0.06); });
    preview(2, [](ChannelState c) { return c.withMuted(true).withGainDb(0.05).withDelayMs(0.005); });
    preview(3, [](ChannelState c) { return c.withMuted(true).withGainDb(3.5).withDelayMs(1.25).withPolarityInverted(true); });
    preview(4, [](ChannelState c) {
        return c.withMuted(true).withGainDb(-12.0).withHpfSlope(Slope("24DBLKR")).withHpfFreqHz(80).withLpfSlope(Slope("12DBBTW"));
    });
    // Playing at 0 dB is not neutral: the missing mute alone earns channel 5 an entry. The
    // channels after it are muted so that they add none.
    preview(5, [](ChannelState c) { return c.withGainDb(0.0); });
    for (int channel = 6; channel < 10; ++channel) preview(channel, [](ChannelState c) { return c.withMuted(true).withGainDb(0); });

    const std::map<int, QStringList> expected{
        {1, {QString::fromUtf8("Gain -0.1 dB→+0.0 dB")}},
        {3, {QString::fromUtf8("Gain +3.5 dB→+0.0 dB"), QString::fromUtf8("Delay 1.25 ms→0.00 ms"),
             QString::fromUtf8("Polarity 180°→0°")}},
        {4, {QString::fromUtf8("Gain -12.0 dB→+0.0 dB"), QString::fromUtf8("HPF Linkwitz-Riley 24 dB/oct→Off"),
             QString::fromUtf8("LPF Butterworth 12 dB/oct→Off")}},
        {5, {QString::fromUtf8("Mute active→muted")}},
    };
    EXPECT_EQ(plannedByChannel(buildZeroWrites(controller, allZeroedSettings())), expected);
    EXPECT_EQ(plannedByChannel(buildZeroWrites(controller, keepingTheGain(allZeroedSettings()), std::set<int>{3, 4})),
              (std::map<int, QStringList>{{3, {expected.at(3)[1], expected.at(3)[2]}}, {4, {expected.at(4)[1], expected.at(4)[2]}}}));
    EXPECT_TRUE(buildZeroWrites(controller, {}).empty());
    // An empty channel set selects no channel, whereas leaving the argument out selects every
    // channel.
    EXPECT_TRUE(buildZeroWrites(controller, allZeroedSettings(), std::set<int>{}).empty());

    // The plan has to be built after the switch, because its from and to texts come in the
    // language active at that time.
    ActiveLanguage spanish(AppLocale::spanish());
    const PlannedWrites inSpanish = buildZeroWrites(controller, allZeroedSettings(), std::set<int>{5});
    ASSERT_EQ(inSpanish.size(), 1u);
    EXPECT_EQ(inSpanish[0].from + " " + inSpanish[0].to, "activo silenciado");
}

TEST_F(ZeroWrites, AnUnconfirmedChannelGetsEveryWriteFromNotConfirmed) {
    EXPECT_TRUE(buildZeroWrites(controller, allZeroedSettings()).empty());
    SimulatedProcessorState state = SimulatedProcessorState::neutral(ProcessorProfile::lumetra());
    for (SimulatedChannel& channel : state.channels) channel.muted = true;
    connectTo(state);
    // The rule drops the one command that setGain(2, 1.0) sends, 1.0 dB being 10 tenths. The write
    // ends as a mismatch and leaves channel 2 unconfirmed, while the other channels stay neutral
    // and out of the plan.
    processor.setLandingRule([](const QString& command) { return command != "[100][2][10]"; });
    ASSERT_EQ(finish(slotOf(controller->setGain(2, 1.0))), WriteOutcome::mismatch);
    const PlannedWrites writes = buildZeroWrites(controller, allZeroedSettings());
    ASSERT_EQ(writes.size(), 6u);
    QStringList labels;
    for (const PlannedWrite& write : writes) {
        EXPECT_EQ(write.channel, 2);
        EXPECT_EQ(write.from, "not confirmed");
        labels << write.label;
    }
    // Five settings give six writes because cuts covers both filters. Mute comes first, which the
    // runner test below depends on.
    EXPECT_EQ(labels, QStringList({"Mute", "Gain", "Delay", "Polarity", "HPF", "LPF"}));
    EXPECT_EQ(zeroedSettingText(ZeroedSetting::cuts), "ZeroedSetting.cuts");
    const ZeroedSettings all = allZeroedSettings();
    EXPECT_EQ(keepingTheGain(all), (ZeroedSettings{ZeroedSetting::mute, ZeroedSetting::delay, ZeroedSetting::polarity,
                                                   ZeroedSetting::cuts}));
    EXPECT_TRUE(all.contains(ZeroedSetting::gain));
}

TEST_F(ZeroWrites, TheRunnerKeepsAChannelWhoseMuteDidNotLandClosed) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra(), -120);
    state.channels[1].hpfSlope = "24DBLKR";
    state.channels[1].hpfHz = 80;
    state.channels[1].delaySamples = 48;
    state.channels[2].lpfSlope = "12DBLKR";
    connectTo(state);
    // Channel 1 never gets muted, so the runner must fail its gain and high-pass writes, which
    // could make it louder. Its delay is still written, and channel 2, muted as planned, gets
    // everything.
    processor.setLandingRule([](const QString& command) { return muteWriteChannel(command) != 1; });
    auto writes = std::make_shared<PlannedWrites>(buildZeroWrites(controller, allZeroedSettings(), std::set<int>{1, 2}));
    int ran = 0;
    auto running = slotOf(runPlannedWrites(writes, {}, [&ran] { ++ran; }));
    clock.advance(Millis(60000));
    ASSERT_TRUE(running.isDone());
    // The callback also counts the writes that failed.
    EXPECT_EQ(ran, int(writes->size()));
    QStringList outcomes;
    for (const PlannedWrite& write : *writes)
        outcomes << QString::number(write.channel) + write.label + ":" + writeOutcomeText(*write.outcome);
    EXPECT_EQ(outcomes, QStringList({"1Mute:WriteOutcome.mismatch", "1Gain:WriteOutcome.failed", "1Delay:WriteOutcome.ok",
                                     "1HPF:WriteOutcome.failed", "2Mute:WriteOutcome.ok", "2Gain:WriteOutcome.ok",
                                     "2LPF:WriteOutcome.ok"}));
    EXPECT_EQ(processor.state().channels[1].gainTenths, -120);
    EXPECT_EQ(processor.state().channels[1].hpfSlope, "24DBLKR");
    EXPECT_EQ(processor.state().channels[2].lpfHz, 20000);
    // Channel 2 went from -12.0 to 0.0 dB without counting as a rise, since its mute had landed
    // before.
    EXPECT_TRUE(rose().empty());

    int stoppedAfter = 0;
    auto again = std::make_shared<PlannedWrites>(buildZeroWrites(controller, allZeroedSettings()));
    ASSERT_FALSE(again->empty());
    // The stop condition turns true with the first callback, so one write runs and the second
    // entry keeps an empty outcome.
    auto stopping = slotOf(runPlannedWrites(again, [&stoppedAfter] { return stoppedAfter > 0; }, [&] { ++stoppedAfter; }));
    clock.advance(Millis(60000));
    EXPECT_EQ(stoppedAfter, 1);
    EXPECT_FALSE(again->at(1).outcome.has_value());
}

}  // namespace
}  // namespace quorvalen::testing

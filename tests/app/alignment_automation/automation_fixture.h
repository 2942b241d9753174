#pragma once

#include <QRegularExpression>
#include <memory>

#include "app/processor_link/controller_fixture.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "test_texts.h"

namespace quorvalen::testing {

// The automation over a controller connected to the simulated processor, with a mute session.
class AutomationFixture : public ControllerFixture {
protected:
    ActiveLanguage language;
    std::shared_ptr<AlignmentMuteSession> session = std::make_shared<AlignmentMuteSession>();
    std::shared_ptr<AlignmentAutomation> automation = std::make_shared<AlignmentAutomation>(controller);

    void SetUp() override {
        ControllerFixture::SetUp();
        automation->setMuteSession(session);
    }

    // Connects to the processor holding the given state (its model is the state's profile).
    void connectTo(SimulatedProcessorState state) {
        processor.setState(std::move(state));
        const ProcessorProfile& profile = processor.profile();
        auto done = slotOf(controller->connect({id, profile.modelName, -60, &profile}));
        clock.advance(Millis(20000));
        ASSERT_EQ(controller->step(), DeviceControlStep::ready);
        processor.startLevelWatch();
    }

    // Channels whose output level rose above its level at the start of the watch.
    std::set<int> rose() const {
        std::set<int> channels;
        for (int i = 0; i < processor.profile().channels; ++i)
            if (processor.levelRoseSinceWatch(i)) channels.insert(i);
        return channels;
    }

    // The write commands sent since the given position of the command log.
    QStringList writesSince(qsizetype from) const {
        QStringList writes;
        for (const QString& command : processor.commands().mid(from))
            if (!command.endsWith(';')) writes << command;
        return writes;
    }

    // A state where every channel plays, at the given gain in tenths of a dB.
    static SimulatedProcessorState playing(const ProcessorProfile& profile, int gainTenths = -60) {
        SimulatedProcessorState state = SimulatedProcessorState::neutral(profile);
        state.masterTenths = -200;
        for (SimulatedChannel& channel : state.channels) channel.gainTenths = gainTenths;
        return state;
    }
};

// "[999][3][1]" is a mute write on channel 3; gives the channel or -1.
inline int muteWriteChannel(const QString& command) {
    static const QRegularExpression pattern(QStringLiteral("\\A\\[999\\]\\[(\\d+)\\]\\[[01]\\]\\z"));
    const auto match = pattern.match(command);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Faults of the link, injected into a connected processor: a mute answered "OK" that does not land on
// channel 4, a drop after five more commands, and the next reply coming after its time-out.
inline const std::vector<std::pair<const char*, std::function<void(SimulatedProcessor&)>>>& linkFaults() {
    static const std::vector<std::pair<const char*, std::function<void(SimulatedProcessor&)>>> faults{
        {"mute answered OK that does not land",
         [](SimulatedProcessor& p) { p.setLandingRule([](const QString& c) { return muteWriteChannel(c) != 4; }); }},
        {"connection dropped mid-sequence", [](SimulatedProcessor& p) { p.dropAfterCommands(5); }},
        {"reply after its time-out", [](SimulatedProcessor& p) { p.delayNextReply(Millis(9000)); }},
    };
    return faults;
}

}  // namespace quorvalen::testing

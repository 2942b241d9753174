#pragma once

#include "app/alignment_automation/automation_fixture.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"
#include "services/processor_activity.h"

namespace quorvalen::testing {

// The session as the processor side reads it, with counters of what was asked of it.
class FakeAlignmentSession : public AlignmentSessionPort {
public:
    AiAlignmentFlowState state;
    std::optional<QString> id;
    ProcessorTie tieValue = ProcessorTie::connected;
    bool disposed = false;
    int notified = 0;
    int abandoned = 0;

    const AiAlignmentFlowState& flowState() const override { return state; }
    std::optional<QString> sessionId() const override { return id; }
    ProcessorTie tie() const override { return tieValue; }
    bool isDisposed() const override { return disposed; }
    void notifyListeners() override { notified += 1; }
    void emitChanges(const AiAlignmentFlowState::Changes& changes) override {
        state = state.copyWith(changes);
        notified += 1;
    }
    void abandonSession() override { abandoned += 1; }

    // An open session with the given id.
    void open(const QString& sessionId) {
        id = sessionId;
        AlignmentSessionView view;
        view.sessionId = sessionId;
        view.status = AlignmentSessionView::kAwaitingFirstMeasurement;
        state = state.copyWith({.session = view});
    }
};

// The processor side over the automation of a controller connected to the simulated processor.
class ProcessorSideFixture : public AutomationFixture {
protected:
    FakeAlignmentSession session;
    std::shared_ptr<AlignmentProcessorSide> side = std::make_shared<AlignmentProcessorSide>(session);

    void SetUp() override {
        AutomationFixture::SetUp();
        side->attachAutomation(automation);
    }
    void TearDown() override {
        side->notes().takeDownMyNotice();
        AutomationFixture::TearDown();
    }

    // Every channel playing, the master at the given tenths of a dB.
    static SimulatedProcessorState atMaster(int tenths) {
        SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
        state.masterTenths = tenths;
        return state;
    }

    // The master writes sent since the given position of the command log.
    QStringList masterWritesSince(qsizetype from) const {
        QStringList writes;
        for (const QString& command : writesSince(from))
            if (command.startsWith("[100][-1]")) writes << command;
        return writes;
    }
};

}  // namespace quorvalen::testing

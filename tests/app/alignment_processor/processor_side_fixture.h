#pragma once

#include "app/alignment_automation/automation_fixture.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"
#include "services/processor_activity.h"
#include "utils/copy_of.h"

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
    bool finalInversion = false;
    std::optional<QString> flipAnswer;
    int flips = 0;
    bool roundWaits = true;
    // The label-mismatch flag of each submission asked for.
    std::vector<bool> submissions;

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
    bool runsFinalInversionCheck() const override { return finalInversion; }
    QCoro::Task<std::optional<QString>> flipFinalPolarity(std::shared_ptr<const CaptureSignal>) override {
        flips += 1;
        co_return copyOf(flipAnswer);
    }
    bool completedRoundWaits() const override { return roundWaits; }
    QCoro::Task<void> submitMeasurements(bool allowLabelMismatch) override {
        submissions.push_back(allowLabelMismatch);
        co_return;
    }
    void oweLevelRedoFor(int stage) override { levelRedosOwed.push_back(stage); }
    // The stages that owed a level redo, in order.
    std::vector<int> levelRedosOwed;

    // An open session with the given id.
    void open(const QString& sessionId) {
        id = sessionId;
        AlignmentSessionView view;
        view.sessionId = sessionId;
        view.status = AlignmentSessionView::kAwaitingFirstMeasurement;
        state = state.copyWith({.session = view});
    }
};

// The approval of a stage proposal.
inline PendingInterrupt approval(int stage, const nlohmann::json& proposal) {
    PendingInterrupt interrupt;
    interrupt.id = "int-1";
    interrupt.kind = PendingInterrupt::kApproval;
    interrupt.stage = stage;
    interrupt.proposal = proposal;
    return interrupt;
}

// The processor side over the automation of a controller connected to the simulated processor.
class ProcessorSideFixture : public AutomationFixture {
protected:
    FakeAlignmentSession session;
    std::shared_ptr<AlignmentProcessorSide> side = std::make_shared<AlignmentProcessorSide>(session);

    void SetUp() override {
        AutomationFixture::SetUp();
        side->attachAutomation(automation);
        side->selectMuteSession();
    }
    void TearDown() override {
        side->notes().takeDownMyNotice();
        AutomationFixture::TearDown();
    }

    // An open session in the level setup, woofer on channels 0 and 1, tweeter on 2.
    void openTwoWaySession() {
        session.open("s-1");
        session.state = session.state.copyWith(
            {.step = AiAlignmentStep::levelSetup,
             .vias = QList<AiViaConfig>{{"woofer", "woofer", {}, {0, 1}}, {"tweeter", "tweeter", {}, {2}}}});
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

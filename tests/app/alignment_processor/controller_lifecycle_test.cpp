/*
 * Follows the alignment controller through start, pause, disposal and the loss and return of its
 * processor. The device controller outlives it and carries a hold from one session to the next:
 * disposal leaves a slot there that completes once the client's settings are back, and a later
 * init waits for it. The tie to the processor depends on whether a session is open when the
 * automation is taken away. After a loss, resuming writes the approved stages again before the
 * flow goes on.
 */
#include "alignment_over_processor_fixture.h"
#include "services/processor_activity.h"

namespace quorvalen {
namespace {

using namespace testing;

class ControllerLifecycleTest : public AlignmentOverProcessorFixture {};

// Covers the hold and the app's pause together. A pause before init with nothing held does not
// keep the flow from reaching config, but a pause during the wait does, until the app resumes.
TEST_F(ControllerLifecycleTest, AnEarlierGiveBackHoldsTheTakeUp) {
    struct Case {
        const char* name;
        bool held;
        bool pausedWhileWaiting;
    };
    const std::vector<Case> cases{
        {"nothing held, paused", false, true},
        {"held, running", true, false},
        {"held, paused meanwhile", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeAlignment();
        AsyncSlot<Nothing> hold;
        // The hold has to be in place before init, which looks for it on the way to the take-up.
        if (c.held) controller->holdNextSessionUntil(hold);
        if (!c.held && c.pausedWhileWaiting) alignment->handleAppPaused();
        AsyncSlot<Nothing> init = slotOf(alignment->init(nullptr));
        if (c.held) {
            ASSERT_TRUE(settles([&] { return alignment->waitsForPreviousGiveBack(); }));
            EXPECT_EQ(ProcessorActivity::instance().message(),
                      "Finishing giving the previous settings back to the processor…");
            EXPECT_EQ(alignment->state().step, AiAlignmentStep::loading);
            if (c.pausedWhileWaiting) alignment->handleAppPaused();
            hold.complete({});
        }
        // init finishes in the deferred case too; what shows the deferral is the step, which stays
        // at loading.
        ASSERT_TRUE(settles([&] { return init.isDone(); }));
        EXPECT_FALSE(alignment->waitsForPreviousGiveBack());
        EXPECT_EQ(ProcessorActivity::instance().message(), std::nullopt);
        const bool deferred = c.held && c.pausedWhileWaiting;
        EXPECT_EQ(alignment->state().step, deferred ? AiAlignmentStep::loading : AiAlignmentStep::config);
        if (deferred) {
            AsyncSlot<Nothing> resumed = slotOf(alignment->handleAppResumed());
            ASSERT_TRUE(settles([&] { return resumed.isDone(); }));
            EXPECT_EQ(alignment->state().step, AiAlignmentStep::config);
        }
        alignment.reset();
    }
}

TEST_F(ControllerLifecycleTest, DisposeGivesTheMasterBackAndHoldsTheNextSessionOnIt) {
    AsyncSlot<Nothing> init = slotOf(alignment->init(nullptr));
    ASSERT_TRUE(settles([&] { return init.isDone(); }));
    // The level setup had moved the master down from the client's -20 dB.
    alignment->processorSide().recordClientMasterDb(-20.0);
    SimulatedProcessorState quiet = processor.state();
    // -530 tenths is -53.0 dB, so the expected -200 at the end can only come from the recorded
    // -20.0 dB.
    quiet.masterTenths = -530;
    processor.setState(quiet);

    alignment->dispose();
    alignment.reset();
    // The hold is read from the device controller after the alignment controller is gone: giving
    // the master back must not depend on the object that began it.
    ASSERT_TRUE(controller->nextSessionHold());
    const AsyncSlot<Nothing> hold = *controller->nextSessionHold();
    clock.advance(Millis(20000));
    ASSERT_TRUE(hold.isDone());
    EXPECT_EQ(processor.state().masterTenths, -200);
    // Three engines and two level meters, each disposed of once.
    EXPECT_EQ(log->filter(".dispose").size(), 5);
}

TEST_F(ControllerLifecycleTest, AProcessorDropOutsideASessionHaltsNothing) {
    ASSERT_TRUE(drive(slotOf(alignment->init(nullptr))));
    ASSERT_EQ(alignment->tie(), ProcessorTie::connected);
    alignment->setAutomation(nullptr);
    // Without a session the tie becomes none and not lost, so there is nothing to resume and
    // attaching the automation again connects at once.
    EXPECT_EQ(alignment->tie(), ProcessorTie::none);
    EXPECT_FALSE(alignment->isAutomationOn());
    alignment->setAutomation(automation);
    EXPECT_EQ(alignment->tie(), ProcessorTie::connected);
    EXPECT_TRUE(log->filter(".stop").isEmpty());
}

TEST_F(ControllerLifecycleTest, AfterADropContinueWritesTheApprovedGainsAgainFirst) {
    ASSERT_TRUE(drive(slotOf(alignment->init(nullptr))));
    const QList<AiViaConfig> vias{{"woofer", "woofer", {}, {0, 1}}, {"tweeter", "tweeter", {}, {2}}};
    // The session's context carries the input equalizer as last read.
    const AsyncSlot<bool> equalizerRead = slotOf(controller->readInputEqualizer());
    clock.advance(Millis(5000));
    ASSERT_TRUE(equalizerRead.isDone() && equalizerRead.result());
    ASSERT_TRUE(drive(slotOf(alignment->startSession({.vias = vias}))));
    ASSERT_TRUE(alignment->state().session);
    const QString id = alignment->state().session->sessionId;
    const nlohmann::json created =
        nlohmann::json::parse(server.requestsTo("/v1/sessions").back().body.toStdString());
    const nlohmann::json& context = created["context"]["processor"];
    EXPECT_EQ(context["bleId"], "AA:BB:CC:00:00:02");
    ASSERT_TRUE(context.contains("inputEqualizer")) << created.dump();
    EXPECT_EQ(context["inputEqualizer"]["bandsHz"].size(), context["inputEqualizer"]["gainsTenths"].size());
    const nlohmann::json gains = nlohmann::json::parse(R"({"kind": "proposal", "decisions": [
        {"via_id": "woofer", "chosen": {"gain_db": {"realizable": -2.0}}},
        {"via_id": "tweeter", "chosen": {"gain_db": {"realizable": -4.0}}}]})");
    // This one answer puts the first stage's gains up for approval when the session is read again.
    // The views scripted further down then answer the approval with the second stage, which is
    // where the flow must still be after the reconnection.
    server.answerOnce(AlignmentServiceScript::sessionPath(id),
                      ScriptedAnswer::json(200, AlignmentServiceScript::view(
                                                    id, "aguardando_aprovacao", 1,
                                                    AlignmentServiceScript::interrupt("i-1", "approval", 1,
                                                                                      {{"proposal", gains}}))));
    ASSERT_TRUE(drive(slotOf(alignment->resync())));
    script.scriptViews(id, {AlignmentServiceScript::view(id, "aguardando_aprovacao", 2,
                                                         AlignmentServiceScript::interrupt("i-2", "approval", 2))});
    ASSERT_TRUE(drive(slotOf(alignment->approve())));
    ASSERT_EQ(processor.state().channels[0].gainTenths, -20);

    // With a session open the same call gives lost, which keeps the automation shown as on.
    alignment->setAutomation(nullptr);
    EXPECT_EQ(alignment->tie(), ProcessorTie::lost);
    EXPECT_TRUE(alignment->isAutomationOn()) << "the processor stays shown as in use";
    EXPECT_TRUE(alignment->resumeAfterReconnect().isDone()) << "no processor yet: nothing to do";
    // Imitates a device that comes back without its gains. With the gains at 0, the later -20 and
    // -40 tenths prove that the approved -2.0 and -4.0 dB were written a second time.
    SimulatedProcessorState forgotten = processor.state();
    for (SimulatedChannel& channel : forgotten.channels) channel.gainTenths = 0;
    processor.setState(forgotten);

    alignment->setAutomation(automation);
    // Attaching the automation is not enough after a loss: the tie stays at resuming until the
    // owed stages are written.
    EXPECT_EQ(alignment->tie(), ProcessorTie::resuming);
    const AsyncSlot<Nothing> resume = alignment->resumeAfterReconnect();
    EXPECT_TRUE(alignment->resumeAfterReconnect().sameAs(resume)) << "a second press joins the first";
    ASSERT_TRUE(drive(resume));
    EXPECT_EQ(alignment->tie(), ProcessorTie::connected);
    EXPECT_EQ(processor.state().channels[0].gainTenths, -20);
    EXPECT_EQ(processor.state().channels[2].gainTenths, -40);
    EXPECT_TRUE(alignment->processorSide().stagesOwed().empty());
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::proposal);
}

}  // namespace
}  // namespace quorvalen

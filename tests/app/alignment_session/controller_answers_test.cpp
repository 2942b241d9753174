/*
 * Drives the controller through approvals, rejections and requests to measure again, against a
 * scripted service, and checks both the request sent and the state it leaves. openAt starts a
 * session, queues a view that holds the wanted question and re-reads the session, so the
 * controller meets the question as it would in use. A test then scripts the service's next view or
 * a refusal before it answers, since the controller asks for it during the call. Tests that loop
 * over cases drop the controller after each one, and openAt builds the next.
 */
#include "controller_fixture.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

class ControllerAnswersTest : public testing::AlignmentControllerFixture {
protected:
    // A new session at the given question of the service; its id is `id`.
    void openAt(const nlohmann::json& interrupt, nlohmann::json flags = nlohmann::json::object()) {
        // Building here gives every call a new controller, store and session, so one test can open
        // several questions in turn.
        build();
        complete(controller->init(nullptr));
        complete(controller->startSession({.vias = twoWays()}));
        ASSERT_TRUE(controller->state().session);
        id = controller->state().session->sessionId;
        nlohmann::json view = Script::view(id, "aguardando_aprovacao", 1, interrupt);
        // The flags land at the top level of the view, beside the question, where session settings
        // such as acceptsStage3Alternatives belong.
        view.update(flags);
        // This has to be queued before resync(), whose request uses it up; the view from
        // startSession does not carry the wanted question.
        server.answerOnce(Script::sessionPath(id), ScriptedAnswer::json(200, view));
        complete(controller->resync());
        ASSERT_TRUE(controller->state().session && controller->state().session->pendingInterrupt);
    }
    QString id;
    static nlohmann::json gainProposal() {
        return Script::interrupt("i-1", "approval", 1,
                                 {{"proposal", {{"kind", "proposal"}, {"gain", {{"grave", -2.0}}}}}});
    }
    QList<nlohmann::json> answersSent() const { return script.bodiesOf(id, "resume"); }
};

TEST_F(ControllerAnswersTest, EachAnswerGoesToThePendingQuestionAndTheServiceLeadsOn) {
    using Answer = QCoro::Task<void> (AiAlignmentController::*)();
    struct Case {
        const char* name;
        Answer answer;
        // Empty when the service takes the answer.
        std::optional<ScriptedAnswer> refusal;
        nlohmann::json body;
        AiAlignmentStep step;
        std::optional<QString> message;
        QStringList details;
    };
    // Retrying a blamed stage goes out as an approval with an extra action. A 409 means the
    // session has moved on, so the flow follows the re-read view and shows no error, while a 422
    // stays on the proposal with the service's message and details.
    const std::vector<Case> cases{
        {"approve", &AiAlignmentController::approve, std::nullopt,
         {{"decision", "approve"}, {"interruptId", "i-1"}}, AiAlignmentStep::proposal, std::nullopt, {}},
        {"retry the blamed stage", &AiAlignmentController::retryBlamedStage, std::nullopt,
         {{"decision", "approve"}, {"action", "retry"}, {"interruptId", "i-1"}}, AiAlignmentStep::proposal,
         std::nullopt, {}},
        {"reject, the session moved on", &AiAlignmentController::reject,
         Script::refusal(409, "Conflito"), {{"decision", "reject"}, {"interruptId", "i-1"}}, AiAlignmentStep::refusal,
         std::nullopt, {}},
        {"approve refused", &AiAlignmentController::approve,
         Script::refusal(422, "Proposta inválida", nlohmann::json::array({Script::error("X", "ganho fora da faixa")})),
         {{"decision", "approve"}, {"interruptId", "i-1"}}, AiAlignmentStep::proposal, QString("Proposta inválida"),
         {"ganho fora da faixa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAt(gainProposal());
        // What the service leads on to once it takes an answer: a second question, at stage 2.
        script.scriptViews(id, {Script::view(id, "aguardando_aprovacao", 2, Script::interrupt("i-2", "approval", 2))});
        if (c.refusal) {
            // Both answers are queued for either refusal, but the 422 must leave the second
            // unread: a re-read there would end in the refusal step, and the case expects the
            // proposal step.
            server.answerOnce(Script::sessionPath(id, "resume"), *c.refusal);
            // The re-read after a 409 finds a refusal.
            server.answerOnce(Script::sessionPath(id),
                              ScriptedAnswer::json(200, Script::view(id, "recusada", 1,
                                                                     Script::interrupt("i-3", "refusal", 1))));
        }
        complete((controller.get()->*c.answer)());
        const AiAlignmentFlowState& state = controller->state();
        EXPECT_EQ(state.step, c.step);
        EXPECT_FALSE(state.busy);
        EXPECT_EQ(state.errorMessage, c.message);
        EXPECT_EQ(state.errorDetails, c.details);
        // Requests are looked up by this session's path, so the count of one also shows that a
        // refused answer is not sent again.
        const QList<testing::RecordedRequest> sent = server.requestsTo(Script::sessionPath(id, "resume"));
        ASSERT_EQ(sent.size(), 1);
        nlohmann::json body = nlohmann::json::parse(sent.front().body.toStdString());
        // The notes are left out of the comparison; the decision, the action and the question's id
        // have to match exactly.
        body.erase("notes");
        EXPECT_EQ(body, c.body);
        // The retry's decision is "approve" too, so it counts as taken, and the 1 below is the
        // stage of the gain proposal.
        const bool taken = !c.refusal && c.body["decision"] == "approve";
        EXPECT_EQ(controller->processorSide().approvedProposals().contains(1), taken)
            << "only an approval the service took is applied";
        EXPECT_FALSE(controller->stageApplication());
        controller.reset();
    }
}

TEST_F(ControllerAnswersTest, AnswersThatDoNotApplySendNothing) {
    build();
    complete(controller->init(nullptr));
    complete(controller->startSession({.vias = twoWays()}));
    complete(controller->approve());
    EXPECT_TRUE(answersSent().isEmpty()) << "no pending question";

    // The question offers "remeasure" but not "skip", so the same question serves both time
    // alignment cases.
    const nlohmann::json timeAlignment = Script::interrupt("i-1", "approval", 3, {{"alternatives", {"remeasure"}}});
    struct Case {
        const char* name;
        nlohmann::json interrupt;
        nlohmann::json flags;
    };
    // An alternative needs two things: the session accepts alternatives and the question offers
    // this one. The first case lacks the session's part, so neither call sends anything; the
    // second has it, so measuring again goes out and continuing without alignment does not. In the
    // third, a verification that names ways to invert cannot simply be approved.
    const std::vector<Case> cases{
        {"alternatives not accepted by the session", timeAlignment, nlohmann::json::object()},
        {"skip not offered", timeAlignment, {{"acceptsStage3Alternatives", true}}},
        {"a verification naming ways to invert",
         Script::interrupt("i-1", "verification", 4,
                           {{"report", {{"inversion_to_apply", {{"via_ids", {"agudo"}}}}}}}),
         nlohmann::json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAt(c.interrupt, c.flags);
        complete(controller->continueWithoutAlignment());
        if (c.interrupt["kind"] != "verification") complete(controller->measureAlignmentAgain());
        else complete(controller->approve());
        // Both calls run in each case, so the count is 1 where measuring again is allowed and 0
        // elsewhere.
        const bool remeasureOffered = c.flags.contains("acceptsStage3Alternatives");
        EXPECT_EQ(answersSent().size(), remeasureOffered ? 1 : 0);
        controller.reset();
    }
}

TEST_F(ControllerAnswersTest, MeasuringTheAlignmentAgainForgetsItsStage) {
    openAt(Script::interrupt("i-1", "approval", 3, {{"alternatives", {"remeasure", "skip"}}}),
           {{"acceptsStage3Alternatives", true}});
    // Scripted before the call because the controller moves on to this view once its answer is
    // taken.
    script.scriptViews(id, {Script::view(id, "aguardando_medicao_b", 3,
                                            Script::interrupt("i-2", "measurement_request", 3, {{"purpose", "set_b"}}))});
    complete(controller->measureAlignmentAgain());
    ASSERT_EQ(answersSent().size(), 1);
    // Measuring again goes to the service as a rejection, with the action saying what to do
    // instead.
    EXPECT_EQ(answersSent().front()["decision"], "reject");
    EXPECT_EQ(answersSent().front()["action"], "remeasure");
    // The alignment base has to be set again before the new measurement counts on it, which is
    // what "owed" records.
    EXPECT_EQ(controller->processorSide().alignmentBase(), AlignmentBase::owed);
    EXPECT_EQ(controller->state().measurementPurpose, "set_b");
}

// An approved gain or crossover stage changes what the microphone hears: the next round is measured at a
// new level. Time alignment does not, nor does a gain the session keeps, nor an approval the service refused.
TEST_F(ControllerAnswersTest, AnApprovedGainOrCrossoverOwesALevelRedo) {
    struct Case {
        const char* name;
        int stage;
        nlohmann::json proposal;
        nlohmann::json flags;
        std::optional<ScriptedAnswer> refusal;
        bool owed;
    };
    const nlohmann::json gain = {{"kind", "proposal"}, {"gain", {{"grave", -2.0}}}};
    const nlohmann::json crossover = {{"kind", "proposal"}, {"crossover", nlohmann::json::object()}};
    const nlohmann::json delays = {{"kind", "proposal"}, {"alignment", nlohmann::json::object()}};
    // The gain appears twice with the same proposal: adjustOutputGains set to false is all that
    // turns the debt off. The refused crossover likewise differs from the accepted one in the
    // service's answer alone.
    const std::vector<Case> cases{
        {"gain", 1, gain, nlohmann::json::object(), std::nullopt, true},
        {"crossover", 2, crossover, nlohmann::json::object(), std::nullopt, true},
        {"time alignment", 3, delays, nlohmann::json::object(), std::nullopt, false},
        {"gain of a session that keeps the gains", 1, gain, {{"adjustOutputGains", false}}, std::nullopt, false},
        {"approval refused", 2, crossover, nlohmann::json::object(), Script::refusal(422, "Proposta inválida"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAt(Script::interrupt("i-1", "approval", c.stage, {{"proposal", c.proposal}}), c.flags);
        // Each case is led to the same kind of measurement request, so the next question cannot
        // explain a difference in what is owed.
        script.scriptViews(id, {Script::view(id, "aguardando_medicao_b", c.stage,
                                                Script::interrupt("i-2", "measurement_request", c.stage,
                                                                  {{"purpose", "set_b"}}))});
        if (c.refusal) server.answerOnce(Script::sessionPath(id, "resume"), *c.refusal);
        // Nothing is owed before the answer, so a debt found afterwards comes from the approval.
        EXPECT_FALSE(controller->owesLevelRedo());
        complete(controller->approve());
        EXPECT_EQ(server.requestsTo(Script::sessionPath(id, "resume")).size(), 1);
        EXPECT_EQ(controller->owesLevelRedo(), c.owed);
        controller.reset();
    }
}

// A crossover the app cannot read is refused like one it cannot apply: nothing goes into the processor,
// the flow follows the service, and the note says why every measurement now stays blocked.
TEST_F(ControllerAnswersTest, AnUnreadableCrossoverIsRefusedOnApprovalAndOnReRead) {
    // The decisions are a plain string here, which the app cannot read as a crossover.
    const nlohmann::json unreadable = {{"kind", "proposal"}, {"decisions", "x"}};
    struct Case {
        const char* name;
        bool onApproval;  // else on a re-read that brings it as approved
    };
    for (const Case& c : {Case{"approval", true}, Case{"re-read", false}}) {
        SCOPED_TRACE(c.name);
        openAt(Script::interrupt("i-1", "approval", 2, {{"proposal", unreadable}}));
        // The later view holds the crossover among the proposals already approved and asks a new
        // question at stage 3. Both cases receive this same view, one as the outcome of the
        // approval and the other from a plain re-read, so they must end in the same state.
        nlohmann::json later = Script::view(id, "aguardando_aprovacao", 3, Script::interrupt("i-2", "approval", 3));
        later["proposals"] = {{"crossover", unreadable}};
        if (c.onApproval) {
            script.scriptViews(id, {later});
            complete(controller->approve());
        } else {
            server.answerOnce(Script::sessionPath(id), ScriptedAnswer::json(200, later));
            complete(controller->resync());
        }
        const AiAlignmentFlowState& state = controller->state();
        EXPECT_FALSE(state.busy);
        EXPECT_EQ(state.step, AiAlignmentStep::proposal);
        ASSERT_TRUE(state.session && state.session->pendingInterrupt);
        EXPECT_EQ(state.session->pendingInterrupt->id, "i-2") << "the flow follows the service";
        // The note outlives the move to the next question, so the reason for the blocked
        // measurements is still there to show.
        const std::optional<QString> note = controller->processorSide().refusedStageNote();
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->startsWith("The crossover proposal from the server could not be read")) << note->toStdString();
        controller.reset();
    }
}

// An answer the service accepted but the app cannot read leaves the question open to answer again.
TEST_F(ControllerAnswersTest, AnUnreadableAnswerToAnApprovalEndsBusyWithTheQuestionStillOpen) {
    openAt(gainProposal());
    // The status says the answer was taken, but the body is far from a whole session view, so
    // reading it fails after the request itself succeeded.
    server.answerOnce(Script::sessionPath(id, "resume"), ScriptedAnswer::json(200, {{"stage", "2"}}));
    complete(controller->approve());
    const AiAlignmentFlowState& state = controller->state();
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(state.step, AiAlignmentStep::proposal);
    ASSERT_TRUE(state.errorMessage);
    EXPECT_TRUE(state.errorMessage->startsWith("The server's answer could not be read")) << state.errorMessage->toStdString();
    EXPECT_TRUE(state.errorMessage->endsWith("Try again, or end the session."));
    // Stage 1 is not recorded as approved although the service returned 200: the answer has to be
    // readable before anything reaches the processor side.
    EXPECT_FALSE(controller->processorSide().approvedProposals().contains(1)) << "nothing applied";
}

}  // namespace
}  // namespace quorvalen

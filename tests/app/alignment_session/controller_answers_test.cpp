#include "controller_fixture.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

class ControllerAnswersTest : public testing::AlignmentControllerFixture {
protected:
    // A new session at the given question of the service; its id is `id`.
    void openAt(const nlohmann::json& interrupt, nlohmann::json flags = nlohmann::json::object()) {
        build();
        complete(controller->init(nullptr));
        complete(controller->startSession({.vias = twoWays()}));
        ASSERT_TRUE(controller->state().session);
        id = controller->state().session->sessionId;
        nlohmann::json view = Script::view(id, "aguardando_aprovacao", 1, interrupt);
        view.update(flags);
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
        std::optional<ScriptedAnswer> refusal;
        nlohmann::json body;
        AiAlignmentStep step;
        std::optional<QString> message;
        QStringList details;
    };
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
        script.scriptViews(id, {Script::view(id, "aguardando_aprovacao", 2, Script::interrupt("i-2", "approval", 2))});
        if (c.refusal) {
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
        const QList<testing::RecordedRequest> sent = server.requestsTo(Script::sessionPath(id, "resume"));
        ASSERT_EQ(sent.size(), 1);
        nlohmann::json body = nlohmann::json::parse(sent.front().body.toStdString());
        body.erase("notes");
        EXPECT_EQ(body, c.body);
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

    const nlohmann::json timeAlignment = Script::interrupt("i-1", "approval", 3, {{"alternatives", {"remeasure"}}});
    struct Case {
        const char* name;
        nlohmann::json interrupt;
        nlohmann::json flags;
    };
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
        const bool remeasureOffered = c.flags.contains("acceptsStage3Alternatives");
        EXPECT_EQ(answersSent().size(), remeasureOffered ? 1 : 0);
        controller.reset();
    }
}

TEST_F(ControllerAnswersTest, MeasuringTheAlignmentAgainForgetsItsStage) {
    openAt(Script::interrupt("i-1", "approval", 3, {{"alternatives", {"remeasure", "skip"}}}),
           {{"acceptsStage3Alternatives", true}});
    script.scriptViews(id, {Script::view(id, "aguardando_medicao_b", 3,
                                            Script::interrupt("i-2", "measurement_request", 3, {{"purpose", "set_b"}}))});
    complete(controller->measureAlignmentAgain());
    ASSERT_EQ(answersSent().size(), 1);
    EXPECT_EQ(answersSent().front()["decision"], "reject");
    EXPECT_EQ(answersSent().front()["action"], "remeasure");
    EXPECT_EQ(controller->processorSide().alignmentBase(), AlignmentBase::owed);
    EXPECT_EQ(controller->state().measurementPurpose, "set_b");
}

}  // namespace
}  // namespace quorvalen

/*
 * Drives the controller through sending one round of measurements to a scripted local server, then
 * checks both the request that went out and the state left behind. A test opens a session, puts a
 * round straight into its measuring step, scripts the server's next answers for that session's id
 * and submits. Answers tied to the id can therefore only be scripted after opening, while demo
 * payloads must be set before it, because starting a demo already fetches the first one. The
 * covered outcomes are acceptance, local refusal before sending, refusal by the service, an
 * unreadable answer and the demo rounds.
 */
#include "controller_fixture.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

class ControllerSubmissionTest : public testing::AlignmentControllerFixture {
protected:
    // The third way has the id "agudo" but the role "tweeter", so a mix-up of id and role shows in
    // the snapshot names, which use the id.
    static QList<AiViaConfig> threeWays() {
        return {{"grave", "grave", ViaTransducer{"cone-15-seca", 1}, {0}},
                {"medio", "medio", ViaTransducer{"cone-10-seca", 1}, {1}},
                {"agudo", "tweeter", ViaTransducer{"tweeter-domo_1pol", 1}, {2}}};
    }
    // All four lists have two points, so they stay the same length. The delay defaults to the same
    // value everywhere, which makes takes comparable unless a test passes different ones.
    static ViaCapture captureOf(const QString& id, const QString& role, std::optional<double> heldBack = 0.001) {
        ViaCapture capture;
        capture.id = id;
        capture.role = role;
        capture.frequenciesHz = {100.0, 1000.0};
        capture.magnitudeDb = {-3.0, -1.0};
        capture.phaseDeg = {10.0, 20.0};
        capture.coherence = {0.9, 0.95};
        capture.appliedDelaySeconds = heldBack;
        return capture;
    }

    // A new session whose measuring step holds the given round.
    void openAt(AiAlignmentFlowState::Changes round, bool demo = false) {
        build();
        complete(controller->init(nullptr));
        complete(demo ? controller->startDemoSession(AlignmentEngineKind::interface, threeWays())
                      : controller->startSession({.vias = threeWays()}));
        // Fatal, since the next line reads through the session.
        ASSERT_TRUE(controller->state().session);
        id = controller->state().session->sessionId;
        // Overrides whatever step the caller gave. An empty round changes nothing but the step, so
        // the demo tests keep the purpose and payload that starting the demo brought in.
        round.step = AiAlignmentStep::measuring;
        controller->emitChanges(round);
    }
    // A complete "set_b" round of the three ways with both probe takes, the takes held back by the given delays.
    static AiAlignmentFlowState::Changes probeRound(double referenceHeldBack = 0.001, double flippedHeldBack = 0.001) {
        // The index 5 matches the three ways plus the two probe takes. Only the probe takes vary
        // in delay; the ways keep the default.
        return {.measurementPurpose = QString("set_b"),
                .probesPolarityAfterVias = true,
                .viaIndex = 5,
                .captures = QMap<QString, ViaCapture>{{"grave", captureOf("grave", "grave")},
                                                      {"medio", captureOf("medio", "medio")},
                                                      {"agudo", captureOf("agudo", "tweeter")}},
                .probeCaptures = QMap<ProbeTake, ViaCapture>{{ProbeTake::reference, captureOf("", "", referenceHeldBack)},
                                                             {ProbeTake::flipped, captureOf("", "", flippedHeldBack)}}};
    }
    // Counts only requests to the current session's path, so it is meaningful after openAt has set
    // the id.
    QList<testing::RecordedRequest> sent() const { return server.requestsTo(Script::sessionPath(id, "measurements")); }

    QString id;
};

TEST_F(ControllerSubmissionTest, AProbeRoundGoesOutInTheServicesOrderAndTheAnswerLeadsOn) {
    openAt(probeRound());
    // The approval question in this view is what moves the flow to the proposal step checked at
    // the end.
    script.scriptViews(id, {Script::view(id, "aguardando_aprovacao", 1, Script::interrupt("i-1", "approval", 1))});
    complete(controller->submitMeasurements(false));

    ASSERT_EQ(sent().size(), 1);
    // Parsed as ordered_json because plain json sorts its keys, which would hide the order under
    // test.
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(sent().front().body.toStdString());
    std::vector<std::string> keys;
    for (const auto& entry : body.items()) keys.push_back(entry.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"purpose", "export", "mapping", "polarityProbe", "allowLabelMismatch"}))
        << "the document keeps the service's key order";
    EXPECT_EQ(body["export"]["engine"], "qt");
    EXPECT_EQ(body["export"]["sampleRate"], 48000);
    EXPECT_EQ(body["export"]["referenceSource"], "loopback");
    EXPECT_FALSE(body["export"].contains("microphone")) << "an unknown microphone is left out";
    EXPECT_EQ(body["export"]["snapshotCount"], 5);
    std::vector<std::string> names;
    for (const auto& snapshot : body["export"]["snapshots"]) names.push_back(snapshot["name"]);
    // The captures sit in a QMap, which iterates as agudo, grave, medio. The expected order is
    // that of the session's ways, followed by the reference take and then the flipped one.
    EXPECT_EQ(names, (std::vector<std::string>{"grave xover_isolated", "medio xover_isolated", "agudo xover_isolated",
                                                "sistema referência", "sistema invertido"}));
    // The indices point into the snapshots list: the ways take 0 to 2, so the reference is 3 and
    // the flipped take 4.
    EXPECT_EQ(body["polarityProbe"], (nlohmann::ordered_json{{"referenceSnapshotIndex", 3},
                                                             {"flippedSnapshotIndex", 4},
                                                             {"flippedViaIds", {"medio"}}}));
    EXPECT_EQ(body["mapping"].size(), 3u);
    EXPECT_EQ(body["allowLabelMismatch"], false);
    EXPECT_EQ(controller->state().step, AiAlignmentStep::proposal);
    EXPECT_FALSE(controller->state().busy);
}

TEST_F(ControllerSubmissionTest, TakesHeldBackDifferentlyAreNotSent) {
    // The takes are held back by 1.0 ms and 1.5 ms. That half millisecond would pass for a
    // difference between the takes themselves, so the round is stopped before any request.
    openAt(probeRound(0.001, 0.0015));
    complete(controller->submitMeasurements(false));
    EXPECT_TRUE(sent().isEmpty());
    const AiAlignmentFlowState& state = controller->state();
    EXPECT_EQ(state.errorMessage, "The audio reference changed between the two captures — they cannot be compared. "
                                  "Measure both again, without touching the audio input.");
    // The round keeps its purpose and the step is not left at submitting, so measuring again is
    // possible.
    EXPECT_EQ(state.measurementPurpose, "set_b");
    EXPECT_NE(state.step, AiAlignmentStep::submitting);
}

TEST_F(ControllerSubmissionTest, RefusalsOfTheRound) {
    // Two mismatches surround an entry with another code and no text. That entry must appear
    // neither in the joined message nor in the details.
    const nlohmann::json mismatch = nlohmann::json::array(
        {Script::error("ROTULO_INCOMPATIVEL", "via 1 parece um tweeter"), Script::error("OUTRO", ""),
         Script::error("ROTULO_INCOMPATIVEL", "via 2 parece um woofer")});
    struct Case {
        const char* name;
        ScriptedAnswer refusal;
        // True sends the round through confirmLabelMismatch instead of a plain submission.
        bool allowMismatch;
        AiAlignmentStep step;
        // Empty when the outcome must show no error at all.
        std::optional<QString> message;
        QStringList details;
        bool asksToConfirmLabels;
    };
    // The same 422 reads differently before and after confirming. At first the mismatch texts form
    // the message and a confirmation is asked for; once confirmed, the title is the message, the
    // texts become details and the question is not repeated. A 409 is no error but a cue to
    // re-read the session. A known code replaces the service's title "Muitas" with the app's own
    // wording and keeps "espere" as a detail.
    const std::vector<Case> cases{
        {"a label mismatch", Script::refusal(422, "Rótulos", mismatch), false, AiAlignmentStep::measuring,
         QString("via 1 parece um tweeter\nvia 2 parece um woofer"), {}, true},
        {"a label mismatch after confirming", Script::refusal(422, "Rótulos", mismatch), true,
         AiAlignmentStep::measuring, QString("Rótulos"), {"via 1 parece um tweeter", "via 2 parece um woofer"}, false},
        {"the session moved on", Script::refusal(409, "Conflito"), false, AiAlignmentStep::proposal, std::nullopt, {},
         false},
        {"a refusal with a known code",
         Script::refusal(429, "Muitas", nlohmann::json::array({Script::error("LIMITE_DE_USO", "espere")})), false,
         AiAlignmentStep::measuring,
         QString("Too many sessions in a short time. Wait a few minutes and try again."), {"espere"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAt(probeRound());
        // Queued after openAt, so the refusal meets the submission and not a request made while
        // opening.
        server.answerOnce(Script::sessionPath(id, "measurements"), c.refusal);
        // The re-read after a 409 finds the service at a question.
        server.answerOnce(Script::sessionPath(id),
                          ScriptedAnswer::json(200, Script::view(id, "aguardando_aprovacao", 1,
                                                                 Script::interrupt("i-1", "approval", 1))));
        if (c.allowMismatch)
            complete(controller->confirmLabelMismatch());
        else
            complete(controller->submitMeasurements(false));
        ASSERT_EQ(sent().size(), 1);
        EXPECT_EQ(nlohmann::json::parse(sent().front().body.toStdString())["allowLabelMismatch"], c.allowMismatch);
        const AiAlignmentFlowState& state = controller->state();
        EXPECT_EQ(state.step, c.step);
        EXPECT_EQ(state.errorMessage, c.message);
        EXPECT_EQ(state.errorDetails, c.details);
        EXPECT_EQ(state.needsLabelConfirmation, c.asksToConfirmLabels);
        EXPECT_FALSE(state.busy);
        EXPECT_EQ(state.captures.size(), 3) << "a refused round keeps its captures";
        // Ends this case's controller before openAt builds the next. The state reference above
        // points into it and must not be used past here.
        controller.reset();
    }
}

// A round the service took but whose answer the app cannot read stays complete, to be sent again.
TEST_F(ControllerSubmissionTest, AnAcceptedAnswerThatCannotBeReadLeavesTheRoundToSendAgain) {
    openAt(probeRound());
    // The status is a success, but the body is not a session view.
    server.answerOnce(Script::sessionPath(id, "measurements"), ScriptedAnswer::json(200, {{"stage", "2"}}));
    complete(controller->submitMeasurements(false));
    const AiAlignmentFlowState& state = controller->state();
    EXPECT_EQ(state.step, AiAlignmentStep::measuring);
    EXPECT_FALSE(state.busy);
    // Fatal because the next check reads the message through the optional.
    ASSERT_TRUE(state.errorMessage);
    EXPECT_TRUE(state.errorMessage->startsWith("The server's answer could not be read")) << state.errorMessage->toStdString();
    EXPECT_EQ(state.captures.size(), 3);
    EXPECT_TRUE(controller->completedRoundWaits());
}

TEST_F(ControllerSubmissionTest, ADemoRoundSendsTheServicesPayloadOnceAndFetchesItsOwnEachRound) {
    // Three snapshots for three readings: one complete, one without coherence and one that is a
    // string instead of an object.
    const nlohmann::json demoSetA = {
        {"purpose", "set_a"},
        {"export",
         {{"snapshots",
           {{{"frequenciesHz", {100, 200}}, {"magnitudeDb", {-1, -2}}, {"phaseDeg", {0, 5}}, {"coherence", {0.9, 0.8}}},
            {{"frequenciesHz", {300}}, {"magnitudeDb", {-3}}, {"phaseDeg", {7}}},
            "not an object"}}}}};
    // Both payloads are in place before the demo starts, since starting it fetches "set_a" at
    // once.
    script.setDemoPayload("set_a", demoSetA);
    script.setDemoPayload("set_b", {{"purpose", "set_b"}, {"export", {{"snapshots", nlohmann::json::array()}}}});
    openAt({}, true);
    ASSERT_TRUE(controller->state().isDemo);
    ASSERT_TRUE(controller->demoPayload());
    EXPECT_EQ(*controller->demoPayload(), demoSetA);
    EXPECT_EQ(controller->state().measurementPurpose, "set_a");
    EXPECT_FALSE(controller->state().busy);

    const std::optional<AlignmentTfFrame> first = controller->demoTargetFor(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->magnitudeDb, (QList<double>{-1, -2}));
    const std::optional<AlignmentTfFrame> second = controller->demoTargetFor(1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->coherence.isEmpty()) << "a snapshot without coherence";
    EXPECT_FALSE(controller->demoTargetFor(2)) << "an entry that is not an object";
    // Index 3 lies past the three snapshots and yields nothing, just as the string entry does.
    EXPECT_FALSE(controller->demoTargetFor(3));

    // The service asks for the next round: its payload is fetched, not the one just sent.
    script.scriptViews(id, {Script::view(id, "aguardando", 1, Script::interrupt("i-2", "measurement_request", 2,
                                                                                 {{"purpose", "set_b"}}))});
    complete(controller->submitMeasurements(false));
    ASSERT_EQ(sent().size(), 1);
    // The demo payload goes out as the service gave it, even with the malformed third snapshot.
    // Plain json is compared here, so key order is not part of this check.
    EXPECT_EQ(nlohmann::json::parse(sent().front().body.toStdString()), demoSetA);
    // The next payload may still be on its way when the submission completes, so this polls until
    // the purpose has changed and the controller is idle.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return controller->state().measurementPurpose == "set_b" && !controller->state().busy; }));
    ASSERT_TRUE(controller->demoPayload());
    EXPECT_EQ((*controller->demoPayload())["purpose"], "set_b");
    // One fetch for starting the demo and one for "set_b"; submitting causes no extra fetch.
    EXPECT_EQ(server.requestsTo(Script::sessionPath(id, "demo-payload")).size(), 2);
}

TEST_F(ControllerSubmissionTest, AFailedDemoFetch) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        AiAlignmentStep step;
        std::optional<QString> message;
    };
    // A 409 leads to a re-read and on to the proposal without a message. Any text the service
    // gives with the 422 is shown as it came, and the flow ends in the error step, unlike a
    // refused submission, which stays at measuring.
    const std::vector<Case> cases{
        {"the session moved on", Script::refusal(409, "Conflito"), AiAlignmentStep::proposal, std::nullopt},
        {"refused", Script::refusal(422, "Propósito desconhecido"), AiAlignmentStep::error,
         QString("Propósito desconhecido")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the fetch made by starting the demo succeed, so that only the explicit one below is
        // refused.
        script.setDemoPayload("set_a", {{"purpose", "set_a"}});
        openAt({}, true);
        server.answerOnce(Script::sessionPath(id, "demo-payload"), c.answer);
        // Serves the re-read that follows the 409.
        server.answerOnce(Script::sessionPath(id),
                          ScriptedAnswer::json(200, Script::view(id, "aguardando_aprovacao", 1,
                                                                 Script::interrupt("i-1", "approval", 1))));
        complete(controller->prepareDemoMeasurement("set_a"));
        EXPECT_EQ(controller->state().step, c.step);
        EXPECT_EQ(controller->state().errorMessage, c.message);
        EXPECT_FALSE(controller->state().busy);
        controller.reset();
    }
}

}  // namespace
}  // namespace quorvalen

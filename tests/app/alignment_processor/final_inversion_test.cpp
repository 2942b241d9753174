/*
 * Drives the last check of a session, in which the tweeter's polarity is flipped, the sum is
 * measured again and the service decides whether the flip stays. Reading a verification view
 * starts the check; it calls the live start, then the capture, and posts the result to the
 * service's resume path. The fixture supplies these callbacks and steps a virtual clock until the
 * flow rests on verdict or completed. Server answers must be queued before the step that asks for
 * them, and open gives each case a new session and a reset processor.
 */
#include "alignment_over_processor_fixture.h"
#include "core/async/detach.h"

namespace quorvalen {
namespace {

using namespace testing;
using Script = AlignmentServiceScript;

// The text shared by a check that times out, one that cannot start and one that receives a
// malformed answer.
const char* const kFlipFailure =
    "Could not flip the way on the processor — without it the second measurement would come out identical to the "
    "first and there would be nothing to compare. Check the connection to the device and tap Measure again.";

// The final inversion check of a session over the simulated processor. The test plays the measuring
// side: its live start prepares the processor as a capture would, its capture stores a sum.
class FinalInversionTest : public AlignmentOverProcessorFixture {
protected:
    void SetUp() override {
        AlignmentOverProcessorFixture::SetUp();
        open();
    }

    // A new controller over the processor with every channel playing, its session at its first round.
    void open() {
        // The test's switches and the landing rule are reset here because the loops call open once
        // per case. A case that needs other values has to set them after this call.
        makeAlignment();
        processor.setState(playing(ProcessorProfile::lumetra()));
        capturesOnTime = true;
        polarityStuckOnceCaptured = false;
        processor.setLandingRule({});
        liveAt.reset();
        capturedAt.reset();
        alignment->setLiveCapture({.start = [this] { return startLive(); },
                                   .stop = [this]() -> QCoro::Task<void> {
                                       alignment->emitChanges({.isLive = false});
                                       co_return;
                                   },
                                   .capture = [this] { captureSum(); },
                                   .storing = {}});
        ASSERT_TRUE(drive(slotOf(alignment->init(nullptr))));
        ASSERT_TRUE(drive(slotOf(alignment->startSession({.vias = vias()}))));
        ASSERT_TRUE(alignment->state().session);
        // The view helpers build their JSON from this id, so a view made before open still carries
        // the id of the session before it.
        id = alignment->state().session->sessionId;
    }

    static QList<AiViaConfig> vias() { return {{"grave", "grave", {}, {0, 1}}, {"agudo", "tweeter", {}, {2}}}; }

    // Goes live only after the processor is prepared, and by then the tweeter is already inverted.
    // A problem in the preparation is shown as an error and leaves liveAt empty, which is how a
    // test can tell that nothing was measured.
    QCoro::Task<void> startLive() {
        auto operation = std::make_shared<CaptureOperation>();
        auto preparing = alignment->processorSide().prepareProcessorForCapture(operation);
        const std::optional<QString> problem = co_await std::move(preparing);
        if (problem) {
            alignment->emitChanges({.errorMessage = *problem});
            co_return;
        }
        liveAt = clock.now();
        alignment->emitChanges({.isLive = true});
    }
    void captureSum() {
        // Returning without a sum leaves the check waiting, which is how the tests reach its
        // time-out.
        if (!capturesOnTime) return;
        // Installed at the capture and not earlier: the flip before it has to land, and just the
        // later write that would restore channel 2 is dropped.
        if (polarityStuckOnceCaptured)
            processor.setLandingRule([](const QString& command) { return !command.startsWith("[6][2]"); });
        capturedAt = clock.now();
        ViaCapture sum;
        sum.id = "sum";
        sum.frequenciesHz = {100.0, 1000.0};
        sum.magnitudeDb = {-2.0, -1.0};
        sum.phaseDeg = {5.0, 10.0};
        sum.coherence = {0.9, 0.95};
        sum.appliedDelaySeconds = 0.001;
        // The capture callback is no coroutine and cannot wait, so the sending goes on by itself
        // while the test steps the clock.
        detach(alignment->sendFinalInversion(sum, nullptr), "test_final_inversion");
    }

    // The verification whose report inverts the tweeter.
    nlohmann::json verification() const {
        return Script::view(id, "aguardando_verificacao", 4,
                            Script::interrupt("v-1", "verification", 4,
                                              {{"report", {{"inversion_to_apply", {{"via_ids", {"agudo"}}}}}}}));
    }
    // The ways to invert stay in the concluded view; the confirmed flag alone says whether the
    // inversion is kept.
    nlohmann::json concluded(bool confirmed) const {
        return Script::view(id, "concluida", 4, std::nullopt,
                            {{"verification",
                              {{"inversion_confirmation", {{"confirmed", confirmed}}},
                               {"inversion_to_apply", {{"via_ids", {"agudo"}}}}}}});
    }
    // The service's view of the verification is read; the check starts from it.
    void reachVerification() {
        server.answerOnce(Script::sessionPath(id), ScriptedAnswer::json(200, verification()));
        ASSERT_TRUE(drive(slotOf(alignment->resync())));
    }
    // Moves the clock on in small steps until the check ended on a step; the time it ended.
    std::optional<Millis> untilSettled() {
        // 10000 steps of 10 ms allow 100 s of virtual time, well above the 35 s of the longest
        // time-out tested here. An empty result means the check never came to rest.
        for (int i = 0; i < 10000; ++i) {
            step();
            const AiAlignmentFlowState& state = alignment->state();
            // The step is not enough by itself: while the flow is busy, a verdict on screen does
            // not yet mean that the check has ended.
            if (!state.busy && (state.step == AiAlignmentStep::verdict || state.step == AiAlignmentStep::completed))
                return clock.now();
        }
        return std::nullopt;
    }
    QList<nlohmann::json> confirmations() const { return script.bodiesOf(id, "resume"); }
    // Counts by session path, so the posts of earlier cases, made under other sessions, stay out.
    int resumePosts() const { return static_cast<int>(server.requestsTo(Script::sessionPath(id, "resume")).size()); }

    QString id;
    bool capturesOnTime = true;
    bool polarityStuckOnceCaptured = false;
    std::optional<Millis> liveAt;
    std::optional<Millis> capturedAt;
};

TEST_F(FinalInversionTest, TheServicesAnswerDecidesWhetherTheInversionStays) {
    const QString unavailable = "Indisponível";
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> refusals;
        // What the re-read after each refusal finds.
        bool rereadsVerification;
        std::optional<bool> serviceConfirms;
        int posts;
        AiAlignmentStep step;
        std::optional<bool> result;
        bool tweeterInverted;
        std::optional<QString> error;
    };
    // The kind of refusal decides what follows. After a 409 the session is read again and found
    // concluded, so nothing more is posted. After a 503 the re-read still finds the question open
    // and the confirmation is posted once more; a second 503 stops on the verdict with the tweeter
    // left inverted, as the answer is still unknown. A 422 is final for this confirmation, so the
    // polarity goes back.
    const std::vector<Case> cases{
        {"confirmed", {}, false, true, 1, AiAlignmentStep::completed, true, true, std::nullopt},
        {"not confirmed", {}, false, false, 1, AiAlignmentStep::completed, false, false, std::nullopt},
        {"a 409 finishes with the session read again", {Script::refusal(409, "Conflito")}, false, true, 1,
         AiAlignmentStep::completed, true, true, std::nullopt},
        {"a 503 is posted once more", {Script::refusal(503, unavailable)}, true, true, 2,
         AiAlignmentStep::completed, true, true, std::nullopt},
        {"two 503s end on the verdict", {Script::refusal(503, unavailable), Script::refusal(503, unavailable)}, true,
         std::nullopt, 2, AiAlignmentStep::verdict, std::nullopt, true, unavailable},
        {"a 422 puts the polarity back", {Script::refusal(422, "Confirmação inválida")}, true, std::nullopt, 1,
         AiAlignmentStep::verdict, std::nullopt, false, QString("Confirmação inválida")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        reachVerification();
        // Each refusal is paired with the view that the read following it will find. The two are
        // queued on different paths, one for the post and one for the read.
        for (const ScriptedAnswer& refusal : c.refusals) {
            server.answerOnce(Script::sessionPath(id, "resume"), refusal);
            server.answerOnce(Script::sessionPath(id),
                              ScriptedAnswer::json(200, c.rereadsVerification ? verification() : concluded(true)));
        }
        if (c.serviceConfirms) script.scriptViews(id, {concluded(*c.serviceConfirms)});

        ASSERT_TRUE(untilSettled());
        const AiAlignmentFlowState& state = alignment->state();
        EXPECT_EQ(state.step, c.step);
        EXPECT_EQ(state.errorMessage, c.error);
        EXPECT_EQ(resumePosts(), c.posts);
        EXPECT_EQ(alignment->finalInversionResult(), c.result);
        EXPECT_EQ(processor.state().channels[2].inverted, c.tweeterInverted);
        // The inversion may touch the tweeter's channel 2 but not the woofer's channels 0 and 1.
        EXPECT_FALSE(processor.state().channels[0].inverted || processor.state().channels[1].inverted);
        EXPECT_EQ(alignment->finalInvertedViaLabels(), "Way 2");
        // Once the service has decided, no record of a polarity to restore may remain.
        if (c.result) EXPECT_TRUE(alignment->processorSide().probePolarityRecord().empty());
        // The body of the confirmation is examined in the two cases without a refusal, where
        // exactly one post exists.
        if (!c.refusals.empty() || !c.serviceConfirms) continue;

        ASSERT_EQ(confirmations().size(), 1);
        const nlohmann::json body = confirmations().front();
        EXPECT_EQ(body["decision"], "approve");
        EXPECT_EQ(body["interruptId"], "v-1");
        EXPECT_EQ(body["confirmation"]["invertedViaIds"], nlohmann::json::array({"agudo"}));
        const nlohmann::json& snapshot = body["confirmation"]["snapshot"];
        EXPECT_EQ(snapshot["name"], "soma");
        EXPECT_TRUE(snapshot["role"].is_null());
        EXPECT_EQ(snapshot["measurementState"], "summed");
        EXPECT_EQ(snapshot["appliedDelaySeconds"], 0.001);
    }
}

TEST_F(FinalInversionTest, TheCaptureComesAfterTheLastSumsDurationAndTheCheckGivesUpThirtySecondsLater) {
    struct Case {
        const char* name;
        bool captures;
        Millis expectedAfterLive;
    };
    const std::vector<Case> cases{
        {"captured after the last sum's 5 s", true, Millis(5000)},
        {"no capture: the check times out at 35 s", false, Millis(35000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        capturesOnTime = c.captures;
        // Has to be set before the verification is read, since that read starts the check. The
        // limit follows from it: 5 s for the sum plus 30 s of waiting gives the 35 s of the second
        // case.
        alignment->setSummedCaptureDuration(Millis(5000));
        script.scriptViews(id, {concluded(true)});
        reachVerification();
        const std::optional<Millis> settled = untilSettled();
        ASSERT_TRUE(settled && liveAt);
        // The first case is timed at its capture, the second at the end of the check. Both count
        // from the moment of going live, so the time spent preparing the processor does not
        // matter.
        const Millis at = c.captures ? *capturedAt : *settled;
        EXPECT_GE(at - *liveAt, c.expectedAfterLive);
        // A check that gives up puts the polarity back before it shows the verdict.
        EXPECT_LE(at - *liveAt, c.expectedAfterLive + (c.captures ? Millis(20) : Millis(1000)));
        EXPECT_EQ(processor.state().channels[2].inverted, c.captures) << "a check that gave up puts the polarity back";
        if (!c.captures) {
            EXPECT_EQ(alignment->state().step, AiAlignmentStep::verdict);
            EXPECT_EQ(alignment->state().errorMessage,
                      kFlipFailure);
            EXPECT_EQ(resumePosts(), 0);
        }
    }
}

TEST_F(FinalInversionTest, ACheckThatCannotStartShowsWhyAndInvertsNothing) {
    struct Case {
        const char* name;
        QStringList waysToInvert;
        bool processorAttached;
    };
    // The way sub is not among the session's ways and so has no channels to flip. In the other
    // case the way is known but there is no processor to write to.
    const std::vector<Case> cases{
        {"a way without declared channels", {"sub"}, true},
        {"no processor", {"agudo"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (!c.processorAttached) alignment->setAutomation(nullptr);
        // Built after open so that it carries this case's session id; the list of ways is then
        // replaced.
        nlohmann::json view = verification();
        view["pendingInterrupt"]["report"]["inversion_to_apply"]["via_ids"] = nlohmann::json::array();
        for (const QString& way : c.waysToInvert) view["pendingInterrupt"]["report"]["inversion_to_apply"]["via_ids"].push_back(way.toStdString());
        server.answerOnce(Script::sessionPath(id), ScriptedAnswer::json(200, view));
        ASSERT_TRUE(drive(slotOf(alignment->resync())));
        ASSERT_TRUE(untilSettled());
        EXPECT_EQ(alignment->state().step, AiAlignmentStep::verdict);
        EXPECT_EQ(alignment->state().errorMessage,
                  kFlipFailure);
        EXPECT_FALSE(liveAt) << "nothing was measured";
        EXPECT_FALSE(processor.state().channels[2].inverted);
        EXPECT_FALSE(alignment->runsFinalInversionCheck());
    }
}

TEST_F(FinalInversionTest, AfterAnUnfinishedCheckTheVerdictsAnswersFinishIt) {
    const QString stuck = "Could not restore the polarity on the processor — nothing was measured. Check the "
                          "connection to the device and tap Measure again.";
    using Answer = QCoro::Task<void> (AiAlignmentController::*)();
    struct Case {
        const char* name;
        bool polarityStuck;
        Answer answer;
        // What the re-read of the answer finds, when the answer reads the session again.
        std::optional<nlohmann::json> reread;
        int posts;
        AiAlignmentStep step;
        std::optional<QString> error;
        std::optional<bool> result;
    };
    // With the polarity stuck, the service has already declined the inversion, so either answer
    // just finishes the restoring and the count stays at one post. In the third case two 503s have
    // used up two posts, and approving sends a third because the same question is still open. In
    // the last the re-read finds question v-2 in place of v-1, so the old confirmation is not sent
    // and the count stays at two.
    const std::vector<Case> cases{
        {"approve after a polarity that would not go back", true, &AiAlignmentController::approve, std::nullopt, 1,
         AiAlignmentStep::completed, std::nullopt, false},
        {"reject does the same", true, &AiAlignmentController::reject, std::nullopt, 1, AiAlignmentStep::completed,
         std::nullopt, false},
        {"the confirmation still awaited is posted again", false, &AiAlignmentController::approve, verification(), 3,
         AiAlignmentStep::completed, std::nullopt, false},
        {"the service moved to another question", false, &AiAlignmentController::approve,
         Script::view(id, "aguardando_verificacao", 4, Script::interrupt("v-2", "verification", 4)), 2,
         AiAlignmentStep::verdict, QString("Timed out talking to the backend."), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // Set after open, which clears it.
        polarityStuckOnceCaptured = c.polarityStuck;
        // Two refusals are needed, since the check posts again by itself after the first. Both
        // re-reads find the question still open, so the check stops on the verdict with its
        // confirmation unanswered.
        if (!c.polarityStuck)
            for (int i = 0; i < 2; ++i) {
                server.answerOnce(Script::sessionPath(id, "resume"), Script::refusal(503, "Indisponível"));
                server.answerOnce(Script::sessionPath(id), ScriptedAnswer::json(200, verification()));
            }
        script.scriptViews(id, {concluded(false)});
        reachVerification();
        ASSERT_TRUE(untilSettled());
        ASSERT_EQ(alignment->state().step, AiAlignmentStep::verdict);
        if (c.polarityStuck) {
            EXPECT_EQ(alignment->state().errorMessage, stuck);
            // The service has answered, but no result is given out while the processor still holds
            // the wrong polarity.
            EXPECT_EQ(alignment->finalInversionResult(), std::nullopt);
            EXPECT_TRUE(alignment->holdsFinalInversionView());
            // Lets polarity writes land again, so that the answer below can finish what the check
            // could not.
            processor.setLandingRule({});
        } else {
            EXPECT_TRUE(alignment->awaitsFinalConfirmation());
        }
        if (c.reread) {
            nlohmann::json reread = *c.reread;
            // The cases were built before this round's open, so their view has an older session id
            // and needs the current one.
            reread["sessionId"] = id.toStdString();
            server.answerOnce(Script::sessionPath(id), ScriptedAnswer::json(200, reread));
        }
        ASSERT_TRUE(drive(slotOf((alignment.get()->*c.answer)())));
        ASSERT_TRUE(untilSettled());
        const AiAlignmentFlowState& state = alignment->state();
        EXPECT_EQ(state.step, c.step);
        EXPECT_EQ(state.errorMessage, c.error);
        EXPECT_EQ(resumePosts(), c.posts);
        EXPECT_EQ(alignment->finalInversionResult(), c.result);
        // An empty optional does not equal false, so the case without a result skips this check.
        if (c.result == false) EXPECT_FALSE(processor.state().channels[2].inverted);
    }
}

TEST_F(FinalInversionTest, LeavingTheSessionDuringTheCheckEndsIt) {
    // Without a capture the check stays live and waiting, which gives the test a moment to leave
    // in the middle of it.
    capturesOnTime = false;
    reachVerification();
    for (int i = 0; i < 2000 && !alignment->state().isLive; ++i) step();
    ASSERT_TRUE(alignment->state().isLive);
    ASSERT_TRUE(processor.state().channels[2].inverted);
    alignment->abandonSession();
    ASSERT_TRUE(alignment->leaving());
    // Leaving is asynchronous: the polarity is restored and the flow is back at config once this
    // slot is filled.
    ASSERT_TRUE(drive(*alignment->leaving()));
    ASSERT_EQ(alignment->state().step, AiAlignmentStep::config);
    EXPECT_FALSE(processor.state().channels[2].inverted);
    // 4000 steps move the clock on by 40 s, more than the 35 s after which the check in the timing
    // test gives up.
    for (int i = 0; i < 4000; ++i) step();
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::config) << "the check's time-out does not outlive its session";
    EXPECT_FALSE(alignment->state().errorMessage);
    EXPECT_FALSE(alignment->runsFinalInversionCheck());
}

TEST_F(FinalInversionTest, AMalformedAnswerFailsTheCheckAndPutsThePolarityBack) {
    struct Case {
        const char* name;
        bool refusedFirst;
    };
    const std::vector<Case> cases{
        {"the answer to the confirmation", false},
        {"the re-read after a refusal", true},
    };
    nlohmann::json malformed = Script::view("s-1", "concluida", 4);
    // The stage is a number in the other views, so text in its place makes the view unreadable
    // however it arrives.
    malformed["stage"] = "four";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        reachVerification();
        // The malformed view comes either as the reply to the post or in the read after a 503.
        // Both end with one post: an unreadable re-read does not lead to a second attempt.
        if (c.refusedFirst) {
            server.answerOnce(Script::sessionPath(id, "resume"), Script::refusal(503, "Indisponível"));
            server.answerOnce(Script::sessionPath(id), ScriptedAnswer::json(200, malformed));
        } else {
            server.answerOnce(Script::sessionPath(id, "resume"), ScriptedAnswer::json(200, malformed));
        }
        ASSERT_TRUE(untilSettled());
        EXPECT_EQ(alignment->state().step, AiAlignmentStep::verdict);
        EXPECT_EQ(alignment->state().errorMessage,
                  kFlipFailure);
        // Unlike two 503s in a row, which leave the tweeter inverted, an unreadable answer ends
        // the check and takes the inversion back.
        EXPECT_FALSE(processor.state().channels[2].inverted);
        EXPECT_FALSE(alignment->runsFinalInversionCheck());
        EXPECT_EQ(resumePosts(), 1);
    }
}

}  // namespace
}  // namespace quorvalen

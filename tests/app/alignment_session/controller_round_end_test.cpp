/*
 * Runs measurement rounds through the controller's live side and checks what reaches the scripted
 * service when a round ends. A test opens a session, goes live, plays frames into a fake engine
 * and captures way after way; the capture that completes the round posts it, and the scripted
 * answer decides the next step. Refusals scripted for a single request show how a round is kept,
 * redone and sent again. The inversion tests enter a live check by re-reading the session, and the
 * demo tests let the app's demo engine play payloads fetched from the service. Assertions read the
 * recorded request bodies back, so they judge what was really sent.
 */
#include <gtest/gtest.h>

#include "app/alignment_session/measurement_fixture.h"
#include "core/async/detach.h"
#include "utils/wav_codec.h"

namespace quorvalen {
namespace {

using namespace testing;
using Script = AlignmentServiceScript;

// A round measured through the controller's live side until the service has it, and the final
// inversion check measured the same way.
class RoundEndTest : public MeasurementFixture {
protected:
    // Dereferences the session without a check, so a test may call it only once a session is open.
    QString sessionId() const { return alignment->state().session->sessionId; }
    // Every round the service received, refused ones included.
    QList<nlohmann::json> sentRounds() const {
        // The list is rebuilt from the server's record at each call, so a repeated call also sees
        // rounds that arrived in between. Parsing throws on a body that is not JSON, which fails
        // the test.
        QList<nlohmann::json> bodies;
        for (const RecordedRequest& request : server.requestsTo(Script::sessionPath(sessionId(), "measurements")))
            bodies.append(nlohmann::json::parse(request.body.toStdString()));
        return bodies;
    }

    // Plays frames and a level good enough to capture on the interface engine.
    void playCapturable() {
        interfaceEngine->play(frameWith(0.9));
        interfaceEngine->playLevel(loudLevel());
    }
    // Captures the current way of the interface engine from a live start.
    void measureCurrentWay() {
        // A failed ASSERT leaves only this helper, not the test that called it. The callers
        // therefore check the number of sent rounds themselves right after measuring.
        goLive();
        playCapturable();
        ASSERT_TRUE(alignment->state().canCapture());
        ASSERT_TRUE(drive(alignment->captureCurrent()));
    }
};

// With two declared ways the first capture must send nothing and the second must send the round
// without any call to advance().
TEST_F(RoundEndTest, TheLastCaptureOfARoundSendsItAndTheAnswerLeadsOn) {
    openMeasuring(AlignmentEngineKind::interface, ways(2));
    measureCurrentWay();
    EXPECT_TRUE(sentRounds().empty()) << "the round still misses a way";
    measureCurrentWay();

    ASSERT_EQ(sentRounds().size(), 1);
    const nlohmann::json body = sentRounds().front();
    EXPECT_EQ(body["purpose"], "set_a");
    EXPECT_EQ(body["export"]["engine"], "qt");
    EXPECT_EQ(body["export"]["sampleRate"], 48000);
    // One snapshot is exported for each of the two ways, and the mapping lists them in the order
    // they were declared, so index 0 is "grave" and index 1 is "medio".
    EXPECT_EQ(body["export"]["snapshotCount"], 2);
    ASSERT_EQ(body["mapping"].size(), 2);
    EXPECT_EQ(body["mapping"][0]["viaId"], "grave");
    EXPECT_EQ(body["mapping"][1]["viaId"], "medio");
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::proposal) << "the service's answer is derived";
    EXPECT_FALSE(alignment->state().busy);
}

TEST_F(RoundEndTest, AHeldSweepCurveIsSentOnlyOnceNextReleasesIt) {
    openMeasuring(AlignmentEngineKind::sweep, ways(1));
    // Without the automatic advance the stored curve is held, so the capture of the single way
    // fills the round but does not send it.
    alignment->cancelAutoAdvance();
    captureRepeatableSweep();
    ASSERT_TRUE(alignment->holdsStoredCurve());
    // Moves the clock 20 s on, so that a timer still armed to advance the curve would fire here
    // and show up as a sent round.
    clock.advance(Millis(20000));
    settle();
    EXPECT_TRUE(sentRounds().empty()) << "a curve held by hand keeps the round";

    alignment->advance();
    // Both conditions are needed: the request is recorded before its answer has been handled, and
    // busy alone may already be false before the send begins. The settle that follows gives a
    // wrong second send time to appear.
    ASSERT_TRUE(driveUntil([&] { return !sentRounds().isEmpty() && !alignment->state().busy; }));
    settle();
    EXPECT_EQ(sentRounds().size(), 1);
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::proposal);
}

TEST_F(RoundEndTest, NextSendsARefusedRoundAgainButNotWhileAPreviousCaptureIsRedone) {
    const nlohmann::json mismatch =
        nlohmann::json::array({Script::error("ROTULO_INCOMPATIVEL", "via 1 parece um tweeter")});
    openMeasuring(AlignmentEngineKind::interface, ways(1));
    // The refusal is scripted for one request, so the same round sent later in the test gets the
    // service's ordinary answer.
    server.answerOnce(Script::sessionPath(sessionId(), "measurements"), Script::refusal(422, "Rótulos", mismatch));
    measureCurrentWay();
    ASSERT_EQ(sentRounds().size(), 1);
    ASSERT_TRUE(alignment->state().needsLabelConfirmation);
    // After the refusal the round still has its captures and the controller counts it as waiting,
    // which is the condition under which Next would send it again.
    ASSERT_TRUE(alignment->completedRoundWaits());

    // While the redo waits for the engine to stop, the capture is still stored: Next sends nothing.
    interfaceEngine->heldStop = AsyncSlot<Nothing>{};
    // The empty slot in heldStop keeps the engine's stop pending, so the redo hangs midway. The
    // round still looks complete then, yet completedRoundWaits() must already say no, or Next
    // would send a capture that is about to be dropped.
    AsyncSlot<Nothing> redo = slotOf(alignment->redoPreviousCapture());
    settle();
    ASSERT_FALSE(redo.isDone());
    ASSERT_TRUE(alignment->state().isRoundComplete());
    EXPECT_FALSE(alignment->completedRoundWaits());
    alignment->advance();
    settle();
    // The slot is completed before it is removed: completing it releases the redo that waits on
    // it, and removing it keeps the stop of the next capture from being held as well.
    interfaceEngine->heldStop->complete({});
    interfaceEngine->heldStop.reset();
    ASSERT_TRUE(drive(redo));
    settle();
    // Still the one refused round, so the advance() made during the redo neither sent anything nor
    // left a send behind for later.
    EXPECT_EQ(sentRounds().size(), 1);
    EXPECT_EQ(alignment->state().viaIndex, 0) << "the redo dropped the capture";

    measureCurrentWay();
    ASSERT_EQ(sentRounds().size(), 2) << "the round is complete again and goes out";
    // Sending again after a label refusal does not by itself accept the mismatch; the flag goes
    // out as false.
    EXPECT_EQ(sentRounds().back()["allowLabelMismatch"], false);
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::proposal);
}

TEST_F(RoundEndTest, NextGivesAProbesPolarityBackBeforeItSends) {
    openMeasuring(AlignmentEngineKind::interface, ways(1));
    // A 503 carries no label complaint, so this round waits complete with nothing to confirm and
    // Next can send it straight away.
    server.answerOnce(Script::sessionPath(sessionId(), "measurements"), Script::refusal(503, "Indisponível"));
    measureCurrentWay();
    ASSERT_EQ(sentRounds().size(), 1);
    ASSERT_TRUE(alignment->completedRoundWaits());
    // A flip left owed on the processor, as a probe take leaves it.
    const AlignmentProcessorSide::Automation automation = alignment->processorSide().automation();
    ASSERT_TRUE(automation);
    // The flip is entered in the side's own probe record, and that record is how advance() knows
    // which channels to turn back before sending.
    const AsyncSlot<AutomationResult> flipping =
        slotOf(automation->flipPolarity({0}, alignment->processorSide().startProbeRecord(), nullptr));
    ASSERT_TRUE(driveUntil([&] { return flipping.isDone(); }));
    // Without this precondition the later check for an upright channel 0 would also pass if the
    // flip had never happened.
    ASSERT_TRUE(processor.state().channels[0].inverted);

    alignment->advance();
    ASSERT_TRUE(driveUntil([&] { return sentRounds().size() == 2 && !alignment->state().busy; }));
    EXPECT_FALSE(processor.state().channels[0].inverted) << "the polarity went back before the round went out";
    // An empty record means no flip is owed any more, so the polarity would not be turned back a
    // second time.
    EXPECT_TRUE(alignment->processorSide().probePolarityRecord().empty());
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::proposal);
}

// The final inversion check over the real live start: its preparation flips the way on the simulated
// processor, the played frames are captured when the last sum's time has passed.
class FinalInversionLiveTest : public RoundEndTest {
protected:
    // The report names "medio" as the way to invert. It is the second of the two ways, which is
    // why the tests look at channel 1 of the processor.
    nlohmann::json verification() const {
        return Script::view(sessionId(), "aguardando_verificacao", 4,
                            Script::interrupt("v-1", "verification", 4,
                                              {{"report", {{"inversion_to_apply", {{"via_ids", {"medio"}}}}}}}));
    }
    // The view after a confirmed check. Its "confirmed" flag is what finalInversionResult() later
    // gives back as true.
    nlohmann::json concluded() const {
        return Script::view(sessionId(), "concluida", 4, std::nullopt,
                            {{"verification",
                              {{"inversion_confirmation", {{"confirmed", true}}},
                               {"inversion_to_apply", {{"via_ids", {"medio"}}}}}}});
    }
    // The session at its verification, the check live with the way flipped.
    void reachLiveCheck() {
        openMeasuring(AlignmentEngineKind::interface, ways(2));
        // The verification view answers just the re-read below. The concluded view stays queued
        // until the confirmation is posted and then completes the session.
        script.scriptViews(sessionId(), {concluded()});
        server.answerOnce(Script::sessionPath(sessionId()), ScriptedAnswer::json(200, verification()));
        ASSERT_TRUE(drive(slotOf(alignment->resync())));
        ASSERT_TRUE(driveUntil([&] { return alignment->state().isLive; }))
            << alignment->state().errorMessage.value_or("").toStdString();
        // Noted as soon as the check is live, since the capture time is measured from here.
        liveAt = clock.now();
        ASSERT_TRUE(alignment->finalInversionCapturePending());
        ASSERT_TRUE(processor.state().channels[1].inverted) << "the preparation flipped the way";
    }
    QList<nlohmann::json> confirmations() const { return script.bodiesOf(sessionId(), "resume"); }

    Millis liveAt{0};
};

// The check's sum is taken by the controller on its own clock: a capture asked for by hand is
// ignored, and the automatic one comes 2 s after going live.
TEST_F(FinalInversionLiveTest, TheSumIsCapturedOnceTheLastSumsTimeHasPassedAndConfirmed) {
    reachLiveCheck();
    playCapturable();
    alignment->captureCurrent();
    settle();
    EXPECT_TRUE(confirmations().empty()) << "the check's sum is not captured by hand";

    std::optional<Millis> capturedAt;
    ASSERT_TRUE(driveUntil([&] {
        // The predicate runs repeatedly while the test is driven. The first pass that finds the
        // check no longer live stores the time, before busy is looked at, so the time spent
        // posting the confirmation is not counted. Until then each pass plays a fresh frame and
        // level, so there is something to capture when the time is up.
        if (!capturedAt && !alignment->state().isLive) capturedAt = clock.now();
        if (!alignment->state().isLive) return !alignment->state().busy;
        playCapturable();
        return false;
    }));
    ASSERT_TRUE(capturedAt);
    EXPECT_GE(*capturedAt - liveAt, Millis(2000)) << "the session's last sum took 2 s";
    // With the check live at t, the capture has to fall between t + 2000 ms and t + 2100 ms; the
    // extra 100 ms leaves room for the steps in which the test is driven.
    EXPECT_LE(*capturedAt - liveAt, Millis(2100));
    ASSERT_EQ(confirmations().size(), 1);
    const nlohmann::json confirmation = confirmations().front()["confirmation"];
    EXPECT_EQ(confirmation["invertedViaIds"], nlohmann::json::array({"medio"}));
    EXPECT_EQ(confirmation["snapshot"]["name"], "soma");
    EXPECT_EQ(confirmation["snapshot"]["measurementState"], "summed");
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::completed);
    EXPECT_EQ(alignment->finalInversionResult(), true);
    EXPECT_TRUE(processor.state().channels[1].inverted) << "a confirmed inversion stays";
    EXPECT_FALSE(processor.state().channels[0].inverted);
    // Each start of the engine has been matched by a stop, so the check leaves no measurement
    // running.
    EXPECT_EQ(interfaceEngine->starts, interfaceEngine->stops);
}

// Leaving the check early must end in the verdict, undo the flip and disarm the automatic capture,
// whichever way it is left.
TEST_F(FinalInversionLiveTest, LeavingTheCheckByHandOrByThePauseShowsTheVerdictWithThePolarityBack) {
    struct Case {
        const char* name;
        std::function<void(AiAlignmentController&)> leave;
    };
    // Stopping returns a task, which is detached because the test waits for the resulting step
    // instead. The pause handler is a plain call.
    const std::vector<Case> cases{
        {"stopped by hand", [](AiAlignmentController& c) { detach(c.stopLiveMeasurement(), "test_stop"); }},
        {"the app goes to the background", [](AiAlignmentController& c) { c.handleAppPaused(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh build for each case, so the flipped channel and the recorded confirmations of
        // the case before cannot leak into this one.
        build();
        reachLiveCheck();
        c.leave(*alignment);
        ASSERT_TRUE(driveUntil([&] { return alignment->state().step == AiAlignmentStep::verdict; }));
        settle();
        EXPECT_FALSE(alignment->state().isLive);
        EXPECT_FALSE(alignment->state().busy);
        EXPECT_FALSE(alignment->finalInversionCapturePending());
        EXPECT_FALSE(processor.state().channels[1].inverted) << "the flip went back";
        // 40 s is far beyond the 2 s after which the sum would be captured, so a capture timer
        // left armed would have posted a confirmation by now.
        clock.advance(Millis(40000));
        settle();
        EXPECT_TRUE(confirmations().empty()) << "no timer of the check fires after it was left";
        EXPECT_EQ(alignment->state().step, AiAlignmentStep::verdict);
    }
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

// A demo session with the app's own demo engine, every round measured and sent until the service concludes.
class DemoSessionTest : public MeasurementFixture {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which does the building.
        realDemoEngine = true;
        MeasurementFixture::SetUp();
        // 4800 samples at 48000 Hz make a tenth of a second of constant signal, enough to stand
        // behind the noise asset's path.
        const std::vector<float> noise(4800, 0.1f);
        audioLoop.state->assets["assets/audio/pink_noise.wav"] =
            *writeTempWav(*buildWavBytes(48000, noise), "noise.wav", folder.path());
    }
    // Builds a payload of four snapshots, as many as the longest round takes. The index shifts the
    // first magnitude, giving -3, -4, -5 and -6 dB, so the curves differ from each other; between
    // rounds the payloads differ in their purpose.
    static nlohmann::json payloadOf(const QString& purpose) {
        nlohmann::json snapshots = nlohmann::json::array();
        for (int i = 0; i < 4; ++i)
            snapshots.push_back({{"frequenciesHz", {100.0, 1000.0, 10000.0}},
                                 {"magnitudeDb", {-3.0 - i, 0.0, 2.0}},
                                 {"phaseDeg", {40.0, 0.0, -90.0}},
                                 {"coherence", {0.9, 0.9, 0.9}}});
        return {{"purpose", purpose.toStdString()}, {"export", {{"snapshots", snapshots}}}};
    }
};

TEST_F(DemoSessionTest, EveryRoundIsMeasuredAndSentUntilTheSessionConcludes) {
    for (const char* purpose : {"set_a", "set_b", "set_c"}) script.setDemoPayload(purpose, payloadOf(purpose));
    // A demo needs no processor; its default ways declare no channels to isolate.
    alignment->setAutomation(nullptr);
    ASSERT_TRUE(drive(slotOf(alignment->startDemoSession(AlignmentEngineKind::interface, {}))));
    ASSERT_TRUE(alignment->state().session);
    const QString id = alignment->state().session->sessionId;
    const auto request = [&](const char* purpose, const char* interruptId) {
        return Script::view(id, "aguardando_medicao", 1,
                            Script::interrupt(interruptId, "measurement_request", 1, {{"purpose", purpose}}));
    };
    // One view is used up by each sent round: after "set_a" the service asks for "set_b", after
    // that for "set_c", and after the third it has concluded.
    script.scriptViews(id, {request("set_b", "m-1"), request("set_c", "m-2"), Script::view(id, "concluida", 4)});

    int captures = 0;
    // The limit of 40 only keeps a session that never concludes from looping forever; ten captures
    // are expected.
    for (int i = 0; i < 40 && alignment->state().step != AiAlignmentStep::completed; ++i) {
        // The capture that completes a round leaves the controller submitting, so the next pass
        // first waits until the answer has opened another round or ended the session.
        ASSERT_TRUE(driveUntil([&] { return alignment->state().step != AiAlignmentStep::submitting; }));
        if (alignment->state().step == AiAlignmentStep::completed) break;
        ASSERT_EQ(alignment->state().step, AiAlignmentStep::measuring)
            << alignment->state().errorMessage.value_or("").toStdString();
        // Live is started again for each capture, in the same way as for a measured round.
        ASSERT_TRUE(drive(alignment->startLiveMeasurement()));
        ASSERT_TRUE(alignment->state().isLive) << alignment->state().errorMessage.value_or("").toStdString();
        ASSERT_TRUE(driveUntil([&] { return alignment->state().canCapture(); }));
        const QList<double> shown = alignment->state().latestFrame->frequenciesHz;
        EXPECT_EQ(shown, (QList<double>{100.0, 1000.0, 10000.0})) << "the engine plays the round's curve";
        ASSERT_TRUE(drive(alignment->captureCurrent()));
        captures += 1;
    }
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::completed);
    // "set_a" and "set_b" take one capture for each of the three default ways, and "set_c" adds
    // the sum, which gives 3 + 3 + 4 = 10.
    EXPECT_EQ(captures, 3 + 3 + 4) << "three ways twice, then the ways and the sum";
    const QList<nlohmann::json> sent = script.bodiesOf(id, "measurements");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], payloadOf("set_a")) << "a demo round sends the service's payload unchanged";
    EXPECT_EQ(sent[2], payloadOf("set_c"));
}

TEST_F(DemoSessionTest, ARestartAfterASentRoundFetchesItsPayloadAgain) {
    script.setDemoPayload("set_a", payloadOf("set_a"));
    alignment->setAutomation(nullptr);
    ASSERT_TRUE(drive(slotOf(alignment->startDemoSession(AlignmentEngineKind::interface, {}))));
    const QString id = alignment->state().session->sessionId;
    const QByteArray fetches = Script::sessionPath(id, "demo-payload");
    ASSERT_EQ(server.requestsTo(fetches).size(), 1);
    // Refusing the round keeps the session in its first purpose, so the restart below has to fetch
    // the same payload a second time.
    server.answerOnce(Script::sessionPath(id, "measurements"), Script::refusal(503, "Indisponível"));
    // Three captures fill the round of the three default ways, and the third one sends it.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(drive(alignment->startLiveMeasurement()));
        ASSERT_TRUE(driveUntil([&] { return alignment->state().canCapture(); }));
        ASSERT_TRUE(drive(alignment->captureCurrent()));
    }
    ASSERT_EQ(server.requestsTo(Script::sessionPath(id, "measurements")).size(), 1);
    ASSERT_EQ(alignment->state().step, AiAlignmentStep::measuring) << "the refused round stays";
    EXPECT_FALSE(alignment->demoPayload()) << "a sent payload is dropped";

    alignment->restartMeasurementRound();
    // The restart returns nothing to wait on, so the test waits for its effects: the payload is
    // there again and the controller is idle.
    ASSERT_TRUE(driveUntil([&] { return alignment->demoPayload().has_value() && !alignment->state().busy; }));
    EXPECT_EQ(server.requestsTo(fetches).size(), 2);
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::measuring);
    EXPECT_EQ(alignment->state().capturedCount(), 0) << "the round opens afresh";
}

}  // namespace
}  // namespace quorvalen

/*
 * Follows a session from being taken up or created to its end and checks the step shown, what
 * stays stored on the device and what is given back to the processor. A test builds a controller
 * over fake engines, a preference store and a local HTTP server; init() reads the stored id and
 * configuration, asks the service for the session and derives the step from the view it gets.
 * Answers must be scripted before the call that fetches them. Gates on the fake meter and engine
 * hold a stop or a start open, so the tests can look at the controller in the middle of an
 * operation and then release it.
 */
#include "controller_fixture.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

// The helpers agree on the id "s-9": it is stored in the preferences, served by the scripted path
// and carried by the views, so a take-up finds a consistent session.
class ControllerSessionTest : public testing::AlignmentControllerFixture {
protected:
    // A stored session taken up in the level setup, then ended by the service while the meter is still stopping.
    void endDuringTheLevelSetupWithTheMeterStopping() {
    build(storedSession("s-9", wayConfig()));
    server.answerOnce(Script::sessionPath("s-9"),
                      ScriptedAnswer::json(200, viewWith("aguardando", Script::interrupt("i-1", "measurement_request"))));
    complete(controller->init(nullptr));
    // Sets the step outright, so the end below meets the level setup whatever step the take-up
    // itself arrived at.
    controller->emitChanges({.step = AiAlignmentStep::levelSetup});
    // An empty slot holds the meter's stop open until the test completes it. It has to be in place
    // before the re-read, because the concluded view is what makes the controller stop the meter.
    interfaceMeter->stopGate = AsyncSlot<Nothing>();
    server.answerOnce(Script::sessionPath("s-9"), ScriptedAnswer::json(200, viewWith("concluida", std::nullopt)));
    // The re-read finishes although the meter's stop is still held, so the step can show the end
    // while the give-back is outstanding.
    complete(controller->resync());
    }

    // The preferences of an active session with the given configuration.
    static nlohmann::json storedSession(const QString& id, std::optional<nlohmann::json> config) {
        // The configuration is stored as JSON text, hence the dump. Leaving it out gives the case
        // of an id without its configuration.
        nlohmann::json preferences = {{AiBackendSettingsService::kActiveSessionIdPreference, id.toStdString()}};
        if (config) preferences[AiBackendSettingsService::kActiveSessionConfigPreference] = config->dump();
        return preferences;
    }
    static nlohmann::json wayConfig() {
        // The bare 7 among the ways is deliberate: it is not an object, and reading the list back
        // has to skip it and keep the one real way. No engine is named either, which leads to the
        // interface engine.
        return {{"vias", {{{"id", "grave"}, {"role", "grave"}, {"channels", {0}}}, 7}}, {"demo", false}};
    }
    // Takes up "s-9", which the service answers with the view.
    void takeUp(const nlohmann::json& view, nlohmann::json config = wayConfig()) {
        // The server answers one request with the view, and init() is the call that uses it up.
        build(storedSession("s-9", config));
        server.answerOnce(Script::sessionPath("s-9"), ScriptedAnswer::json(200, view));
        complete(controller->init(nullptr));
    }
    static nlohmann::json viewWith(const QString& status, std::optional<nlohmann::json> interrupt) {
        return Script::view("s-9", status, 2, std::move(interrupt));
    }
};

TEST_F(ControllerSessionTest, TakeUpFollowsWhatIsStoredAndWhatTheServiceKnows) {
    const nlohmann::json approval = viewWith("aguardando_aprovacao", Script::interrupt("i-1", "approval", 2));
    struct Case {
        const char* name;
        nlohmann::json preferences;
        bool serviceKnows;
        AiAlignmentStep step;
        std::optional<QString> idAfter;
        AlignmentEngineKind engine;
    };
    nlohmann::json sweep = wayConfig();
    sweep["engine"] = "sweep";
    nlohmann::json otherEngine = wayConfig();
    otherEngine["engine"] = "tape";
    // An id without a configuration leads to a new configuration but stays stored, while a session
    // unknown to the service is cleared from the store. An engine name that is not recognised,
    // such as "tape", and a missing one both fall back to the interface engine.
    const std::vector<Case> cases{
        {"nothing stored", nlohmann::json::object(), false, AiAlignmentStep::config, std::nullopt,
         AlignmentEngineKind::interface},
        {"an id without its configuration", storedSession("s-9", std::nullopt), false, AiAlignmentStep::config,
         QString("s-9"), AlignmentEngineKind::interface},
        {"a session the service no longer knows", storedSession("s-9", wayConfig()), false, AiAlignmentStep::config,
         std::nullopt, AlignmentEngineKind::interface},
        {"a sweep session", storedSession("s-9", sweep), true, AiAlignmentStep::proposal, QString("s-9"),
         AlignmentEngineKind::sweep},
        {"another engine name", storedSession("s-9", otherEngine), true, AiAlignmentStep::proposal, QString("s-9"),
         AlignmentEngineKind::interface},
        {"no engine name", storedSession("s-9", wayConfig()), true, AiAlignmentStep::proposal, QString("s-9"),
         AlignmentEngineKind::interface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.preferences);
        // Where the service is not to know the session, nothing is scripted for its path, and a
        // request for it finds no session.
        if (c.serviceKnows) server.answerOnce(Script::sessionPath("s-9"), ScriptedAnswer::json(200, approval));
        complete(controller->init(nullptr));
        const AiAlignmentFlowState& state = controller->state();
        EXPECT_EQ(state.step, c.step);
        EXPECT_FALSE(state.busy);
        EXPECT_EQ(storedId(), c.idAfter);
        if (c.step == AiAlignmentStep::proposal) {
            EXPECT_EQ(state.engineKind, c.engine);
            ASSERT_EQ(state.vias.size(), 1) << "entries that are not objects are skipped";
            EXPECT_EQ(state.vias.front().channels, QList<int>{0});
            ASSERT_TRUE(state.session);
            EXPECT_EQ(state.session->sessionId, "s-9");
        }
        // Has to stay at the end of the case, because the state reference may point into the
        // controller that is destroyed here.
        controller.reset();
    }
}

// A stored configuration that cannot be read is forgotten; the error says so and "Try again" leads to
// a new configuration.
TEST_F(ControllerSessionTest, AStoredConfigurationThatCannotBeReadEndsTheTakeUpWithAWayOn) {
    struct Case {
        const char* name;
        nlohmann::json config;
    };
    // Both shapes are valid JSON of the wrong type: a text in place of the list of ways, and a
    // text in place of a way's list of channels.
    const std::vector<Case> cases{
        {"ways not a list", {{"vias", "grave"}}},
        {"a way's channels not a list", {{"vias", {{{"id", "grave"}, {"channels", "0"}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(storedSession("s-9", c.config));
        // Run by hand and not through complete(), so the test can look at the task's error. The
        // failure has to end up in the state and not escape from init().
        auto running = run(controller->init(nullptr));
        ASSERT_TRUE(finish(running));
        EXPECT_FALSE(running->error);
        const AiAlignmentFlowState& state = controller->state();
        EXPECT_EQ(state.step, AiAlignmentStep::error);
        EXPECT_FALSE(state.busy);
        EXPECT_EQ(state.errorMessage,
                  QString("The alignment left open on this device could not be read. Start a new alignment."));
        EXPECT_EQ(state.errorDetails.size(), 1);
        EXPECT_EQ(storedId(), std::nullopt);
        // The configuration is read before the service is asked, so an unreadable one costs no
        // request.
        EXPECT_TRUE(server.requestsTo(Script::sessionPath("s-9")).isEmpty());
        // With no session left, a re-read from the error step leads to the configuration; this is
        // the way on that "Try again" takes.
        complete(controller->resync());
        EXPECT_EQ(controller->state().step, AiAlignmentStep::config);
        controller.reset();
    }
}

TEST_F(ControllerSessionTest, EachViewOfTheServiceGivesItsStep) {
    struct Case {
        const char* name;
        nlohmann::json view;
        AiAlignmentStep step;
        std::optional<QString> message;
        // The default covers the rows that name no purpose, since the state then stays at "set_a".
        QString purpose = "set_a";
    };
    // For a measurement request "purpose" comes before "expects", and with neither the round is
    // "set_a". That first round opens the level setup, while "set_b" and "set_c" go to measuring.
    // A verification with nothing to invert gives its verdict at once, but one whose ways cannot
    // be read ends in an error, because the second measurement would have nothing to compare.
    const std::vector<Case> cases{
        {"approval", viewWith("aguardando_aprovacao", Script::interrupt("i-1", "approval", 2)),
         AiAlignmentStep::proposal, std::nullopt},
        {"refusal", viewWith("recusada", Script::interrupt("i-1", "refusal", 2)), AiAlignmentStep::refusal,
         std::nullopt},
        {"verification with nothing to invert",
         viewWith("aguardando_verificacao", Script::interrupt("i-1", "verification", 4, {{"report", {{"judges", true}}}})),
         AiAlignmentStep::verdict, std::nullopt},
        {"verification whose ways cannot be read",
         viewWith("aguardando_verificacao",
                  Script::interrupt("i-1", "verification", 4, {{"report", {{"inversion_to_apply", 5}}}})),
         AiAlignmentStep::error,
         QString("Could not flip the way on the processor — without it the second measurement would come out "
                 "identical to the first and there would be nothing to compare. Check the connection to the device "
                 "and tap Measure again.")},
        {"an unknown kind", viewWith("aguardando", Script::interrupt("i-1", "questionnaire", 2)),
         AiAlignmentStep::error, QString("Unknown interrupt: questionnaire")},
        {"a measurement request with no purpose", viewWith("aguardando", Script::interrupt("i-1", "measurement_request")),
         AiAlignmentStep::levelSetup, std::nullopt, "set_a"},
        {"a measurement request expecting the second round",
         viewWith("aguardando", Script::interrupt("i-1", "measurement_request", 2, {{"expects", "set_b"}})),
         AiAlignmentStep::measuring, std::nullopt, "set_b"},
        {"a measurement request whose purpose wins",
         viewWith("aguardando",
                  Script::interrupt("i-1", "measurement_request", 2, {{"purpose", "set_c"}, {"expects", "set_b"}})),
         AiAlignmentStep::measuring, std::nullopt, "set_c"},
        {"rejected", viewWith("rejeitada", std::nullopt), AiAlignmentStep::terminated, std::nullopt},
        {"ended without approval", viewWith("encerrada_sem_aprovacao", std::nullopt), AiAlignmentStep::terminated,
         std::nullopt},
        {"completed", viewWith("concluida", std::nullopt), AiAlignmentStep::completed, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeUp(c.view);
        const AiAlignmentFlowState& state = controller->state();
        EXPECT_EQ(state.step, c.step);
        // Also compared in the rows without a message, so a step reached with a stray error text
        // fails.
        EXPECT_EQ(state.errorMessage, c.message);
        EXPECT_FALSE(state.busy);
        EXPECT_EQ(state.measurementPurpose, c.purpose);
        ASSERT_TRUE(state.session);
        // Asked of the view itself and not of the table. A session that can still go on has to
        // stay stored for the next take-up, and an ended one must not be offered again.
        const bool terminal = state.session->isTerminal();
        EXPECT_EQ(storedId().has_value(), !terminal) << "a terminal status clears the stored session";
        if (terminal) EXPECT_EQ(controller->tie(), ProcessorTie::none);
        controller.reset();
    }
}

// The order matters: the meter must be quiet before the processor gets its settings back, so no
// give-back may exist while the stop is pending.
TEST_F(ControllerSessionTest, AnEndInTheLevelSetupQuietsTheMeterBeforeTheGiveBack) {
    endDuringTheLevelSetupWithTheMeterStopping();
    EXPECT_EQ(controller->state().step, AiAlignmentStep::completed);
    EXPECT_TRUE(log->contains("interfaceMeter.stop"));
    EXPECT_FALSE(controller->processorSide().sessionGiveBack()) << "the give-back waits for the meter";
    interfaceMeter->stopGate->complete({});
    // There is no waiting between these lines: completing the gate resumes the controller at once,
    // and the give-back has already run through when the call returns.
    ASSERT_TRUE(controller->processorSide().sessionGiveBack());
    EXPECT_TRUE(controller->processorSide().sessionGiveBack()->isDone());
}

// A new session does not overtake the give-back of one the service ended during the level setup.
TEST_F(ControllerSessionTest, ANewSessionWaitsForTheGiveBackOfOneEndedInTheLevelSetup) {
    endDuringTheLevelSetupWithTheMeterStopping();
    ASSERT_EQ(controller->state().step, AiAlignmentStep::completed);

    // Started without waiting for its end, since it cannot finish before the gate opens; waiting
    // here would hang the test.
    auto starting = run(controller->startSession({.vias = twoWays()}));
    // The condition is never true, so this runs for its full timeout and gives a session created
    // too early the time to reach the server.
    testing::LocalHttpServer::waitFor([] { return false; }, 200);
    EXPECT_TRUE(script.createdSessionIds().isEmpty()) << "created before the ended session gave back";
    EXPECT_FALSE(starting->done);
    interfaceMeter->stopGate->complete({});
    ASSERT_TRUE(finish(starting));
    ASSERT_TRUE(controller->processorSide().sessionGiveBack());
    EXPECT_TRUE(controller->processorSide().sessionGiveBack()->isDone());
    // Exactly one session was created, and only after the give-back was done.
    EXPECT_EQ(script.createdSessionIds(), QStringList{"s-1"});
}

TEST_F(ControllerSessionTest, KeepingTheGainsNeedsTheServicesWord) {
    struct Case {
        const char* name;
        nlohmann::json flags;
        bool accepted;
    };
    // Silence counts as a no: an answer without the flag is treated like one that adjusts, and
    // only an explicit false lets the gains be kept.
    const std::vector<Case> cases{
        {"answer without the flag", nlohmann::json::object(), false},
        {"answer that adjusts", {{"adjustOutputGains", true}}, false},
        {"answer that keeps", {{"adjustOutputGains", false}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        complete(controller->init(nullptr));
        // Must come before the start, since the flags are part of the service's answer to the
        // creation.
        script.setCreationFlags(c.flags);
        complete(controller->startSession({.vias = twoWays(), .outputGains = OutputGainMode::keep}));
        const AiAlignmentFlowState& state = controller->state();
        EXPECT_EQ(controller->keepsOutputGains(), c.accepted);
        EXPECT_FALSE(state.busy);
        if (c.accepted) {
            EXPECT_EQ(state.step, AiAlignmentStep::levelSetup) << "the first round opens the level setup";
            ASSERT_TRUE(state.session);
            EXPECT_EQ(storedId(), state.session->sessionId);
        } else {
            EXPECT_EQ(state.step, AiAlignmentStep::error);
            EXPECT_EQ(state.errorMessage, "This server cannot keep the gains yet. Tick the box or try again later.");
            // The service did create a session, but neither the state nor the store may keep it;
            // otherwise the next start of the app would take up a session the user never got.
            EXPECT_FALSE(state.session);
            EXPECT_EQ(storedId(), std::nullopt);
            EXPECT_EQ(state.vias, twoWays()) << "the declared ways stay for a second try";
        }
        controller.reset();
    }
}

TEST_F(ControllerSessionTest, AStartedSessionIsStoredWithItsConfiguration) {
    build();
    complete(controller->init(nullptr));
    complete(controller->startSession({.engine = AlignmentEngineKind::sweep, .vias = twoWays()}));
    ASSERT_TRUE(storedId());
    EXPECT_EQ(*storedId(), "s-1");
    const std::optional<nlohmann::json> config = storedConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["engine"], "sweep");
    EXPECT_EQ((*config)["demo"], false);
    ASSERT_EQ((*config)["vias"].size(), 2);
    // Reads the stored way back and compares it whole, so a field lost in writing or reading shows
    // up here.
    EXPECT_EQ(AiViaConfig::fromJson((*config)["vias"][1]), twoWays()[1]);
    // The creation is the last request the start makes, which is why the most recent one is read.
    const nlohmann::json created = nlohmann::json::parse(server.requests().back().body.toStdString());
    EXPECT_EQ(created["engine"], "sweep");
    EXPECT_EQ(created["context"]["appVersion"], "1.4.0");

    // A new controller takes the stored session up where the service stands.
    controller.reset();
    // The second controller gets the same store, so it finds what the first one left, and the
    // service script still knows "s-1" without a further answer being set.
    build({}, store);
    complete(controller->init(nullptr));
    EXPECT_EQ(controller->state().engineKind, AlignmentEngineKind::sweep);
    EXPECT_EQ(controller->state().vias, twoWays());
    ASSERT_TRUE(controller->state().session);
    EXPECT_EQ(controller->state().session->sessionId, "s-1");
}

TEST_F(ControllerSessionTest, ARefusedCreationShowsTheRefusalAndStoresNothing) {
    build();
    complete(controller->init(nullptr));
    // Two errors come with the refusal, the second one with an empty text. An empty text is no use
    // as a detail, so the list holds just "limite".
    server.answer("/v1/sessions", Script::refusal(429, "Limite atingido",
                                                  nlohmann::json::array({Script::error("LIMITE_DE_USO", "limite"),
                                                                         Script::error("TOKEN_INVALIDO", "")})));
    complete(controller->startSession({.vias = twoWays()}));
    const AiAlignmentFlowState& state = controller->state();
    EXPECT_EQ(state.step, AiAlignmentStep::error);
    EXPECT_FALSE(state.busy);
    // The message is the app's own wording for the refusal and not the title the service sent.
    EXPECT_EQ(state.errorMessage, "Too many sessions in a short time. Wait a few minutes and try again.");
    EXPECT_EQ(state.errorDetails, QStringList{"limite"});
    EXPECT_EQ(storedId(), std::nullopt);
}

TEST_F(ControllerSessionTest, ADemoRunsOnItsThreeWaysInTheirOrder) {
    QList<AiViaConfig> inOrder{{"grave", "grave", ViaTransducer{"woofer_15", 2}, {}},
                               {"medio", "medio", std::nullopt, {}},
                               {"agudo", "tweeter", std::nullopt, {}}};
    QList<AiViaConfig> shuffled{inOrder[0], inOrder[2], inOrder[1]};
    struct Case {
        const char* name;
        QList<AiViaConfig> given;
        QList<AiViaConfig> used;
    };
    // The given ways are used only if they are the demo's three in their order, and then with
    // their details, such as the transducer of "grave". The same three in another order, or two
    // ways, are replaced by the defaults, because the demo's payload is made for a fixed sequence.
    const std::vector<Case> cases{{"in order", inOrder, inOrder},
                                  {"another order", shuffled, defaultViasFor(3)},
                                  {"two ways", twoWays(), defaultViasFor(3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        complete(controller->init(nullptr));
        complete(controller->startDemoSession(AlignmentEngineKind::interface, c.given));
        EXPECT_EQ(controller->state().vias, c.used);
        EXPECT_TRUE(controller->state().isDemo);
        ASSERT_TRUE(storedConfig());
        EXPECT_EQ((*storedConfig())["demo"], true);
        controller.reset();
    }
}

// Ending twice must not run twice: the second request joins the ending already under way.
TEST_F(ControllerSessionTest, EndingByRequestRunsOnceAndReturnsToTheConfiguration) {
    build();
    complete(controller->init(nullptr));
    complete(controller->startSession({.vias = twoWays()}));
    ASSERT_TRUE(storedId());
    // Cleared after the start, so the comparison further down sees just what the ending did.
    log->clear();
    // Holding the meter's stop keeps the ending open long enough for the second request to fall
    // into it.
    interfaceMeter->stopGate = AsyncSlot<Nothing>();

    controller->abandonSession();
    EXPECT_TRUE(controller->state().isLeaving);
    ASSERT_TRUE(controller->leaving());
    // A copy is kept because leaving() is empty again once the ending is done. It is also what
    // sameAs() compares with, to prove that no second ending was begun.
    const AsyncSlot<Nothing> first = *controller->leaving();
    controller->abandonSession();
    ASSERT_TRUE(controller->leaving());
    EXPECT_TRUE(controller->leaving()->sameAs(first));
    interfaceMeter->stopGate->complete({});
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return first.isDone(); }));

    const AiAlignmentFlowState& state = controller->state();
    EXPECT_EQ(state.step, AiAlignmentStep::config);
    EXPECT_FALSE(state.isLeaving);
    EXPECT_FALSE(state.session);
    EXPECT_EQ(state.vias, twoWays());
    EXPECT_EQ(storedId(), std::nullopt);
    // The whole log is compared, so a second stop of the meter or any other logged call would fail
    // here.
    EXPECT_EQ(*log, QStringList{"interfaceMeter.stop"});
    EXPECT_FALSE(controller->leaving());
    EXPECT_TRUE(script.bodiesOf("s-1", "resume").isEmpty()) << "ending by request sends nothing";
}

// Ending a session must win over a re-read that was already on its way.
TEST_F(ControllerSessionTest, AReReadAnsweredWhileTheSessionEndsIsDropped) {
    build();
    complete(controller->init(nullptr));
    complete(controller->startSession({.vias = twoWays()}));
    const QString id = controller->state().session->sessionId;
    // The held answer is an approval, which would normally lead to the proposal step. A late
    // answer taken at face value would therefore be plainly visible.
    server.answerOnce(Script::sessionPath(id),
                      ScriptedAnswer::json(200, Script::view(id, "aguardando_aprovacao", 1,
                                                             Script::interrupt("i-1", "approval", 1)))
                          .heldBack());
    auto reading = run(controller->resync());
    // Waits until the server really holds the request; ending the session earlier could mean the
    // re-read never went out.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return server.heldCount() == 1; }));
    controller->abandonSession();
    // The ending does not wait for the outstanding re-read, so the configuration is shown before
    // the answer is released.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return controller->state().step == AiAlignmentStep::config; }));
    server.releaseHeld();
    ASSERT_TRUE(finish(reading));
    // Checked after the re-read has finished, when its answer has been received and must have left
    // no trace in step, session or busy.
    EXPECT_EQ(controller->state().step, AiAlignmentStep::config);
    EXPECT_FALSE(controller->state().session);
    EXPECT_FALSE(controller->state().busy);
}

TEST_F(ControllerSessionTest, AControllerDisposedWhileItsEngineStartsEmitsNothingMore) {
    build();
    interfaceEngine->initGate = AsyncSlot<Nothing>();
    // The copy refers to the same slot as the engine's, so the start can still be completed after
    // the controller has been disposed.
    AsyncSlot<Nothing> gate = *interfaceEngine->initGate;
    auto running = run(controller->init(nullptr));
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return log->contains("interface.initialize"); }));
    controller->dispose();
    // Counted after dispose(), so the comparison covers exactly what the resumed start might still
    // emit.
    const std::size_t emitted = steps.size();
    gate.complete({});
    ASSERT_TRUE(finish(running));
    EXPECT_EQ(steps.size(), emitted);
    // The step stays where it was when the controller was disposed, in the middle of loading.
    EXPECT_EQ(controller->state().step, AiAlignmentStep::loading);
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return log->filter(".dispose").size() == 5; }));
    // The meter goes before the engine; the log's order is the only place where this shows.
    EXPECT_LT(log->indexOf("interfaceMeter.dispose"), log->indexOf("interface.dispose"));
}

TEST_F(ControllerSessionTest, TheCatalogueGuidanceReachesTheState) {
    // JSON keys are text, so the count arrives as "3" and has to be turned into the number 3 under
    // which the state is asked below.
    script.setTransducers({{"classes", nlohmann::json::array()},
                           {"microphone", {{"3", {{"posicionamentoPt", "a 1 m"}}}}}});
    build();
    complete(controller->init(nullptr));
    // init() may finish before the catalogue has arrived, so the guidance is waited for
    // separately.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return !controller->state().micGuidanceByViaCount.isEmpty(); }));
    EXPECT_EQ(controller->state().micGuidanceByViaCount.value(3).posicionamentoPt, "a 1 m");
}

}  // namespace
}  // namespace quorvalen

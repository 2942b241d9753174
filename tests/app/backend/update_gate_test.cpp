/*
 * Runs AppUpdateGate against a scripted local server, a scheduler whose time the tests advance by
 * hand, and a preference store whose file can be read back. A test opens the gate, which may
 * restore a kept lock, queues an answer and runs a refresh to its end. It then compares the lock,
 * the recommendation, the stored keys, the log lines and the recorded requests. Unless a test
 * installs another build, the expectations count on build 41, so 42 is the lowest minimum that
 * locks.
 */
#include "backend_fixture.h"
#include "services/ai_backend_settings_service.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

// Answers are scripted under the bare path, although the gate's request also carries a platform
// query.
const QByteArray kVersionPath = "/v1/app-version";

// All four keys are present even when they hold null. Null means "no such value" and is within the
// contract, while a missing key is not, as the cases without recommended_build and update_url
// show.
nlohmann::json gateAnswer(nlohmann::json minimum, nlohmann::json recommended, nlohmann::json url = nullptr) {
    return {{"platform", "windows"}, {"minimum_build", minimum}, {"recommended_build", recommended}, {"update_url", url}};
}

// Each open replaces the store and the gate, but the notification count runs on through the whole
// test.
class UpdateGateTest : public BackendFixture {
protected:
    // Only a missing address is filled in, so a caller can pass an empty or padded one and have it
    // reach the gate unchanged.
    std::shared_ptr<AppUpdateGate> open(nlohmann::json stored = nlohmann::json::object()) {
        if (!stored.contains(AiBackendSettingsService::kBaseUrlPreference))
            stored[AiBackendSettingsService::kBaseUrlPreference] = "https://backend.test";
        store = makeStore(stored);
        auto opening = run(AppUpdateGate::open(store, scheduler, QString()));
        // GoogleTest's ASSERT macros return without a value, which a method returning the gate
        // cannot do, hence EXPECT.
        EXPECT_TRUE(finish(opening));
        gate = *opening->value;
        // Connected once opening has finished, so the count covers later answers and reports and
        // not what was signalled while a kept lock was being restored.
        QObject::connect(gate.get(), &AppUpdateGate::changed, [this] { ++notifications; });
        return gate;
    }
    // One question answered with the body.
    void ask(const nlohmann::json& body) {
        server.answerOnce(kVersionPath, ScriptedAnswer::json(200, body));
        refreshed();
    }
    // A failed ASSERT leaves only this helper; the test that called it goes on to its own checks.
    void refreshed() {
        auto question = run(gate->refresh());
        ASSERT_TRUE(finish(question));
    }
    // Loads a second store from the same file, so the value comes from what was written to disk
    // and not from the memory of the store the gate uses.
    std::optional<long long> storedInt(const char* key) {
        PreferenceStore reread(store->filePath());
        reread.load();
        return reread.getInt(key);
    }
    // Tells a removed key from one kept with an unexpected value, which comparing integers alone
    // would not.
    bool storedKey(const char* key) {
        PreferenceStore reread(store->filePath());
        reread.load();
        return reread.contains(key);
    }

    std::shared_ptr<PreferenceStore> store;
    std::shared_ptr<AppUpdateGate> gate;
    int notifications = 0;
};

TEST_F(UpdateGateTest, AMinimumAboveTheBuildLocksAndIsKept) {
    // The address is stored with blanks around it and a slash at its end. The URL expected below
    // has neither the blanks nor a doubled slash before v1.
    open({{AiBackendSettingsService::kBaseUrlPreference, " https://backend.test/ "}});
    ask(gateAnswer(42, nullptr));

    // Has to be fatal, because front() on an empty list is undefined.
    ASSERT_EQ(server.requests().size(), 1);
    const testing::RecordedRequest& question = server.requests().front();
    EXPECT_EQ(question.url.toString(), "https://backend.test/v1/app-version?platform=windows");
    EXPECT_EQ(question.headers.value("X-App-Platform"), "windows");
    EXPECT_EQ(question.headers.value("X-App-Build"), "41");
    ASSERT_TRUE(gate->requiredUpdate());
    EXPECT_EQ(gate->requiredUpdate()->minimumBuild, 42);
    // The null update_url gives a lock without a link, and below no link key is stored either.
    EXPECT_FALSE(gate->requiredUpdate()->storeLink);
    EXPECT_EQ(storedInt(AppUpdateGate::kMinimumBuildPreference), 42);
    EXPECT_FALSE(storedKey(AppUpdateGate::kUpdateUrlPreference));
    EXPECT_EQ(notifications, 1);

    // Offline at the next start the kept lock still holds.
    gate.reset();
    // The build stays below the kept minimum of 42; at 42 the lock would be forgotten on opening.
    setInstalled("1.4.0", "41");
    // No answer is scripted and no refresh runs here, so the lock can come only from the store.
    auto reopened = run(AppUpdateGate::open(store, scheduler, QString()));
    ASSERT_TRUE(finish(reopened));
    ASSERT_TRUE((*reopened->value)->requiredUpdate());
    EXPECT_EQ((*reopened->value)->requiredUpdate()->minimumBuild, 42);
}

TEST_F(UpdateGateTest, AKeptLockAtOrBelowTheBuildIsForgotten) {
    // A lock needs a minimum strictly above the build: 42 against 42 is already met. Opening alone
    // clears both keys, since no question is asked.
    setInstalled("1.4.0", "42");
    open({{AppUpdateGate::kMinimumBuildPreference, 42}, {AppUpdateGate::kUpdateUrlPreference, "https://store.test/q"}});
    EXPECT_FALSE(gate->requiredUpdate());
    EXPECT_FALSE(storedKey(AppUpdateGate::kMinimumBuildPreference));
    EXPECT_FALSE(storedKey(AppUpdateGate::kUpdateUrlPreference));

    // One build lower, the same minimum of 42 locks. The kept http link costs only the link,
    // whereas in a server's answer it makes the whole body out of contract.
    setInstalled("1.4.0", "41");
    open({{AppUpdateGate::kMinimumBuildPreference, 42}, {AppUpdateGate::kUpdateUrlPreference, "http://store.test/q"}});
    ASSERT_TRUE(gate->requiredUpdate());
    EXPECT_FALSE(gate->requiredUpdate()->storeLink) << "a kept link that is not https gives no link";
}

TEST_F(UpdateGateTest, AnswersOutOfContractAreRetriedAMinuteLater) {
    // Each body breaks one rule and carries 42 in some form. Since 42 is above build 41, a body
    // taken by mistake would show up as a lock.
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"no recommended_build", {{"platform", "windows"}, {"minimum_build", 42}, {"update_url", nullptr}}},
        {"another platform", {{"platform", "android"}, {"minimum_build", 42}, {"recommended_build", nullptr},
                              {"update_url", nullptr}}},
        {"an http link", gateAnswer(42, nullptr, "http://store.test/q")},
        {"a link without host", gateAnswer(42, nullptr, "https://")},
        {"a build as text", gateAnswer("42", nullptr)},
        {"not an object", nlohmann::json::array({42})},
    };
    for (const auto& [label, body] : cases) {
        // A capture for each case keeps the lines of earlier cases out of the count of one below.
        testing::LogCapture caseLogs;
        open();
        // The server's list of requests grows over all cases, so the counts are relative: the
        // question is request before + 1 and its retry before + 2.
        const int before = server.requests().size();
        // Taken before asking, so that the retry's arrival can be measured from the moment of the
        // question.
        const Millis askedAt = scheduler.now();
        ask(body);
        EXPECT_FALSE(gate->requiredUpdate()) << label;
        EXPECT_EQ(caseLogs.startingWith("app_update_gate: answer out of contract: " + QString::fromStdString(body.dump()))
                      .size(),
                  1)
            << label;
        // Queued before time moves, so the retry finds it; being in contract, it also ends the
        // retries of this gate.
        server.answerOnce(kVersionPath, ScriptedAnswer::json(200, gateAnswer(nullptr, nullptr)));
        scheduler.advance(AppUpdateGate::kRetryDelay);
        ASSERT_TRUE(server.waitForRequests(before + 2)) << label;
        // The delay is written out in milliseconds, so a changed kRetryDelay fails here instead of
        // moving the expectation along with it.
        EXPECT_EQ(server.requests().last().arrivedAt - askedAt, Millis(60000)) << label;
        // Done with before the next case opens its own gate on the same scheduler and server.
        gate->dispose();
    }
}

TEST_F(UpdateGateTest, RetriesRunOnlyUntilTheFirstAnswerInContract) {
    open();
    server.answerOnce(kVersionPath, ScriptedAnswer::text(500, "down"));
    refreshed();
    EXPECT_TRUE(logs.contains("app_update_gate: server answered 500"));
    server.answer(kVersionPath, ScriptedAnswer::json(200, gateAnswer(nullptr, nullptr)));
    scheduler.advance(AppUpdateGate::kRetryDelay);
    ASSERT_TRUE(server.waitForRequests(2));
    // Once no timer is pending, neither a question's timeout nor another retry is waiting, and the
    // accepted answer has been dealt with.
    testing::LocalHttpServer::waitFor([&] { return scheduler.pendingTimers() == 0; }, 200);

    // The same kind of failure as at the start, but now after an answer in contract, so it must
    // not start the retries again.
    server.answer(kVersionPath, ScriptedAnswer::text(503, "busy"));
    refreshed();
    // Three delays leave ample room for a retry that was armed by mistake to fire.
    scheduler.advance(AppUpdateGate::kRetryDelay * 3);
    // The condition cannot become true, so this merely gives a stray request time to arrive. The
    // three expected are the 500, its retry and the 503.
    testing::LocalHttpServer::waitFor([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 3) << "no retry once an answer in contract came";
}

TEST_F(UpdateGateTest, FailuresAreLoggedByKindAndChangeNothing) {
    open();
    server.answerOnce(kVersionPath, ScriptedAnswer::text(200, "late").heldBack());
    auto held = run(gate->refresh());
    // The question must have reached the server before time moves, so that what runs out is the
    // wait for its answer.
    ASSERT_TRUE(server.waitForRequests(1));
    scheduler.advance(AppUpdateGate::kQuestionTimeout);
    ASSERT_TRUE(finish(held));
    EXPECT_EQ(logs.startingWith("app_update_gate: no answer in time: ").size(), 1);

    // Status 200 with a body that does not parse has its own log line, apart from readable JSON
    // that is out of contract.
    server.answerOnce(kVersionPath, ScriptedAnswer::text(200, "{not json"));
    refreshed();
    EXPECT_EQ(logs.startingWith("app_update_gate: unreadable answer: ").size(), 1);

    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.answer(kVersionPath, dropped);
    refreshed();
    EXPECT_EQ(logs.startingWith("app_update_gate: network failure: ").size(), 1);

    // No usable address: nothing is sent.
    const int sent = server.requests().size();
    open({{AiBackendSettingsService::kBaseUrlPreference, ""}});
    refreshed();
    EXPECT_EQ(logs.startingWith("app_update_gate: unusable server address: ").size(), 1);
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_FALSE(gate->requiredUpdate());
    // The count was not set back by the second open, so this covers both gates.
    EXPECT_EQ(notifications, 0);
}

TEST_F(UpdateGateTest, AnUnusableAddressIsLoggedOnceAcrossItsRetries) {
    const auto said = [&] { return logs.startingWith("app_update_gate: unusable server address: ").size(); };
    // Fires the waiting retry, then waits until a single timer is pending again. The result is
    // false if that does not happen in time.
    const auto retried = [&] {
        scheduler.advance(AppUpdateGate::kRetryDelay);
        return testing::LocalHttpServer::waitFor([&] { return scheduler.pendingTimers() == 1; }, 200);
    };
    open({{AiBackendSettingsService::kBaseUrlPreference, ""}});
    refreshed();
    ASSERT_EQ(scheduler.pendingTimers(), 1) << "a retry waits";
    // With the refresh above this makes four attempts on an unusable address, and still one line.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(retried());
    EXPECT_EQ(said(), 1);
    EXPECT_EQ(server.requests().size(), 0);

    // A question that went out ends the silence.
    server.answer(kVersionPath, ScriptedAnswer::text(503, "busy"));
    // Changed while the gate is open: the next retry has to read the address again, as one
    // remembered from opening would still be empty.
    store->setString(AiBackendSettingsService::kBaseUrlPreference, "https://backend.test");
    ASSERT_TRUE(retried());
    // While a question is out, the one pending timer may be its timeout and not the next retry.
    // Waiting for the logged 503 makes sure the answer was handled before the address is emptied.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return logs.contains("app_update_gate: server answered 503"); }));
    store->setString(AiBackendSettingsService::kBaseUrlPreference, "");
    ASSERT_TRUE(retried());
    ASSERT_TRUE(retried());
    // One line for the first four attempts and one for the two after the 503.
    EXPECT_EQ(said(), 2);
    gate->dispose();
}

// A server that keeps refusing writes one line while its answer stays the same, a new one when it changes, and
// after an answer the next refusal is told again.
TEST_F(UpdateGateTest, ARefusalRepeatedAcrossRetriesIsLoggedOnceAndAgainWhenItChanges) {
    const auto said = [&](const char* status) { return logs.startingWith(QString("app_update_gate: server answered ") + status).size(); };
    // Each question as a retry asks it (the retry timer runs the same refresh).
    const auto askedWith = [&](int status) {
        server.answerOnce(kVersionPath, ScriptedAnswer::text(status, "no"));
        refreshed();
    };
    open();
    // Time is not advanced in this test, so the requests counted are the refreshes asked for here.
    for (int i = 0; i < 4; ++i) askedWith(401);
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(said("401"), 1);

    askedWith(503);
    askedWith(503);
    EXPECT_EQ(said("503"), 1);
    // The comparison is with the last refusal only: 401 was logged before, but the 503 in between
    // makes it news again.
    askedWith(401);
    EXPECT_EQ(said("401"), 2);

    ask(gateAnswer(nullptr, nullptr));
    askedWith(401);
    EXPECT_EQ(said("401"), 3) << "an answer ends the silence";
    // Four 401, two 503, one 401, the accepted answer and the last 401 make nine.
    EXPECT_EQ(server.requests().size(), 9);
    gate->dispose();
}

TEST_F(UpdateGateTest, ConcurrentRefreshesShareOneQuestion) {
    open();
    // Held back, so that the second refresh begins while the first question is still open.
    server.answerOnce(kVersionPath, ScriptedAnswer::json(200, gateAnswer(nullptr, nullptr)).heldBack());
    auto first = run(gate->refresh());
    auto second = run(gate->refresh());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(first->done || second->done);
    server.releaseHeld();
    // Both callers finish on the one answer; the second is neither turned away nor left waiting.
    ASSERT_TRUE(finish(first) && finish(second));
    testing::LocalHttpServer::waitFor([] { return false; }, 50);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdateGateTest, AnAnswerAskedBeforeAnAccepted426IsDropped) {
    open();
    // Its null minimum would lift a lock, but it was asked for before the 426 arrives and so knows
    // less than the report does.
    server.answerOnce(kVersionPath, ScriptedAnswer::json(200, gateAnswer(nullptr, nullptr)).heldBack());
    auto question = run(gate->refresh());
    ASSERT_TRUE(server.waitForRequests(1));
    gate->reportUpdateRequired(nlohmann::json{
        {"code", "app_update_required"}, {"minimum_build", 43}, {"update_url", "https://store.test/q"},
        {"platform", "windows"}});
    ASSERT_TRUE(gate->requiredUpdate());
    server.releaseHeld();
    ASSERT_TRUE(finish(question));
    EXPECT_TRUE(logs.contains("app_update_gate: answer older than a 426, dropped"));
    ASSERT_TRUE(gate->requiredUpdate());
    EXPECT_EQ(gate->requiredUpdate()->minimumBuild, 43);
    EXPECT_EQ(gate->requiredUpdate()->storeLink, QUrl("https://store.test/q"));
    EXPECT_EQ(storedInt(AppUpdateGate::kMinimumBuildPreference), 43);

    // The next question's answer counts again.
    ask(gateAnswer(nullptr, nullptr));
    // The same body that was dropped above now lifts the lock, because it was asked for after the
    // report.
    EXPECT_FALSE(gate->requiredUpdate());
}

TEST_F(UpdateGateTest, A426ReportLocksOnlyWhenItKeepsToTheContract) {
    const nlohmann::json valid = {
        {"code", "app_update_required"}, {"minimum_build", 42}, {"update_url", nullptr}, {"platform", "windows"}};
    // Changes one key in a copy of the valid body, so each case differs from it in a single point.
    auto with = [&](const char* key, nlohmann::json value) {
        nlohmann::json body = valid;
        body[key] = std::move(value);
        return body;
    };
    nlohmann::json withoutUrl = valid;
    withoutUrl.erase("update_url");
    // The two flags are separate because refused bodies fall into two groups. One without the code
    // app_update_required is passed over silently; one that has the code but breaks the contract
    // is logged.
    struct Case {
        const char* label;
        std::optional<nlohmann::json> body;
        bool locks;
        bool logged;
    };
    const Case cases[] = {
        {"valid", valid, true, false},
        {"nothing readable", std::nullopt, false, false},
        {"another code", with("code", "other"), false, false},
        {"a list", nlohmann::json::array(), false, false},
        {"not above the build", with("minimum_build", 41), false, true},
        {"another platform", with("platform", "macos"), false, true},
        {"an http link", with("update_url", "http://store.test"), false, true},
        {"no update_url key", withoutUrl, false, true},
        {"a build as text", with("minimum_build", "42"), false, true},
    };
    for (const Case& c : cases) {
        testing::LogCapture caseLogs;
        // A new store and gate for each case, so the lock of the valid body does not carry over
        // into the next.
        open();
        gate->reportUpdateRequired(c.body);
        EXPECT_EQ(gate->requiredUpdate().has_value(), c.locks) << c.label;
        EXPECT_EQ(!caseLogs.startingWith("app_update_gate: 426 out of contract ignored: ").isEmpty(), c.logged)
            << c.label;
    }
}

TEST_F(UpdateGateTest, ALiftedLockShowsTheRecommendationOfItsAnswer) {
    open({{AppUpdateGate::kMinimumBuildPreference, 45}, {AppUpdateGate::kUpdateUrlPreference, "https://store.test/q"}});
    ASSERT_TRUE(gate->requiredUpdate());
    // A single answer does both: the null minimum lifts the kept lock of 45, and 50, being above
    // build 41, becomes the recommendation.
    ask(gateAnswer(nullptr, 50, "https://store.test/q"));
    EXPECT_FALSE(gate->requiredUpdate());
    EXPECT_FALSE(storedKey(AppUpdateGate::kMinimumBuildPreference));
    EXPECT_FALSE(storedKey(AppUpdateGate::kUpdateUrlPreference));
    ASSERT_TRUE(gate->recommendation());
    EXPECT_EQ(gate->recommendation()->recommendedBuild, 50);

    // A lock leaves the recommendation as it was; it is shown again once the lock goes.
    ask(gateAnswer(46, 51));
    EXPECT_TRUE(gate->requiredUpdate());
    // Still 50: the 51 that came with the locking answer was not taken over.
    EXPECT_EQ(gate->recommendation()->recommendedBuild, 50);
}

TEST_F(UpdateGateTest, ADismissedRecommendationStaysAwayForItsBuildOnly) {
    open();
    ask(gateAnswer(nullptr, 50));
    ASSERT_TRUE(gate->recommendation());
    gate->dismissRecommendation();
    EXPECT_FALSE(gate->recommendation());
    EXPECT_EQ(storedInt(AppUpdateGate::kDismissedBuildPreference), 50);
    // 50 equals the dismissed build and stays hidden, while 51 below differs from it and is shown.
    ask(gateAnswer(nullptr, 50));
    EXPECT_FALSE(gate->recommendation());
    ask(gateAnswer(nullptr, 51));
    ASSERT_TRUE(gate->recommendation());
    EXPECT_EQ(gate->recommendation()->recommendedBuild, 51);
    // 41 is not above the installed 41, so this answer also takes away the recommendation of 51.
    ask(gateAnswer(nullptr, 41));
    EXPECT_FALSE(gate->recommendation()) << "not above the installed build";
}

TEST_F(UpdateGateTest, WithoutAKnownBuildTheGateIsOff) {
    struct Case {
        const char* label;
        // A callable and not a value, so that a case can throw while the package is being read.
        PackageInfoSource source;
        const char* logged;
    };
    const Case cases[] = {
        {"not an integer", [] { return PackageInfo{"1.4.0", " 4x1 "}; },
         "app_update_gate: build number \" 4x1 \" is not an integer"},
        {"unreadable", []() -> PackageInfo { throw std::runtime_error("no package"); },
         "app_update_gate: installed build unreadable: no package"},
    };
    for (const Case& c : cases) {
        testing::LogCapture caseLogs;
        setPackageInfoSource(c.source);
        // A minimum of 99 would lock for any lower build, so an open gate here shows that the kept
        // lock is not applied without a known build.
        open({{AppUpdateGate::kMinimumBuildPreference, 99}});
        EXPECT_TRUE(caseLogs.contains(c.logged)) << c.label;
        EXPECT_FALSE(gate->requiredUpdate()) << c.label;
        EXPECT_TRUE(gate->identityHeaders().isEmpty()) << c.label;
        // Start, refresh and a valid 426 report are all tried; none of them may lock, and the
        // server must see no request from either case.
        gate->start();
        refreshed();
        gate->reportUpdateRequired(nlohmann::json{
            {"code", "app_update_required"}, {"minimum_build", 42}, {"update_url", nullptr}, {"platform", "windows"}});
        EXPECT_FALSE(gate->requiredUpdate()) << c.label;
    }
    testing::LocalHttpServer::waitFor([] { return false; }, 50);
    EXPECT_TRUE(server.requests().isEmpty());

    const QString broken = QDir(dir.path()).filePath("broken.json");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A lone brace is not valid JSON, so the store has a file that it cannot read.
    file.write("{");
    file.close();
    auto unreadable = std::make_shared<PreferenceStore>(broken);
    unreadable->load();
    // The build is known this time and an address is passed in, which leaves the storage as the
    // only reason for the gate to be off.
    setInstalled("1.4.0", "41");
    auto opening = run(AppUpdateGate::open(unreadable, scheduler, "https://backend.test"));
    ASSERT_TRUE(finish(opening));
    EXPECT_FALSE((*opening->value)->installedBuild());
    EXPECT_TRUE(logs.contains("app_update_gate: device storage unreadable, gate off: "));
}

TEST_F(UpdateGateTest, ADisposedGateChangesNothingAfterwards) {
    open();
    // A minimum of 42 would lock if the answer still counted when it is released after dispose.
    server.answerOnce(kVersionPath, ScriptedAnswer::json(200, gateAnswer(42, nullptr)).heldBack());
    auto question = run(gate->refresh());
    ASSERT_TRUE(server.waitForRequests(1));
    gate->dispose();
    server.releaseHeld();
    // The refresh still has to come to an end, so its caller is not left waiting on a disposed
    // gate.
    ASSERT_TRUE(finish(question));
    EXPECT_FALSE(gate->requiredUpdate());
    EXPECT_EQ(notifications, 0);
}

}  // namespace
}  // namespace quorvalen

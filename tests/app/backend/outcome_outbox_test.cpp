/*
 * Follows outcomes through OutcomeOutbox: delivered, kept for later or discarded, judged by the
 * stored list, the recorded calls and the log. The fixture makes a new outbox for each call, so
 * what lasts between calls lies in the shared PreferenceStore and the shared ScriptedClient. A
 * test queues replies, submits or drains, and then reads back what is stored. Submitting tries one
 * outcome and stores it if the failure may pass; draining tries the stored ones again. Drains are
 * also checked for running in turn, even from separate outbox objects, and for failed writes.
 */
#include "backend_fixture.h"
#include "services/ai_alignment_api_client.h"
#include "services/ai_api_exception.h"
#include "services/outcome_outbox.h"

namespace quorvalen {
namespace {

// How the scripted service answers one submitted outcome.
struct Reply {
    enum Kind { created, status, timeout, network, otherError, held } kind = created;
    // Read for the status kind alone; the other kinds leave it at 0.
    int code = 0;
    static Reply withStatus(int code) { return {status, code}; }
};

// The alignment service client as the outbox sees it: answers scripted per call, calls recorded.
class ScriptedClient : public AiAlignmentApiClient {
public:
    QCoro::Task<void> submitOutcome(QString sessionId, nlohmann::json outcome) override {
        // Recorded before the reply is chosen, so attempts that fail are counted too.
        calls.push_back({sessionId, outcome});
        // An empty queue means the outcome is accepted. The reply is copied because the next line
        // removes it from the queue.
        const Reply reply = replies.empty() ? Reply{} : replies.front();
        if (!replies.empty()) replies.pop_front();
        switch (reply.kind) {
        case Reply::created: co_return;
        case Reply::status: throw AiApiException(reply.code, "refused", {});
        case Reply::timeout: throw AiApiException(std::nullopt, "Timed out talking to the backend.");
        case Reply::network: throw AiApiException(std::nullopt, "Network failure: connection refused");
        case Reply::otherError: throw std::runtime_error("decoder broke");
        case Reply::held: {
            // The copy pushed to holds shares its state with this one, so the test can finish the
            // call from outside: true accepts the outcome, false turns into a 503. It is pushed
            // before the wait, so a new entry in holds tells the test that the call has arrived.
            SharedCompletion<bool> release;
            holds.push_back(release);
            const QFuture<bool> answer = release.future();
            const bool accepted = co_await answer;
            if (!accepted) throw AiApiException(503, "busy");
            co_return;
        }
        }
    }

    // Not asked of the outbox.
    QCoro::Task<AlignmentSessionView> createSession(SessionCreation) override { throw unused(); }
    QCoro::Task<AlignmentSessionView> submitMeasurements(QString, nlohmann::ordered_json) override { throw unused(); }
    QCoro::Task<AlignmentSessionView> resume(QString, SessionResume) override { throw unused(); }
    QCoro::Task<AlignmentSessionView> getSession(QString) override { throw unused(); }
    QCoro::Task<nlohmann::json> getDemoPayload(QString, QString) override { throw unused(); }
    QCoro::Task<RemoteTransducerCatalog> fetchTransducers() override { throw unused(); }
    QCoro::Task<bool> ping() override { throw unused(); }
    void close() override {}
    // Returns the exception for the overrides above to throw. They are not coroutines, so the
    // throw happens at the call itself and not when a task is awaited.
    static std::logic_error unused() { return std::logic_error("not used by the outbox"); }

    // Taken from the front, one per call. A test can push to the front to get ahead of replies
    // already queued.
    std::deque<Reply> replies;
    // Grows over a whole test unless the test clears it.
    std::vector<PendingOutcome> calls;
    // One entry for each held call, in the order of arrival, kept after its release.
    std::vector<SharedCompletion<bool>> holds;
};

class OutcomeOutboxTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        store = makeStore();
    }
    // Each call gives a new outbox over the same store. The factory captures shared pointers by
    // value and not the fixture, so changing *factoryFails also affects outboxes made earlier.
    OutcomeOutbox outbox() {
        auto service = client;
        auto failing = factoryFails;
        return OutcomeOutbox(store, [service, failing]() -> QCoro::Task<std::shared_ptr<AiAlignmentApiClient>> {
            if (*failing) throw std::runtime_error("no account");
            co_return service;
        });
    }
    // The rating is the part that varies, so that entries can be told apart; equal ratings give
    // equal outcomes.
    static nlohmann::json outcome(int rating) {
        return {{"appliedPlan", {{"stages", 3}}}, {"technicianRating", rating}, {"appliedAt", "2026-12-15T08:00:00Z"}};
    }
    // Expects no error even where the delivery fails: an outcome deferred or discarded still
    // counts as handled. The temporary outbox may be gone before the work ends, so that work must
    // not depend on it.
    void submit(const QString& sessionId, const nlohmann::json& value) {
        auto submitted = run(outbox().submit(sessionId, value));
        ASSERT_TRUE(finish(submitted));
        ASSERT_FALSE(submitted->error) << errorOf(*submitted);
    }
    void drained() {
        // drain gives a QFuture while run takes a task, so a small coroutine awaits the one inside
        // the other. The future is a parameter and not a capture, which keeps it in the
        // coroutine's own frame.
        auto pass = run([](QFuture<void> future) -> QCoro::Task<void> { co_await future; }(outbox().drain()));
        ASSERT_TRUE(finish(pass));
    }
    // Writes s0 to s19 straight into the store in the stored form, which fills the list without
    // twenty failed deliveries.
    void store20() {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < 20; ++i) list.push_back({{"sessionId", "s" + std::to_string(i)}, {"outcome", outcome(i)}});
        store->setString(OutcomeOutbox::kOutboxPreference, list.dump());
    }
    // Goes through pending, so the ids come in stored order, oldest first, and without entries
    // that cannot be read.
    std::vector<QString> storedIds() {
        std::vector<QString> ids;
        for (const PendingOutcome& entry : outbox().pending()) ids.push_back(entry.sessionId);
        return ids;
    }

    std::shared_ptr<PreferenceStore> store;
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    // Shared with the factories, which read it when they are asked for a client.
    std::shared_ptr<bool> factoryFails = std::make_shared<bool>(false);
};

TEST_F(OutcomeOutboxTest, ADeliveryIsKeptOnlyWhenItsFailureMayPass) {
    struct Case {
        const char* label;
        Reply reply;
        bool kept;
        const char* logged;
    };
    // Among the refusals, 400, 409 and 422 drop the outcome, since sending the same one again
    // would not help. The other statuses and the failures without a status keep it. The expected
    // log text may be just the beginning of the message; a null pointer means that nothing may be
    // logged.
    const Case cases[] = {
        {"201", Reply{}, false, nullptr},
        {"422", Reply::withStatus(422), false, "outcome_discarded (s-1): AiApiException(422): refused"},
        {"409", Reply::withStatus(409), false, "outcome_discarded (s-1): "},
        {"400", Reply::withStatus(400), false, "outcome_discarded (s-1): "},
        {"401", Reply::withStatus(401), true, "outcome_deferred (s-1): AiApiException(401): refused"},
        {"404", Reply::withStatus(404), true, "outcome_deferred (s-1): "},
        {"408", Reply::withStatus(408), true, "outcome_deferred (s-1): "},
        {"426", Reply::withStatus(426), true, "outcome_deferred (s-1): "},
        {"429", Reply::withStatus(429), true, "outcome_deferred (s-1): "},
        {"500", Reply::withStatus(500), true, "outcome_deferred (s-1): "},
        {"503", Reply::withStatus(503), true, "outcome_deferred (s-1): "},
        {"time-out", {Reply::timeout}, true, "outcome_deferred (s-1): AiApiException(null): Timed out"},
        {"network", {Reply::network}, true, "outcome_deferred (s-1): AiApiException(null): Network failure"},
        {"other error", {Reply::otherError}, true, "outcome_deferred (s-1): decoder broke"},
    };
    for (const Case& c : cases) {
        // A capture per case keeps a line from an earlier case from satisfying this one, and lets
        // the accepted case demand an empty log.
        testing::LogCapture caseLogs;
        // Without this, an entry kept by the case before would still be there and hide a discard.
        store->remove(OutcomeOutbox::kOutboxPreference);
        client->replies = {c.reply};
        submit("s-1", outcome(5));
        // The key itself must be gone when nothing is kept; an empty list left behind would fail
        // here.
        EXPECT_EQ(store->contains(OutcomeOutbox::kOutboxPreference), c.kept) << c.label;
        if (c.kept) {
            const std::vector<PendingOutcome> kept = outbox().pending();
            ASSERT_EQ(kept.size(), 1u) << c.label;
            EXPECT_EQ(kept[0].sessionId, "s-1");
            EXPECT_EQ(kept[0].outcome, outcome(5));
        }
        if (c.logged) EXPECT_TRUE(caseLogs.contains(c.logged)) << c.label;
        else EXPECT_TRUE(caseLogs.lines().isEmpty()) << c.label;
    }
    ASSERT_FALSE(client->calls.empty());
    // The last recorded call carries the outcome unchanged, so the client gets the same content
    // that was submitted.
    EXPECT_EQ(client->calls.back().outcome, outcome(5));

    // A client that cannot be made defers the outcome too.
    store->remove(OutcomeOutbox::kOutboxPreference);
    *factoryFails = true;
    submit("s-2", outcome(1));
    EXPECT_EQ(storedIds(), std::vector<QString>{"s-2"});
    EXPECT_TRUE(logs.contains("outcome_deferred (s-2): no account"));
}

TEST_F(OutcomeOutboxTest, TheStoredListHoldsTwentyDroppingTheOldest) {
    // Twenty stored and one deferred make 21, one over the limit, so s0 is dropped and s1 to s20
    // remain, with one overflow line.
    store20();
    client->replies = {Reply::withStatus(503)};
    submit("s20", outcome(20));
    const std::vector<QString> ids = storedIds();
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids.front(), "s1");
    EXPECT_EQ(ids.back(), "s20");
    EXPECT_EQ(logs.startingWith("outcome_outbox_overflow: ").size(), 1);
    EXPECT_TRUE(logs.contains("outcome_outbox_overflow: 1 desfecho(s) mais antigo(s) descartado(s)"));

    // Twenty are kept whole.
    store->remove(OutcomeOutbox::kOutboxPreference);
    // Starts from an empty list and ends at exactly twenty. The overflow count stays at the 1 from
    // the first half, so reaching the limit drops nothing.
    for (int i = 0; i < 20; ++i) {
        client->replies = {Reply::withStatus(503)};
        submit("t" + QString::number(i), outcome(i));
    }
    EXPECT_EQ(storedIds().size(), 20u);
    EXPECT_EQ(logs.startingWith("outcome_outbox_overflow: ").size(), 1);
    // ordered_json keeps the keys as written. Plain json sorts them and would put outcome first
    // whatever the stored text says.
    const auto stored = nlohmann::ordered_json::parse(*store->getString(OutcomeOutbox::kOutboxPreference));
    EXPECT_EQ(stored[0].begin().key(), "sessionId") << "each entry: sessionId, then outcome";
}

TEST_F(OutcomeOutboxTest, AnUnreadableListIsSetAsideAndReplacedByTheNextOne) {
    // An array cut off in the middle, so it does not parse. The text is moved to the corrupt key
    // as it was, and no delivery is tried.
    store->setString(OutcomeOutbox::kOutboxPreference, "[{\"sessionId\": \"s-1\"");
    drained();
    EXPECT_TRUE(client->calls.empty());
    EXPECT_EQ(store->getString(OutcomeOutbox::kCorruptPreference), "[{\"sessionId\": \"s-1\"");
    EXPECT_FALSE(logs.startingWith("outcome_outbox_unreadable: ").isEmpty());

    client->replies = {{Reply::timeout}};
    submit("s-2", outcome(2));
    EXPECT_EQ(storedIds(), std::vector<QString>{"s-2"});

    // This parses but is not an array. Reading through pending is enough to set it aside, and it
    // replaces the text kept there before.
    store->setString(OutcomeOutbox::kOutboxPreference, "{\"sessionId\": \"s-3\"}");
    EXPECT_TRUE(outbox().pending().empty()) << "an object is not a list";
    EXPECT_EQ(store->getString(OutcomeOutbox::kCorruptPreference), "{\"sessionId\": \"s-3\"}");
}

TEST_F(OutcomeOutboxTest, ADrainGoesPastADeferredEntry) {
    // Each submission gets one 503 and tries just its own outcome. A second attempt, for an older
    // entry, would find the queue empty, be accepted and remove that entry.
    for (const char* id : {"a", "b", "c"}) {
        client->replies = {Reply::withStatus(503)};
        submit(id, outcome(1));
    }
    client->calls.clear();
    // In stored order: a meets a network failure and stays, b is accepted, c is refused with 422
    // and discarded. Three calls show that the failure of a does not stop the pass.
    client->replies = {{Reply::network}, Reply{}, Reply::withStatus(422)};
    drained();
    ASSERT_EQ(client->calls.size(), 3u);
    EXPECT_EQ(client->calls[1].sessionId, "b");
    EXPECT_EQ(client->calls[2].sessionId, "c");
    EXPECT_EQ(storedIds(), std::vector<QString>{"a"});

    client->replies = {Reply{}};
    drained();
    EXPECT_FALSE(store->contains(OutcomeOutbox::kOutboxPreference)) << "the key goes with the last entry";
}

TEST_F(OutcomeOutboxTest, StoredEntriesAreReadForgivinglyAndRemovedByTheirText) {
    // Seven elements, of which three are read: the two equal ones and "bare". Left out are the
    // entries with a missing or null sessionId, the plain string, and the one whose outcome is a
    // number.
    const nlohmann::json list = nlohmann::json::array({
        {{"sessionId", "same"}, {"outcome", outcome(1)}},
        {{"outcome", outcome(2)}},
        {{"sessionId", nullptr}, {"outcome", outcome(3)}},
        "not an entry",
        {{"sessionId", "bare"}},
        {{"sessionId", "odd"}, {"outcome", 7}},
        {{"sessionId", "same"}, {"outcome", outcome(1)}},
    });
    store->setString(OutcomeOutbox::kOutboxPreference, list.dump());
    const std::vector<PendingOutcome> read = outbox().pending();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].sessionId, "bare");
    // A missing outcome is read as an empty object, so the entry is still delivered.
    EXPECT_EQ(read[1].outcome, nlohmann::json::object());
    EXPECT_EQ(logs.startingWith("outcome_discarded (sem sessionId)").size(), 2);

    // The calls go to same, bare and same. The first is accepted, which removes both equal entries
    // because they match by text. The second copy is still tried, as the pass works on its own
    // list, and its 503 does not put it back.
    client->replies = {Reply{}, Reply::withStatus(503), Reply::withStatus(503)};
    drained();
    ASSERT_EQ(client->calls.size(), 3u) << "the pass goes over the list as it read it";
    EXPECT_EQ(client->calls[0].sessionId, "same");
    EXPECT_EQ(storedIds(), std::vector<QString>{"bare"}) << "both copies went with one accepted delivery";
    const auto stored = nlohmann::json::parse(*store->getString(OutcomeOutbox::kOutboxPreference));
    EXPECT_EQ(stored.size(), 1u) << "entries without id vanish at the save";
}

TEST_F(OutcomeOutboxTest, DrainsRunOneAfterAnotherAndKeepWhatWasAddedMeanwhile) {
    client->replies = {Reply::withStatus(503)};
    submit("a", outcome(1));
    client->replies = {{Reply::held}, {Reply::held}};
    // The two drains come from different outbox objects over one store, so taking turns cannot
    // rest on a member of a single outbox.
    QFuture<void> first = outbox().drain();
    QFuture<void> second = OutcomeOutbox(store, [c = client]() -> QCoro::Task<std::shared_ptr<AiAlignmentApiClient>> {
                               co_return c;
                           }).drain();
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return !client->holds.empty(); }));
    // The condition cannot come true. The call just lets events run for a while, which gives the
    // second drain time to start if nothing held it back.
    testing::LocalHttpServer::waitFor([] { return false; }, 30);
    EXPECT_EQ(client->holds.size(), 1u) << "the second drain waits for the first";

    // Goes ahead of the held reply that waits for the second drain; otherwise the submission of b
    // would take that one and hang. It also has to finish while the first drain is still open, so
    // submitting does not wait for a drain.
    client->replies.push_front(Reply::withStatus(500));
    submit("b", outcome(2));
    // Accepting a saves the list again. b was stored after this pass had read its entries, so it
    // stays only if the save starts from the current list.
    client->holds[0].complete(true);
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return first.isFinished(); }));
    EXPECT_EQ(storedIds(), std::vector<QString>{"b"}) << "an entry added during the pass stays";

    // The second drain starts after the first has ended and reads the list then, so it finds b and
    // not a.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return client->holds.size() == 2; }));
    EXPECT_EQ(client->calls.back().sessionId, "b");
    // Becomes a 503, so b stays stored.
    client->holds[1].complete(false);
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return second.isFinished(); }));
    EXPECT_EQ(storedIds(), std::vector<QString>{"b"});
}

TEST_F(OutcomeOutboxTest, AFailedWriteFailsItsAskerAndLaterWorkStillRuns) {
    // A 503 means that the outcome has to be stored, and the store refuses writes, so the
    // submitter gets the error where a deferral would pass quietly.
    client->replies = {Reply::withStatus(503)};
    store->setWritesFailForTesting(true);
    auto submitted = run(outbox().submit("a", outcome(1)));
    ASSERT_TRUE(finish(submitted));
    EXPECT_FALSE(errorOf(*submitted).empty());

    store->setWritesFailForTesting(false);
    client->replies = {Reply::withStatus(503)};
    submit("b", outcome(2));
    store->setWritesFailForTesting(true);
    // The delivery is accepted, but removing the entry needs a write, and that fails the drain.
    client->replies = {Reply{}};
    QFuture<void> failing = outbox().drain();
    // Waits by running events, since blocking in waitForFinished would stop the loop that the
    // drain needs. Once the future is finished, waitForFinished just rethrows its exception.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return failing.isFinished(); }));
    EXPECT_THROW(failing.waitForFinished(), std::runtime_error);

    store->setWritesFailForTesting(false);
    client->replies = {Reply{}};
    // A failed submission and a failed drain came before, yet this drain runs and clears the key.
    drained();
    EXPECT_FALSE(store->contains(OutcomeOutbox::kOutboxPreference));
}

}  // namespace
}  // namespace quorvalen

/*
 * Exercises the silence-watched link end to end on virtual time: requests go through the watching
 * wrapper and the Bluetooth link to a simulated processor that is made silent, late, out of step
 * or dropped. The tests steer the processor or the fake central, advance the clock, then read the
 * finished slots. Three pieces of link state carry the checks: the silence budget, which
 * unanswered or refused requests fill and a good answer empties; the dirty reason, which makes the
 * next request reconnect first; and the connected flag, whose loss is announced through
 * connectionChanged.
 */
#include <QSignalSpy>

#include "support/log_capture.h"
#include "watched_fixture.h"

namespace quorvalen::testing {
namespace {

using Watched = WatchedFixture;

// The first two requests time out one after the other, and the second silence ends the connection.
// The third is still queued then, so it fails as not connected and its command never reaches the
// processor.
TEST_F(Watched, TwoUnansweredRequestsGiveTheConnectionUpOnce) {
    connectWatched();
    // Created after connecting, so it counts only the changes that follow.
    QSignalSpy drops(watched.get(), &ProcessorLink::connectionChanged);
    processor.setAnswering(false);
    auto first = slotOf(watched->request("E;"));
    auto second = slotOf(watched->request("K;"));
    auto third = slotOf(watched->request("J;"));
    clock.advance(Millis(30000));
    ASSERT_TRUE(first.isDone() && second.isDone() && third.isDone());
    EXPECT_EQ(errorText(first.error()), "tempo esgotado aguardando resposta de \"E;\"");
    EXPECT_EQ(errorText(second.error()), "tempo esgotado aguardando resposta de \"K;\"");
    EXPECT_EQ(errorText(third.error()), QString::fromUtf8("não conectado"));
    ASSERT_EQ(drops.count(), 1);
    EXPECT_FALSE(drops.first().first().toBool());
    EXPECT_FALSE(watched->isConnected());
    EXPECT_FALSE(ble->isConnected());
    EXPECT_FALSE(processor.commands().contains("J;"));

    // A request on a link that was given up fails at once: its error is read without moving the
    // clock.
    auto closed = slotOf(watched->request("E;"));
    EXPECT_EQ(errorText(closed.error()), QString::fromUtf8("não conectado"));
    // The processor's own drop arrives after the link has already given up, and must not be
    // announced a second time. processEvents delivers anything still queued before the count is
    // read.
    processor.dropConnection();
    QCoreApplication::processEvents();
    EXPECT_EQ(drops.count(), 1);
}

TEST_F(Watched, AStrayReplyRenewsTheLineBeforeTheNextRequest) {
    connectWatched();
    LogCapture log;
    // Nobody has asked anything yet, so this "OK" belongs to no request. The 100 ms below let it
    // arrive before "E;" is made.
    processor.injectLine("OK");
    clock.advance(Millis(100));
    auto refused = slotOf(watched->request("E;"));
    clock.advance(Millis(500));
    EXPECT_THROW(refused.result(), ProcessorLinkOutOfStep);
    // The refused request is charged 3000 ms although just 500 ms have passed since it was made:
    // the budget grows by the wait a request was allowed, not by the time it used.
    EXPECT_EQ(watched->silenceBudget(), Millis(3000));
    // Counted after the refusal, so the one extra connect below can be put down to the second
    // request's renewal.
    const int connectsBefore = central->connectCalls();
    auto answered = slotOf(watched->request("E;"));
    clock.advance(Millis(5000));
    ASSERT_TRUE(answered.isDone());
    // A real answer to "E;" ends with "]", which tells it apart from the stray "OK".
    EXPECT_TRUE(answered.result().endsWith("]"));
    EXPECT_EQ(central->connectCalls(), connectsBefore + 1);
    EXPECT_EQ(watched->silenceBudget(), Millis(0));
    EXPECT_FALSE(watched->dirtyReason().has_value());
    EXPECT_EQ(log.startingWith("device_link_renewed: "),
              QStringList{"device_link_renewed: \"E;\" found the line holding a stray reply; the link is opened "
                          "again before \"E;\""});
}

// A master write brings its own wait of 1200 ms, and that is the amount added to the budget.
// Unlike an unanswered "E;", it leaves no dirty reason, so the next request goes out on the same
// connection and its answer brings the budget back to 0.
TEST_F(Watched, AnUnansweredMasterWriteCountsButLeavesTheLineClean) {
    connectWatched();
    processor.setAnswering(false);
    auto master = slotOf(watched->request("[100][-1][-200]", Millis(1200)));
    clock.advance(Millis(2000));
    EXPECT_THROW(master.result(), ProcessorLinkNoReply);
    EXPECT_EQ(watched->silenceBudget(), Millis(1200));
    EXPECT_FALSE(watched->dirtyReason().has_value());
    processor.setAnswering(true);
    const int connectsBefore = central->connectCalls();
    auto next = slotOf(watched->request("X;"));
    clock.advance(Millis(1000));
    ASSERT_TRUE(next.isDone());
    next.result();
    EXPECT_EQ(central->connectCalls(), connectsBefore);
    EXPECT_EQ(watched->silenceBudget(), Millis(0));
}

TEST_F(Watched, AReplyOutOfStepIsReturnedAndTheNextRequestRenewsFirst) {
    connectWatched();
    processor.setAnswering(false);
    // With the simulator silenced, this hook supplies the reply: each write is answered "OK",
    // which does not fit a query such as "E;".
    central->peripheral(id).onWrite = [this](const QByteArray&) { central->notify(id, "OK\r\n"); };
    auto odd = slotOf(watched->request("E;"));
    clock.advance(Millis(1000));
    // The ill-fitting reply is handed to the caller instead of being thrown as an error; what it
    // leaves behind is the dirty reason, and the cost falls on the next request as a reconnect.
    EXPECT_EQ(odd.result(), "OK");
    EXPECT_EQ(*watched->dirtyReason(), "\"E;\" was answered \"OK\"");
    const int connectsBefore = central->connectCalls();
    auto next = slotOf(watched->request("[6][0][1]"));
    clock.advance(Millis(5000));
    EXPECT_EQ(next.result(), "OK");
    EXPECT_EQ(central->connectCalls(), connectsBefore + 1);
}

TEST_F(Watched, DuringARenewalTheLinkCountsAsConnectedAndAFailedRenewalGivesUp) {
    connectWatched();
    QSignalSpy drops(watched.get(), &ProcessorLink::connectionChanged);
    processor.injectLine("OK");
    clock.advance(Millis(100));
    auto refused = slotOf(watched->request("E;"));
    clock.advance(Millis(500));
    ASSERT_TRUE(refused.isDone());
    using platform::BleError;
    using platform::BleErrorCode;
    // Three failures are queued and the error below quotes "c", the last of them, so the renewal
    // tries at least three times before giving up and reports its latest failure.
    central->peripheral(id).connectFailures = {BleError(BleErrorCode::timeout, "a"), BleError(BleErrorCode::timeout, "b"),
                                               BleError(BleErrorCode::timeout, "c")};
    auto waiting = slotOf(watched->request("E;"));
    // Caught in the middle of the renewal: the lower link is already down, yet the wrapper still
    // reports itself connected, so its users see no drop until the renewal has finally failed.
    clock.advance(Millis(1100));
    EXPECT_FALSE(ble->isConnected());
    EXPECT_TRUE(watched->isConnected());
    clock.advance(Millis(30000));
    ASSERT_TRUE(waiting.isDone());
    EXPECT_EQ(errorText(waiting.error()), QString::fromUtf8("não foi possível refazer a conexão: c"));
    EXPECT_EQ(drops.count(), 1);
    EXPECT_FALSE(watched->isConnected());
}

// An unanswered "E;" leaves both a charged budget and a dirty reason. An explicit renewal clears
// the two without any further request.
TEST_F(Watched, RenewSessionAsATurnClearsBudgetAndLine) {
    connectWatched();
    processor.setAnswering(false);
    auto lost = slotOf(watched->request("E;"));
    clock.advance(Millis(4000));
    ASSERT_TRUE(lost.isDone());
    EXPECT_TRUE(watched->dirtyReason().has_value());
    auto renewed = slotOf(watched->renewSession());
    clock.advance(Millis(3000));
    ASSERT_TRUE(renewed.isDone());
    renewed.result();
    EXPECT_EQ(watched->silenceBudget(), Millis(0));
    EXPECT_FALSE(watched->dirtyReason().has_value());
}

TEST_F(Watched, ADropFromBelowFailsWaitingRequestsAndIsAnnouncedOnce) {
    connectWatched();
    QSignalSpy drops(watched.get(), &ProcessorLink::connectionChanged);
    // The reply needs 500 ms and the drop comes at 450 ms, so "E;" is still waiting for its answer
    // and "K;" is queued behind it.
    processor.setReplyLatency(Millis(500));
    auto waiting = slotOf(watched->request("E;"));
    auto queued = slotOf(watched->request("K;"));
    clock.advance(Millis(450));
    processor.dropConnection();
    clock.advance(Millis(10));
    ASSERT_TRUE(waiting.isDone() && queued.isDone());
    EXPECT_EQ(errorText(waiting.error()), QString::fromUtf8("não conectado"));
    EXPECT_EQ(errorText(queued.error()), QString::fromUtf8("não conectado"));
    EXPECT_EQ(drops.count(), 1);
    // Five more seconds show that no late timeout of the failed requests announces the loss again.
    clock.advance(Millis(5000));
    EXPECT_EQ(drops.count(), 1);

    // The owner connects the same wrapper again.
    auto again = slotOf(watched->disconnect());
    clock.advance(Millis(10));
    connectWatched();
    // Undoes the 500 ms latency set above before the new connection is used.
    processor.setReplyLatency(Millis(20));
    auto answered = slotOf(watched->request("X;"));
    clock.advance(Millis(1000));
    EXPECT_TRUE(answered.result().contains("[100]"));
}

TEST_F(Watched, ALinkThatReturnsNothingIsAHardTimeOutAndGivesUpAtOnce) {
    connectWatched();
    QSignalSpy drops(watched.get(), &ProcessorLink::connectionChanged);
    central->peripheral(id).writesHang = true;
    auto stuck = slotOf(watched->request("E;"));
    // The limit is the 3000 ms reply wait plus 2000 ms of grace, 5000 ms in total. The request is
    // still open at 4999 ms and fails at 5000 ms. One such case ends the connection, where plain
    // silence takes two.
    clock.advance(Millis(3000 + 2000 - 1));
    EXPECT_FALSE(stuck.isDone());
    clock.advance(Millis(1));
    ASSERT_TRUE(stuck.isDone());
    EXPECT_EQ(errorText(stuck.error()), QString::fromUtf8("tempo esgotado: o link não devolveu \"E;\""));
    EXPECT_EQ(drops.count(), 1);
}

TEST_F(Watched, AfterGivingUpTheNextConnectWaitsForTheRunningDisconnect) {
    connectWatched();
    // Keeps the lower disconnect running long after the link has given up, so that the new connect
    // meets it. Counted from the first request, connect is called at 7000 ms, is still held back
    // at 10000 ms and has gone through by 15000 ms.
    central->peripheral(id).disconnectDelay = Millis(5000);
    processor.setAnswering(false);
    auto first = slotOf(watched->request("[100][-1][-200]"));
    auto second = slotOf(watched->request("[100][-1][-210]"));
    clock.advance(Millis(7000));
    ASSERT_TRUE(second.isDone());
    EXPECT_FALSE(watched->isConnected());
    const int connects = central->connectCalls();
    processor.setAnswering(true);
    auto again = slotOf(watched->connect(id));
    clock.advance(Millis(3000));
    EXPECT_EQ(central->connectCalls(), connects);
    clock.advance(Millis(5000));
    EXPECT_EQ(central->connectCalls(), connects + 1);
    ASSERT_TRUE(again.isDone());
    EXPECT_TRUE(watched->isConnected());
}

TEST_F(Watched, FullReadsPassThroughAsTurns) {
    connectWatched();
    auto read = slotOf(watched->requestFullRead("a;"));
    clock.advance(Millis(3000));
    ASSERT_TRUE(read.isDone());
    EXPECT_TRUE(FullReadCollector::isWholeReply(read.result()));
    EXPECT_FALSE(watched->dirtyReason().has_value());

    // Without its end mark the read still finishes, returning what has arrived. The reply is not
    // whole, so more of it might follow, and the line is marked dirty.
    processor.setFullReadEndMark(false);
    auto partial = slotOf(watched->requestFullRead("a;"));
    clock.advance(Millis(4000));
    ASSERT_TRUE(partial.isDone());
    EXPECT_FALSE(FullReadCollector::isWholeReply(partial.result()));
    EXPECT_TRUE(watched->dirtyReason().has_value());
}

}  // namespace
}  // namespace quorvalen::testing

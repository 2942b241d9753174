/*
 * Drives the Bluetooth link against a simulated central on a clock the tests advance by hand, so
 * pauses and timeouts are checked to the millisecond. A typical test connects, places requests
 * that finish in slots, advances the clock, then compares the recorded writes and the slot's
 * result or error. Requests share one serial line, so what one leaves behind, be it a quiet gap,
 * an unclaimed line or a late reply, decides when and whether the next is written.
 */
#include <QSignalSpy>

#include "link_fixture.h"
#include "support/log_capture.h"

namespace quorvalen::testing {
namespace {

using Link = LinkFixture;

TEST_F(Link, WaitsTheQuietGapAfterTheLastReceivedLine) {
    connectLink();
    auto first = slotOf(link->request("E;"));
    ASSERT_TRUE(first.isDone());
    const Millis answeredAt = clock.now();
    clock.advance(Millis(100));
    auto second = slotOf(link->request("K;"));
    // 100 ms have already passed since the reply, so 299 more make 399, one short of the 400 ms
    // gap; the next millisecond releases the write.
    clock.advance(Millis(299));
    EXPECT_EQ(central->writes().size(), 1);
    clock.advance(Millis(1));
    ASSERT_EQ(central->writes().size(), 2);
    EXPECT_EQ(central->writes().last().at, answeredAt + Millis(400));
    EXPECT_EQ(second.result(), "OK");
}

TEST_F(Link, SpacesEqualizerBandWritesBy150ButAFullReadBy400) {
    connectLink();
    answer = [](const QString& command) {
        return command == "a;" ? QByteArray("[X][0]#$\r\n") : QByteArray("OK\r\n");
    };
    // Expected write times are t, t+150 and t+550: the short pause applies between the two band
    // writes, while the full read after them waits the whole gap.
    auto band = slotOf(link->request("[202][-1][F4][035]"));
    auto next = slotOf(link->request("[202][-1][F5][-120]"));
    auto read = slotOf(link->requestFullRead("a;"));
    clock.advance(Millis(1000));
    ASSERT_TRUE(read.isDone());
    const auto& writes = central->writes();
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(writes[1].at - writes[0].at, Millis(150));
    EXPECT_EQ(writes[2].at - writes[1].at, Millis(400));
    // After a full read a band write waits the whole gap.
    EXPECT_EQ(link->recoveryDebtAt(writes[2].at, "[202][-1][F1][000]"), Millis(400));
}

TEST_F(Link, AStrayLineRefusesTheNextRequestWithoutWritingThenClears) {
    connectLink();
    central->notify(id, "OK\r\n");
    const auto writesBefore = central->writes().size();
    // The refusal itself uses up the stray line. Writing at this point would let the leftover OK
    // pass for the answer to E;, so this request fails and the one after it goes through.
    auto refused = slotOf(link->request("E;"));
    clock.advance(Millis(500));
    ASSERT_TRUE(refused.isDone());
    EXPECT_THROW(refused.result(), ProcessorLinkOutOfStep);
    EXPECT_EQ(errorText(refused.error()), QString::fromUtf8("a linha tinha o que ninguém pediu antes de \"E;\""));
    EXPECT_EQ(central->writes().size(), writesBefore);

    auto next = slotOf(link->request("E;"));
    clock.advance(Millis(500));
    EXPECT_EQ(next.result(), "OK");
}

TEST_F(Link, AFragmentAlsoCountsAsADirtyLine) {
    connectLink();
    central->notify(id, "[100][1");
    auto refused = slotOf(link->request("X;"));
    clock.advance(Millis(500));
    EXPECT_THROW(refused.result(), ProcessorLinkOutOfStep);
}

TEST_F(Link, AnOverlongLineIsDroppedAndRefusesTheNextRequestThenTheLinkRecovers) {
    connectLink();
    LogCapture log;
    // 80000 x 20 bytes is 1.6 MB without a line ending. The link has to drop the line rather than
    // go on collecting, and it logs this once, not per notification.
    for (int i = 0; i < 80000; ++i) central->notify(id, QByteArray(20, 'z'));
    EXPECT_EQ(log.startingWith("ble_link: ").size(), 1);
    auto refused = slotOf(link->request("E;"));
    clock.advance(Millis(500));
    ASSERT_TRUE(refused.isDone());
    EXPECT_THROW(refused.result(), ProcessorLinkOutOfStep);

    auto next = slotOf(link->request("E;"));
    clock.advance(Millis(500));
    EXPECT_EQ(next.result(), "OK");
}

TEST_F(Link, AnUnansweredRequestTimesOutAndItsLateReplyDirtiesTheLine) {
    connectLink();
    answerDelay = Millis(3500);
    auto late = slotOf(link->request("E;"));
    clock.advance(Millis(2999));
    EXPECT_FALSE(late.isDone());
    clock.advance(Millis(1));
    ASSERT_TRUE(late.isDone());
    EXPECT_THROW(late.result(), ProcessorLinkNoReply);
    EXPECT_EQ(errorText(late.error()), "tempo esgotado aguardando resposta de \"E;\"");
    // The clock moves from 3000 to 3600 ms, past the reply due at 3500. Its request has already
    // been given up, so that reply counts as a stray line and costs the next request a refusal.
    clock.advance(Millis(600));
    answerDelay = Millis(0);
    auto next = slotOf(link->request("K;"));
    clock.advance(Millis(500));
    EXPECT_THROW(next.result(), ProcessorLinkOutOfStep);
}

TEST_F(Link, AFailedRadioWriteIsANoReplyNamingThePlatformError) {
    connectLink();
    // A write the radio rejects gives the same exception type as a missing reply, so callers can
    // handle both in one place; the text tells them apart.
    central->peripheral(id).writeFailure = platform::BleError(platform::BleErrorCode::operationFailed, "GATT 133");
    auto failed = slotOf(link->request("E;"));
    clock.advance(Millis(500));
    EXPECT_THROW(failed.result(), ProcessorLinkNoReply);
    EXPECT_EQ(errorText(failed.error()), QString::fromUtf8("a escrita de \"E;\" falhou no rádio: GATT 133"));
}

TEST_F(Link, RequestsRunOneAtATimeInCallOrder) {
    connectLink();
    answerDelay = Millis(50);
    auto a = slotOf(link->request("E;"));
    auto b = slotOf(link->request("K;"));
    auto c = slotOf(link->request("J;"));
    clock.advance(Millis(3000));
    ASSERT_TRUE(c.isDone());
    EXPECT_EQ(central->writtenTexts(), QStringList({"E;", "K;", "J;"}));
    // 50 ms for the reply plus the 400 ms gap: the pause runs from the answer, not from the
    // previous write.
    EXPECT_EQ(central->writes()[1].at - central->writes()[0].at, Millis(450));
}

TEST_F(Link, FullReadIsWholeAsSoonAsItsClosingLineArrives) {
    connectLink();
    answer = [](const QString&) { return QByteArray("AT+LESEND=7,[A][0!0]\r\n[E][0]\r\nAT+LESEND=9,[X][-200]#$\r\n"); };
    auto read = slotOf(link->requestFullRead("a;"));
    // No time passes here: the #$ mark ends the read at once, without waiting out the timeout.
    // Line endings come back as a bare newline, and the AT+LESEND prefixes are kept.
    clock.runDue();
    ASSERT_TRUE(read.isDone());
    EXPECT_EQ(read.result(), "AT+LESEND=7,[A][0!0]\n[E][0]\nAT+LESEND=9,[X][-200]#$");
}

TEST_F(Link, FullReadThatNeverClosesReturnsItsLinesAfterThreeSecondsOrFailsWithNone) {
    connectLink();
    answer = [](const QString&) { return QByteArray("[A][0!0]\r\n"); };
    auto partial = slotOf(link->requestFullRead("a;"));
    clock.advance(Millis(2999));
    EXPECT_FALSE(partial.isDone());
    clock.advance(Millis(1));
    ASSERT_TRUE(partial.isDone());
    EXPECT_EQ(partial.result(), "[A][0!0]");

    answer = [](const QString&) { return QByteArray(); };
    auto none = slotOf(link->requestFullRead("a;"));
    // With no line at all there is nothing to return, so the read fails instead of giving an empty
    // text. 4000 ms covers the three-second wait plus a possible gap before the write.
    clock.advance(Millis(4000));
    ASSERT_TRUE(none.isDone());
    EXPECT_EQ(errorText(none.error()), "tempo esgotado aguardando resposta de \"a;\"");
}

TEST_F(Link, RequestsBeforeConnectOrAfterDisconnectFailNotConnected) {
    auto before = slotOf(link->request("E;"));
    EXPECT_EQ(errorText(before.error()), QString::fromUtf8("não conectado"));
    connectLink();
    auto queued = slotOf(link->request("E;"));
    auto down = slotOf(link->disconnect());
    clock.advance(Millis(500));
    EXPECT_TRUE(down.isDone());
    EXPECT_FALSE(link->isConnected());
    EXPECT_FALSE(link->identity().has_value());
    auto after = slotOf(link->request("E;"));
    EXPECT_EQ(errorText(after.error()), QString::fromUtf8("não conectado"));
}

TEST_F(Link, ConnectWithoutTheProcessorServiceFails) {
    central->peripheral(id).services = {{"0000180a-0000-1000-8000-00805f9b34fb", {}}};
    auto done = slotOf(link->connect(id));
    clock.advance(Millis(1000));
    ASSERT_TRUE(done.isDone());
    EXPECT_EQ(errorText(done.error()), QString::fromUtf8("serviço fff0 não encontrado"));
}

TEST_F(Link, ConnectWaitsForARunningScanToStop) {
    central->startScan(Millis(15000), [](auto) {});
    auto done = slotOf(link->connect(id));
    clock.advance(Millis(5000));
    EXPECT_EQ(central->connectCalls(), 0);
    central->endScan();
    clock.advance(Millis(1000));
    EXPECT_EQ(central->connectCalls(), 1);
    EXPECT_TRUE(done.isDone());
}

TEST_F(Link, ADropIsAnnouncedAfterTheCurrentEventLoopStep) {
    connectLink();
    QSignalSpy changes(link.get(), &ProcessorLink::connectionChanged);
    central->drop(id);
    // The signal is queued, so listeners do not run inside the drop itself; it arrives when the
    // event loop next turns.
    EXPECT_EQ(changes.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().first().toBool(), false);
}

TEST_F(Link, RenewalWaitsOneSecondThenEightBetweenTries) {
    connectLink();
    QSignalSpy changes(link.get(), &ProcessorLink::connectionChanged);
    const Millis start = clock.now();
    // One entry is used per connect attempt: the first renewal try fails, and nullopt lets the
    // second succeed. The link's original connect is times[0], hence three times in all.
    central->peripheral(id).connectFailures = {platform::BleError(platform::BleErrorCode::timeout, "timeout"),
                                               std::nullopt};
    auto renewed = slotOf(link->renewSession());
    clock.advance(Millis(20000));
    ASSERT_TRUE(renewed.isDone());
    renewed.result();
    const auto times = central->connectTimes();
    ASSERT_EQ(times.size(), 3);
    EXPECT_EQ(times[1], start + Millis(1000));
    EXPECT_EQ(times[2], times[1] + Millis(8000));
    EXPECT_TRUE(link->isConnected());
    // Connection changes are announced through the event loop, so it has to run before a count of
    // 0 can prove that the renewal stayed silent.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(Link, RenewalReportsTheLastErrorAfterThreeFailures) {
    connectLink();
    using platform::BleError;
    using platform::BleErrorCode;
    central->peripheral(id).connectFailures = {BleError(BleErrorCode::timeout, "first"),
                                               BleError(BleErrorCode::timeout, "second"),
                                               BleError(BleErrorCode::timeout, "third")};
    // Tries fall at about 1, 9 and 17 seconds, inside the 20 advanced; the different texts show
    // that the last error is the one reported.
    auto renewed = slotOf(link->renewSession());
    clock.advance(Millis(20000));
    ASSERT_TRUE(renewed.isDone());
    EXPECT_EQ(errorText(renewed.error()), QString::fromUtf8("não foi possível refazer a conexão: third"));
    EXPECT_FALSE(link->isConnected());
}

TEST_F(Link, RenewalOfAnIdleLinkFailsNotConnected) {
    auto renewed = slotOf(link->renewSession());
    EXPECT_EQ(errorText(renewed.error()), QString::fromUtf8("não conectado"));
}

class LinkIdentity : public LinkFixture {
protected:
    // Replaces the base setup with nothing, so each test adds its own processor, with or without
    // device information, before connecting.
    void SetUp() override {}
    void expectBareIdentity() {
        ASSERT_TRUE(link->identity());
        const ProcessorIdentity identity = *link->identity();
        EXPECT_EQ(identity.remoteId, id);
        EXPECT_FALSE(identity.deviceModel || identity.serial || identity.firmware);
    }
};

TEST_F(LinkIdentity, WithoutDeviceInformationOnlyTheRadioIdentifierAndNoDelay) {
    addProcessor(false);
    connectLink();
    EXPECT_EQ(central->deviceInfoReads(), 0);
    expectBareIdentity();
    const Millis asked = clock.now();
    auto first = slotOf(link->request("E;"));
    // No device information was read, so there is no received data to keep a gap from and the
    // first write goes out at once.
    ASSERT_TRUE(first.isDone());
    EXPECT_EQ(central->writes().first().at, asked);
}

TEST_F(LinkIdentity, DeviceInformationValuesAreCleanedAndTheGapCountsFromTheReads) {
    addProcessor(true);
    auto& device = central->peripheral(id);
    device.deviceInfo.insert(BleProcessorLink::modelChar, "Nimbra Lumetra");
    // The explicit length keeps the embedded NUL bytes, where a plain literal would be cut at the
    // first one. A value made of padding alone becomes no serial, not an empty one; the firmware
    // text keeps 2.1.0 and loses its three trailing bytes.
    device.deviceInfo.insert(BleProcessorLink::serialChar, QByteArray("\0 \0 ", 4));
    device.deviceInfo.insert(BleProcessorLink::firmwareChar, QByteArray("2.1.0\0\0 ", 8));
    auto done = slotOf(link->connect(id));
    clock.advance(Millis(400));
    ASSERT_TRUE(done.isDone());
    const ProcessorIdentity identity = *link->identity();
    EXPECT_EQ(identity.deviceModel, QString("Nimbra Lumetra"));
    EXPECT_FALSE(identity.serial.has_value());
    EXPECT_EQ(identity.firmware, QString("2.1.0"));
    const Millis readsEnded = clock.now();
    auto first = slotOf(link->request("E;"));
    clock.advance(Millis(500));
    ASSERT_TRUE(first.isDone());
    EXPECT_EQ(central->writes().first().at, readsEnded + Millis(400));
}

TEST_F(LinkIdentity, ASilentReadUsesUpTheBudgetAndLeavesTheRestNone) {
    addProcessor(true);
    auto& device = central->peripheral(id);
    device.silentReads = {BleProcessorLink::modelChar};
    device.deviceInfo.insert(BleProcessorLink::serialChar, "S1");
    auto done = slotOf(link->connect(id));
    // The connect takes 400 ms before the reads and then up to 2000 for all of them together. The
    // silent model read spends the whole budget, so the serial is not asked for even though S1 is
    // there, and the connect still succeeds.
    clock.advance(Millis(400 + 1999));
    EXPECT_FALSE(done.isDone());
    clock.advance(Millis(1));
    ASSERT_TRUE(done.isDone());
    done.result();
    expectBareIdentity();
    EXPECT_EQ(central->deviceInfoReads(), 1);
}

}  // namespace
}  // namespace quorvalen::testing

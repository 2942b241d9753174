/*
 * Runs WindowsExclusiveCapture through the real FFI device wrapper on top of a fake gateway, with
 * a virtual clock in place of real timers. A test sets what the gateway will accept or deliver,
 * starts a capture, and moves the clock so that polls happen. What comes out is seen through a
 * StreamLog on the stream, while the gateway's counters and the number of pending timers show
 * whether the capture was released. The log has to be attached before the clock moves, or the
 * first chunks would go unseen.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "fake_gateway.h"
#include "services/windows_exclusive_capture.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using quorvalen::testing::FakeGateway;
using quorvalen::testing::VirtualScheduler;

namespace {

// Member order matters: the service comes from the gateway, and the capture is given both the
// service and the scheduler. Members are destroyed in reverse order, so the capture goes first,
// while everything it was given still exists.
struct CaptureFixture : ::testing::Test {
    FakeGateway gateway;
    std::unique_ptr<AudioDevicesFfiService> service = gateway.initializedService();
    VirtualScheduler scheduler;
    WindowsExclusiveCapture capture{std::make_shared<FfiExclusiveCaptureDevice>(*service), scheduler};

    // A frame is two interleaved 16-bit samples, so n frames take n * 2 values, or n * 4 bytes.
    std::vector<std::int16_t> frames(int n, std::int16_t value = 7) { return std::vector<std::int16_t>(n * 2, value); }
};

// The capture outlives a test's log (it closes its stream when the fixture goes): the connections end with the log.
struct StreamLog {
    explicit StreamLog(ByteChunkStream& s) {
        QObject::connect(&s, &ByteChunkStream::chunk, &context, [this](const QByteArray& b) { chunks.push_back(b); });
        QObject::connect(&s, &ByteChunkStream::error, &context, [this](const QString& e) { errors.push_back(e); });
        QObject::connect(&s, &ByteChunkStream::done, &context, [this] { ++done; });
    }
    // Receiver object of the three connections. Qt disconnects them when it is destroyed, which
    // keeps the lambdas from running with a this that is gone.
    QObject context;
    std::vector<QByteArray> chunks;
    std::vector<QString> errors;
    int done = 0;
};

}  // namespace

TEST_F(CaptureFixture, TriesRatesInOrderAndReportsTheOneThatOpened) {
    gateway.acceptedRates = {48000};
    const auto started = capture.start(std::nullopt, {96000, 48000, 44100});
    ASSERT_TRUE(started);
    EXPECT_EQ(started->sampleRate, 48000);
    // 96000 is refused and 48000 opens, so 44100 is not tried. Without a device name no input
    // selection is made at all.
    EXPECT_EQ(gateway.captureStarts, (std::vector<std::pair<int, int>>{{96000, 2}, {48000, 2}}));
    EXPECT_TRUE(gateway.inputSelections.empty());
}

TEST_F(CaptureFixture, RefusedSelectionOrRatesGiveNothing) {
    // A failed device selection ends the start before any rate is tried.
    gateway.setDeviceResult = -1;
    EXPECT_FALSE(capture.start(QString("Interface"), {48000}));
    EXPECT_TRUE(gateway.captureStarts.empty());
    gateway.setDeviceResult = 0;
    // Now the selection works but no rate opens. The start gives nothing and must leave no poll
    // timer behind.
    gateway.acceptedRates = {};
    EXPECT_FALSE(capture.start(QString("Interface"), {48000, 44100}));
    EXPECT_EQ(gateway.inputSelections.back(), "Interface");
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(CaptureFixture, PollsEveryTenMillisecondsIntoChunks) {
    auto started = capture.start(std::nullopt, {48000});
    ASSERT_TRUE(started);
    StreamLog log(*started->stream);
    scheduler.advance(Millis(10));  // nothing yet: no chunk, no failure
    EXPECT_TRUE(log.chunks.empty());
    gateway.pendingReads.push_back(frames(480));
    scheduler.advance(Millis(10));
    ASSERT_EQ(log.chunks.size(), 1u);
    // 480 frames are 10 ms at 48000 Hz; at 4 bytes per frame the chunk has 1920 bytes.
    EXPECT_EQ(log.chunks[0].size(), 480 * 4);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(CaptureFixture, OneDroppedBlockFailsTheStreamAndDiscardsTheRead) {
    auto started = capture.start(std::nullopt, {48000});
    StreamLog log(*started->stream);
    // Twice as many reads are queued as 500 ms of polling can take, 100 against 50. Data is
    // therefore still waiting when the gap is reported, and the unchanged chunk count below comes
    // from the discard, not from an empty queue.
    for (int i = 0; i < 100; ++i) gateway.pendingReads.push_back(frames(480));
    scheduler.advance(Millis(500));
    const auto before = log.chunks.size();
    EXPECT_EQ(before, 50u);
    gateway.droppedBlocks = 1;
    scheduler.advance(Millis(10));
    EXPECT_EQ(log.chunks.size(), before);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "the interface delivered audio with a gap");
    // A failure sends the error and also done, so a listener that waits for done alone still
    // learns that the stream ended.
    EXPECT_EQ(log.done, 1);
    EXPECT_EQ(gateway.captureStops, 1);
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(CaptureFixture, TwoSecondsWithoutAudioFailTheStream) {
    auto started = capture.start(std::nullopt, {48000});
    StreamLog log(*started->stream);
    gateway.pendingReads.push_back(frames(10));
    scheduler.advance(Millis(10));  // data at 10 ms
    // Silence is counted from the last data, not from the start. Data came at 10 ms, so 2009 ms is
    // still accepted and the poll at 2010 ms, exactly 2000 ms later, fails the stream.
    scheduler.advance(Millis(1999));
    EXPECT_TRUE(log.errors.empty());
    scheduler.advance(Millis(1));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "the interface stopped delivering audio");
    EXPECT_EQ(log.done, 1);
    EXPECT_FALSE(gateway.capturing);
}

TEST_F(CaptureFixture, StopClosesWithoutErrorAndTwiceDoesNothing) {
    auto started = capture.start(std::nullopt, {48000});
    StreamLog log(*started->stream);
    // This read is waiting when the capture stops and must not come out afterwards, even though
    // the clock moves on by 100 ms.
    gateway.pendingReads.push_back(frames(10));
    capture.stop();
    capture.stop();
    scheduler.advance(Millis(100));
    EXPECT_TRUE(log.chunks.empty());
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(log.done, 1);
    EXPECT_EQ(gateway.captureStops, 1);
}

TEST_F(CaptureFixture, ANewStartClosesThePreviousStream) {
    auto first = capture.start(std::nullopt, {48000});
    StreamLog log(*first->stream);
    auto second = capture.start(std::nullopt, {48000});
    ASSERT_TRUE(second);
    EXPECT_EQ(log.done, 1);
    EXPECT_NE(first->stream, second->stream);
    // One timer means the first capture's polling ended with its stream; two would mean both were
    // still polling.
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
}

TEST_F(CaptureFixture, MonoSharedFormatIsRefused) {
    struct Case {
        const char* json;
        bool refused;
    };
    // Refusal needs a shared format with one channel. Two channels pass, and so does an unknown
    // shared format, since nothing then shows that the input is mono.
    const Case cases[] = {
        {R"({"shared":{"sampleRate":48000,"channels":1},"exclusive":null})", true},
        {R"({"shared":{"sampleRate":48000,"channels":2},"exclusive":null})", false},
        {R"({"shared":null,"exclusive":null})", false},
    };
    for (const auto& c : cases) {
        gateway.inputFormatJson = c.json;
        if (c.refused) {
            try {
                capture.refuseMonoInterface();
                // Reached when nothing was thrown; without it a missing refusal would pass
                // unnoticed.
                ADD_FAILURE() << c.json;
            } catch (const MonoInterfaceException& e) {
                EXPECT_EQ(e.format, (InputFormat{1, 48000}));
                EXPECT_STREQ(e.what(), "The input runs at 1 channel(s) in Windows and did not open in exclusive "
                                       "mode; the measurement needs two.");
            }
        } else {
            EXPECT_NO_THROW(capture.refuseMonoInterface()) << c.json;
        }
    }
    EXPECT_STREQ(StereoInputCaptureException("boom").what(),
                 "A stereo input stream is required for dual-channel transfer function analysis. Last error: boom");
}

TEST_F(CaptureFixture, AListenerThatRestartsOnFailureKeepsItsNewCapture) {
    auto started = capture.start(std::nullopt, {48000});
    std::optional<ExclusiveCaptureStart> restarted;
    // The slot starts a new capture from inside the failure signal, while the old stream is still
    // being brought down. The cleanup that follows the signal must not stop the new stream or the
    // gateway capture that now belongs to it.
    QObject::connect(started->stream.get(), &ByteChunkStream::error,
                     [&](const QString&) { restarted = capture.start(std::nullopt, {48000}); });
    gateway.droppedBlocks = 1;
    scheduler.advance(Millis(10));
    ASSERT_TRUE(restarted);
    gateway.droppedBlocks = 0;
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_TRUE(gateway.capturing);
    EXPECT_TRUE(started->stream->isClosed());
    EXPECT_FALSE(restarted->stream->isClosed());
}

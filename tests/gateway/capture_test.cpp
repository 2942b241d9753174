/*
 * Drives the exclusive capture exports against a scripted backend, so no sound card takes part. A
 * test starts a capture, pushes numbered frames through the stream callback with deliver, and
 * takes them out with readAndCheck, which notices a lost, repeated or reordered frame by its
 * number. Between the two sits a ring of two seconds of audio. The tests pin its overflow rule:
 * the oldest audio stays, new audio that does not fit is dropped, and each block that loses frames
 * counts once.
 */
#include "gateway_fixture.h"

#include <string>

namespace quorvalen::gateway::testing {
namespace {

class Capture : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        // Interface sits at index 1 and is not the default, so a device value of 1 shows that the
        // remembered name was used.
        backend.capture = {device("Built-in", true), device("Interface")};
    }

    // Delivers one block whose frames carry consecutive numbers, both channels alike.
    void deliver(unsigned frames)
    {
        ScriptedStream* stream = backend.liveStream(StreamType::Capture);
        // A fatal assertion here leaves only deliver; the calling test runs on.
        ASSERT_NE(stream, nullptr);
        std::vector<int16_t> block;
        for (unsigned i = 0; i < frames; ++i) {
            // Numbers beyond 16 bits wrap, and readAndCheck casts its expectation the same way:
            // 500000 becomes -24288 on both sides.
            const auto value = static_cast<int16_t>(next_++);
            block.push_back(value);
            block.push_back(static_cast<int16_t>(-value));
        }
        stream->run(nullptr, block.data(), frames);
    }

    // Reads up to maxFrames and checks that they continue the numbering from `expectedFirst`.
    int readAndCheck(int maxFrames, int expectedFirst)
    {
        // Two samples per frame, so this helper suits stereo captures only.
        std::vector<int16_t> buf(static_cast<std::size_t>(maxFrames) * 2);
        const int got = ad_capture_read_pcm16(buf.data(), maxFrames);
        for (int i = 0; i < got; ++i) {
            const auto expected = static_cast<int16_t>(expectedFirst + i);
            if (buf[2 * i] != expected || buf[2 * i + 1] != static_cast<int16_t>(-expected)) {
                ADD_FAILURE() << "frame " << i << " holds " << buf[2 * i] << "/" << buf[2 * i + 1] << ", expected " << expected;
                break;
            }
        }
        return got;
    }

    int next_ = 0;
};

TEST_F(Capture, OpensTheDeviceInExclusiveModeWithTheExactFormat)
{
    ad_set_input_device("Interface");
    ASSERT_EQ(ad_capture_start_exclusive(44100, 2), 0);
    ASSERT_EQ(backend.openRequests.size(), 1u);
    const StreamConfig& c = backend.openRequests.back();
    EXPECT_EQ(c.type, StreamType::Capture);
    EXPECT_EQ(c.shareMode, ShareMode::Exclusive);
    EXPECT_EQ(c.captureFormat, SampleFormat::S16);
    EXPECT_EQ(c.sampleRate, 44100u);
    EXPECT_EQ(c.captureChannels, 2u);
    EXPECT_EQ(c.periodFrames, 0u);
    ASSERT_TRUE(c.captureDevice.has_value());
    EXPECT_EQ(c.captureDevice->value, 1);
    EXPECT_TRUE(backend.liveStream(StreamType::Capture)->started());
}

// A way for a start to fail. The script runs before the start, and opened tells whether the
// failure comes only after the backend was asked for a device.
struct FailedStart {
    const char* what;
    void (*script)(ScriptedBackend&);
    int expected;
    bool opened;
};

class CaptureFailure : public Capture, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(CaptureFailure, ReturnsItsCodeAndLeavesNothingRunning)
{
    const FailedStart& c = GetParam();
    c.script(backend);
    EXPECT_EQ(ad_capture_start_exclusive(48000, 2), c.expected);
    EXPECT_EQ(backend.openRequests.empty(), !c.opened);
    EXPECT_EQ(backend.liveStreamCount(), 0);
    int16_t buf[16];
    EXPECT_EQ(ad_capture_read_pcm16(buf, 8), 0);
}

// A remembered name that cannot be found gives -5 before anything is opened; there is no fallback
// to the default device, and case matters. Each name becomes part of a test name, so it must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Codes, CaptureFailure,
    ::testing::Values(
        FailedStart{"ContextRefused", [](ScriptedBackend& b) { b.failInit = true; }, -1, false},
        FailedStart{"ExclusiveModeRefused", [](ScriptedBackend& b) { b.refuseExclusive = true; }, -2, true},
        FailedStart{"NativeRateDiffers", [](ScriptedBackend& b) { b.nativeSampleRate = 44100; }, -3, true},
        FailedStart{"NativeChannelCountDiffers", [](ScriptedBackend& b) { b.nativeChannels = 1; }, -3, true},
        FailedStart{"DeviceDoesNotStart", [](ScriptedBackend& b) { b.failStart = true; }, -4, true},
        FailedStart{"RememberedNameUnplugged", [](ScriptedBackend&) { ad_set_input_device("USB Mic"); }, -5, false},
        FailedStart{"RememberedNameDiffersInCase", [](ScriptedBackend&) { ad_set_input_device("interface"); }, -5, false},
        FailedStart{"EnumerationFailsWithANameRemembered",
                    [](ScriptedBackend& b) { b.failEnumerate = true; ad_set_input_device("Interface"); }, -5, false}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return std::string(info.param.what); });

// The code is the same as for a device that does not start, but here the backend gets no request.
TEST_F(Capture, BadFormatArgumentsFailWithoutOpeningADevice)
{
    EXPECT_EQ(ad_capture_start_exclusive(0, 2), -4);
    EXPECT_EQ(ad_capture_start_exclusive(48000, 0), -4);
    EXPECT_EQ(ad_capture_start_exclusive(-48000, 2), -4);
    EXPECT_TRUE(backend.openRequests.empty());
}

TEST_F(Capture, ReadsReturnFramesInOrderUpToWhatIsAvailable)
{
    ASSERT_EQ(ad_capture_start_exclusive(48000, 2), 0);
    int16_t buf[64];
    EXPECT_EQ(ad_capture_read_pcm16(buf, 16), 0) << "empty ring";
    deliver(10);
    deliver(5);
    EXPECT_EQ(readAndCheck(100, 0), 15);
    EXPECT_EQ(ad_capture_read_pcm16(buf, 16), 0);
    deliver(7);
    // Frames 15 to 21 are waiting: the first read takes 15 to 18, the second gets only the three
    // left.
    EXPECT_EQ(readAndCheck(4, 15), 4);
    EXPECT_EQ(readAndCheck(4, 19), 3);
    // Three frames wait in the ring, so the zeros below come from the arguments and not from a
    // lack of audio.
    deliver(3);
    EXPECT_EQ(ad_capture_read_pcm16(nullptr, 16), 0);
    EXPECT_EQ(ad_capture_read_pcm16(buf, 0), 0);
    EXPECT_EQ(ad_capture_read_pcm16(buf, -1), 0);
    EXPECT_EQ(ad_capture_dropped_blocks(), 0);
}

TEST_F(Capture, WrapsAroundTheRingWithoutLosingOrReorderingFrames)
{
    // 1000 Hz keeps the ring at 2000 frames; 333-frame blocks and 250-frame reads never line up with it.
    ASSERT_EQ(ad_capture_start_exclusive(1000, 2), 0);
    int expected = 0;
    for (int round = 0; round < 40; ++round) {
        deliver(333);
        while (true) {
            const int got = readAndCheck(250, expected);
            expected += got;
            if (got == 0)
                break;
        }
    }
    // 13320 frames pass through a ring of 2000, more than six times around.
    EXPECT_EQ(expected, 40 * 333);
    EXPECT_EQ(ad_capture_dropped_blocks(), 0);
}

TEST_F(Capture, UnreadAudioBeyondTwoSecondsIsDroppedOneCountPerBlockKeepingTheOldest)
{
    ASSERT_EQ(ad_capture_start_exclusive(48000, 2), 0);
    for (int i = 0; i < 200; ++i) // exactly two seconds in 10 ms blocks
        deliver(480);
    // 200 blocks of 480 are 96000 frames, which fill the ring to the last frame without a drop.
    EXPECT_EQ(ad_capture_dropped_blocks(), 0);
    for (int i = 1; i <= 5; ++i) {
        deliver(480);
        EXPECT_EQ(ad_capture_dropped_blocks(), i);
    }
    int expected = 0;
    for (int got; (got = readAndCheck(9600, expected)) > 0;)
        expected += got;
    EXPECT_EQ(expected, 96000) << "the oldest two seconds come out first";

    // The dropped blocks used up numbers too, so a fresh start value keeps the new frames apart
    // from them.
    next_ = 500000; // reading made room again
    deliver(480);
    EXPECT_EQ(readAndCheck(9600, 500000), 480);
    EXPECT_EQ(ad_capture_dropped_blocks(), 5);
}

TEST_F(Capture, ABlockLargerThanTheRoomKeepsItsFirstPartAndCountsOnce)
{
    ASSERT_EQ(ad_capture_start_exclusive(1000, 2), 0); // 2000 frames
    deliver(1900);
    // Only 100 of these 300 frames fit; the other 200 are lost but count as one block.
    deliver(300);
    EXPECT_EQ(ad_capture_dropped_blocks(), 1);
    EXPECT_EQ(readAndCheck(5000, 0), 2000);
}

TEST_F(Capture, ANewStartStopsTheRunningCaptureAndRestartsTheCounter)
{
    ASSERT_EQ(ad_capture_start_exclusive(1000, 2), 0);
    deliver(2000);
    deliver(10);
    ASSERT_EQ(ad_capture_dropped_blocks(), 1);

    // A start during a running capture replaces it, unlike a duplex start, which keeps the old
    // stream.
    ASSERT_EQ(ad_capture_start_exclusive(48000, 1), 0);
    EXPECT_EQ(backend.openRequests.size(), 2u);
    EXPECT_EQ(backend.liveStreamCount(), 1);
    ScriptedStream* second = backend.liveStream(StreamType::Capture);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->config().sampleRate, 48000u);
    EXPECT_EQ(second->config().captureChannels, 1u);
    EXPECT_EQ(ad_capture_dropped_blocks(), 0);
    const int16_t mono[3] = {7, 8, 9};
    // Runs the stream directly because deliver writes two samples per frame and this capture has
    // one channel.
    second->run(nullptr, mono, 3);
    int16_t buf[8] = {};
    ASSERT_EQ(ad_capture_read_pcm16(buf, 8), 3);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(buf[2], 9);
}

TEST_F(Capture, StopReleasesTheDeviceAndKeepsTheLastCount)
{
    EXPECT_EQ(ad_capture_stop(), 0) << "idle";
    ASSERT_EQ(ad_capture_start_exclusive(1000, 2), 0);
    deliver(2000);
    deliver(1);
    deliver(1);
    EXPECT_EQ(ad_capture_stop(), 0);
    EXPECT_EQ(backend.liveStreamCount(), 0);
    int16_t buf[8];
    // The 2000 unread frames are gone once the capture stops, while the drop count stays readable
    // until the next start.
    EXPECT_EQ(ad_capture_read_pcm16(buf, 4), 0);
    EXPECT_EQ(ad_capture_dropped_blocks(), 2);
}

} // namespace
} // namespace quorvalen::gateway::testing

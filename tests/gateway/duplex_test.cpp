/*
 * Checks the duplex exports, which play pink noise while recording stereo input. Each callback
 * block writes the same noise to both output channels and stores it as the reference, and splits
 * the input into a left and a right ring; three readers take these out. The tests call the
 * callback through runBlock and compare the noise bit for bit with a generator of their own. Noise
 * state and gain outlive a stop, so a test that expects the sequence from its start needs a fresh
 * process state.
 */
#include "gateway_fixture.h"

#include <cmath>

namespace quorvalen::gateway::testing {
namespace {

// The expected noise, written out independently: the C runtime LCG and the refined pink filter.
class ExpectedNoise {
public:
    // Must be called once per frame and in order, since seed and filter carry over to the next
    // sample.
    float next(float gain)
    {
        seed_ = seed_ * 214013u + 2531011u;
        // Keeps 15 bits, so w runs from -1 to 1. From seed 1 the first r is 41, which gives w of
        // about -0.9975.
        const int r = static_cast<int>((seed_ >> 16) & 0x7FFF);
        const float w = static_cast<float>(r) / 32767.0f * 2.0f - 1.0f;
        b_[0] = 0.99886f * b_[0] + 0.0555179f * w;
        b_[1] = 0.99332f * b_[1] + 0.0750759f * w;
        b_[2] = 0.969f * b_[2] + 0.153852f * w;
        b_[3] = 0.8665f * b_[3] + 0.3104856f * w;
        b_[4] = 0.55f * b_[4] + 0.5329522f * w;
        b_[5] = -0.7616f * b_[5] - 0.016898f * w;
        // The order of the additions matters: the tests compare floats for equality, and another
        // order could round differently.
        const float y = (b_[1] + b_[0] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + 0.5362f * w) * 0.11f * gain;
        // Set after y is computed, so this term enters the next sample, one frame late.
        b_[6] = 0.115926f * w;
        return y;
    }

private:
    // The C runtime starts from the same seed when srand was not called.
    std::uint32_t seed_ = 1;
    float b_[7] = {};
};

class Duplex : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        backend.playback = {device("Speakers", true), device("Headphones")};
        backend.capture = {device("Built-in", true), device("Interface")};
    }

    // One callback with output and an input whose left samples are 1000 + n and right samples -(1000 + n).
    std::vector<float> runBlock(unsigned frames)
    {
        ScriptedStream* stream = backend.liveStream(StreamType::Duplex);
        // A function that returns a value cannot use ASSERT_NE, so the missing stream is reported
        // here and guarded against below.
        EXPECT_NE(stream, nullptr);
        // Filled with a value outside the noise range, so a sample the callback leaves unwritten
        // shows up.
        std::vector<float> out(frames * 2, 99.0f);
        std::vector<float> in;
        for (unsigned i = 0; i < frames; ++i) {
            const float v = 1000.0f + static_cast<float>(inputCounter_++);
            in.push_back(v);
            in.push_back(-v);
        }
        if (stream)
            stream->run(out.data(), in.data(), frames);
        return out;
    }

    // Returns just the samples the reader delivered, so the vector's size is the reader's count,
    // which must lie between 0 and n.
    static std::vector<float> read(int (*reader)(float*, int), int n)
    {
        std::vector<float> buf(static_cast<std::size_t>(n));
        buf.resize(static_cast<std::size_t>(reader(buf.data(), n)));
        return buf;
    }

    // Runs on across blocks, so the number of an input sample tells its frame since the start of
    // the test.
    int inputCounter_ = 0;
};

TEST_F(Duplex, OpensASharedStereoFloatPairWithTheRequestedRateAndPeriod)
{
    struct Case {
        int period;
        unsigned expected;
    };
    // A period of zero or less means the default of 512 frames.
    for (const Case& c : std::vector<Case>{{0, 512}, {-5, 512}, {256, 256}, {1024, 1024}}) {
        ASSERT_EQ(ad_duplex_start(44100, c.period), 0);
        const StreamConfig& config = backend.openRequests.back();
        EXPECT_EQ(config.type, StreamType::Duplex);
        EXPECT_EQ(config.shareMode, ShareMode::Shared);
        EXPECT_EQ(config.sampleRate, 44100u);
        EXPECT_EQ(config.periodFrames, c.expected) << "asked for " << c.period;
        EXPECT_EQ(config.playbackFormat, SampleFormat::F32);
        EXPECT_EQ(config.captureFormat, SampleFormat::F32);
        EXPECT_EQ(config.playbackChannels, 2u);
        EXPECT_EQ(config.captureChannels, 2u);
        // Needed in each round, because a start while a stream runs would open nothing.
        ad_duplex_stop();
    }
}

TEST_F(Duplex, UsesTheRememberedDevicesAndFallsBackToTheDefaultsForUnknownNames)
{
    ad_set_output_device("Headphones");
    ad_set_input_device("Interface");
    ASSERT_EQ(ad_duplex_start(48000, 0), 0);
    ASSERT_TRUE(backend.openRequests.back().playbackDevice && backend.openRequests.back().captureDevice);
    EXPECT_EQ(backend.openRequests.back().playbackDevice->value, 1);
    EXPECT_EQ(backend.openRequests.back().captureDevice->value, 1);
    ad_duplex_stop();

    // Unlike an exclusive capture, which fails with -5, a duplex start accepts unknown names and
    // leaves the device unset, which means the default.
    ad_set_output_device("Nowhere");
    ad_set_input_device("Nothing");
    ASSERT_EQ(ad_duplex_start(48000, 0), 0);
    EXPECT_FALSE(backend.openRequests.back().playbackDevice);
    EXPECT_FALSE(backend.openRequests.back().captureDevice);
}

// The second call reports success but its rate and period are ignored; a caller must stop first to
// change them.
TEST_F(Duplex, ASecondStartKeepsTheRunningStream)
{
    ASSERT_EQ(ad_duplex_start(48000, 256), 0);
    EXPECT_EQ(ad_duplex_start(44100, 1024), 0);
    EXPECT_EQ(backend.openRequests.size(), 1u);
    EXPECT_EQ(backend.liveStream(StreamType::Duplex)->config().sampleRate, 48000u);
}

TEST_F(Duplex, PlaysPinkNoiseOnBothChannelsAndKeepsItAsTheReference)
{
    ASSERT_EQ(ad_duplex_start(48000, 0), 0);
    ExpectedNoise expected;
    std::vector<float> sent;
    // Uneven block sizes show that the noise does not depend on how the callback divides it.
    for (unsigned frames : {512u, 100u, 7u}) {
        const std::vector<float> out = runBlock(frames);
        for (unsigned i = 0; i < frames; ++i) {
            // No volume was set, so 0.5 is the gain in force by default.
            const float y = expected.next(0.5f);
            ASSERT_EQ(out[2 * i], y) << "frame " << sent.size();
            ASSERT_EQ(out[2 * i + 1], y);
            sent.push_back(y);
        }
    }
    EXPECT_EQ(read(ad_duplex_read_reference, 10000), sent);
}

TEST_F(Duplex, GainIsClampedAndAppliesToOutputAndReference)
{
    struct Case {
        float gain;
        float applied;
    };
    // The gain is held between 0 and 1, and NaN counts as silence.
    for (const Case& c : std::vector<Case>{{0.0f, 0.0f}, {3.0f, 1.0f}, {1.0f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}}) {
        SCOPED_TRACE(c.gain);
        ad_uninit();
        // Noise goes on across a stop and start, while ExpectedNoise begins at seed 1, so each
        // case needs the state reset.
        resetProcessState();
        EXPECT_EQ(ad_duplex_set_volume(c.gain), 0);
        ASSERT_EQ(ad_duplex_start(48000, 0), 0);
        const std::vector<float> out = runBlock(64);
        const std::vector<float> reference = read(ad_duplex_read_reference, 64);
        ASSERT_EQ(reference.size(), 64u);
        ExpectedNoise expected;
        for (unsigned i = 0; i < 64; ++i) {
            const float y = expected.next(c.applied);
            ASSERT_EQ(out[2 * i], y);
            ASSERT_EQ(reference[i], y);
        }
    }
}

TEST_F(Duplex, SplitsTheInputIntoLeftAndRightRingsFrameForFrameWithTheReference)
{
    ASSERT_EQ(ad_duplex_start(48000, 0), 0);
    const std::vector<float> out = runBlock(300);
    runBlock(200);
    for (int step = 0; step < 5; ++step) {
        const std::vector<float> left = read(ad_duplex_read_input, 100);
        const std::vector<float> right = read(ad_duplex_read_input_right, 100);
        const std::vector<float> reference = read(ad_duplex_read_reference, 100);
        ASSERT_EQ(left.size(), 100u);
        ASSERT_EQ(right.size(), 100u);
        ASSERT_EQ(reference.size(), 100u);
        for (int i = 0; i < 100; ++i) {
            const int frame = step * 100 + i;
            EXPECT_EQ(left[i], 1000.0f + static_cast<float>(frame));
            EXPECT_EQ(right[i], -(1000.0f + static_cast<float>(frame)));
            // Only the output of the first block was kept, so the reference can be compared for
            // the first 300 frames only.
            if (frame < 300) {
                EXPECT_EQ(reference[i], out[2 * frame]);
            }
        }
    }
    EXPECT_TRUE(read(ad_duplex_read_input, 10).empty());
}

TEST_F(Duplex, UnreadRingsKeepOnlyTheirNewestSamplesAndCountTheLostOnes)
{
    ASSERT_EQ(ad_duplex_start(1000, 0), 0); // rings of 2000 samples hold 1999
    for (int i = 0; i < 9; ++i)
        runBlock(512);
    EXPECT_EQ(ad_duplex_lost_samples(), 0); // counted as a read finds them gone
    const std::vector<float> left = read(ad_duplex_read_input, 5000);
    ASSERT_EQ(left.size(), 1999u);
    // Of 4608 samples the newest 1999 remain and 2609 are lost, so the values run from 3609 to
    // 5607.
    EXPECT_EQ(left.front(), 1000.0f + (9 * 512 - 1999));
    EXPECT_EQ(left.back(), 1000.0f + (9 * 512 - 1));
    EXPECT_EQ(ad_duplex_lost_samples(), 9 * 512 - 1999);
    EXPECT_EQ(read(ad_duplex_read_reference, 5000).size(), 1999u);
    EXPECT_EQ(read(ad_duplex_read_input_right, 5000).size(), 1999u);

    // Read in time, nothing more is lost; a new start counts from 0.
    for (int i = 0; i < 3; ++i) {
        runBlock(512);
        read(ad_duplex_read_input, 5000);
        read(ad_duplex_read_input_right, 5000);
        read(ad_duplex_read_reference, 5000);
    }
    // All three rings overflowed alike, yet the count is still 2609 and not three times that.
    EXPECT_EQ(ad_duplex_lost_samples(), 9 * 512 - 1999);
    ad_duplex_stop();
    // A stop clears this count, whereas the capture's drop count survives its stop.
    EXPECT_EQ(ad_duplex_lost_samples(), 0);
    ASSERT_EQ(ad_duplex_start(1000, 0), 0);
    runBlock(512);
    read(ad_duplex_read_input, 5000);
    EXPECT_EQ(ad_duplex_lost_samples(), 0);
}

TEST_F(Duplex, StopAndStartContinueTheNoiseWithTheLastGain)
{
    ad_duplex_set_volume(0.8f);
    ASSERT_EQ(ad_duplex_start(48000, 0), 0);
    const std::vector<float> first = runBlock(100);
    EXPECT_EQ(ad_duplex_stop(), 0);
    EXPECT_EQ(backend.liveStreamCount(), 0);
    ASSERT_EQ(ad_duplex_start(48000, 0), 0);
    const std::vector<float> second = runBlock(100);
    // One generator covers both runs: the second must go on at sample 101, with the gain set
    // before the first start.
    ExpectedNoise expected;
    for (unsigned i = 0; i < 100; ++i)
        ASSERT_EQ(first[2 * i], expected.next(0.8f));
    for (unsigned i = 0; i < 100; ++i)
        ASSERT_EQ(second[2 * i], expected.next(0.8f));
}

TEST_F(Duplex, ReadsGiveNothingWhenNotRunningOrAskedForNothing)
{
    float buf[8];
    EXPECT_EQ(ad_duplex_read_input(buf, 8), 0);
    ASSERT_EQ(ad_duplex_start(48000, 0), 0);
    // Eight frames are waiting, so the zeros that follow come from the null buffer and the
    // lengths.
    runBlock(8);
    EXPECT_EQ(ad_duplex_read_reference(nullptr, 8), 0);
    EXPECT_EQ(ad_duplex_read_reference(buf, 0), 0);
    EXPECT_EQ(ad_duplex_read_input_right(buf, -3), 0);
    EXPECT_EQ(ad_duplex_stop(), 0);
    EXPECT_EQ(ad_duplex_read_input(buf, 8), 0);
    EXPECT_EQ(ad_duplex_stop(), 0);
}

// Goes through three stages of failure: a bad rate that never reaches the backend, a refused open,
// and a stream that opens but does not start.
TEST_F(Duplex, FailedStartsReturnMinusOneAndLeaveNothingRunning)
{
    EXPECT_EQ(ad_duplex_start(0, 0), -1);
    EXPECT_TRUE(backend.openRequests.empty());
    backend.failOpen = true;
    EXPECT_EQ(ad_duplex_start(48000, 0), -1);
    backend.failOpen = false;
    backend.failStart = true;
    EXPECT_EQ(ad_duplex_start(48000, 0), -1);
    EXPECT_EQ(backend.liveStreamCount(), 0);
    float buf[4];
    EXPECT_EQ(ad_duplex_read_input(buf, 4), 0);
    backend.failStart = false;
    // Earlier failures must leave no state behind that would block a later start.
    EXPECT_EQ(ad_duplex_start(48000, 0), 0);
}

} // namespace
} // namespace quorvalen::gateway::testing

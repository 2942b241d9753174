/*
 * Plays tiny PCM buffers through the gateway and compares the float samples that come out. A test
 * sets the gain if it matters, starts a playback, then pulls frames by hand from the scripted
 * stream, so it decides how much each callback asks for and knows which frame comes next. Gain
 * outlasts a stop, while buffer and position don't. The remaining tests cover refused arguments,
 * failing backend steps and the count of missed periods.
 */
#include "gateway_fixture.h"

#include <cmath>

namespace quorvalen::gateway::testing {
namespace {

class Playback : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        backend.playback = {device("Speakers", true), device("Headphones")};
    }

    // Runs one device callback on the live playback stream and returns its interleaved stereo
    // output. The buffer starts out at 99, far outside the range of a converted sample, so
    // anything the callback leaves unwritten shows in the comparison. With no live stream the
    // expectation fails and the 99s come back.
    std::vector<float> pull(unsigned frames)
    {
        std::vector<float> out(frames * 2, 99.0f);
        ScriptedStream* stream = backend.liveStream(StreamType::Playback);
        EXPECT_NE(stream, nullptr);
        if (stream)
            stream->run(out.data(), nullptr, frames);
        return out;
    }
};

TEST_F(Playback, BadArgumentsFailBeforeAnythingElseAndLeaveARunningPlaybackAlone)
{
    const int16_t pcm[4] = {1000, -1000, 2000, -2000};
    struct Case {
        const int16_t* pcm;
        int frames;
        int rate;
    };
    const std::vector<Case> cases = {{nullptr, 2, 48000}, {pcm, 0, 48000}, {pcm, -1, 48000}, {pcm, 2, 0}, {pcm, 2, -44100}};
    for (const Case& c : cases)
        EXPECT_EQ(ad_playback_start_pcm16_stereo(c.pcm, c.frames, c.rate, 0), -2);
    // The arguments are checked before the context is set up, so five refused calls leave the init
    // count at 0.
    EXPECT_EQ(backend.initCalls, 0);

    ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 2, 48000, 0), 0);
    for (const Case& c : cases)
        EXPECT_EQ(ad_playback_start_pcm16_stereo(c.pcm, c.frames, c.rate, 0), -2);
    // The output starts at the first frame with the default gain of 0.5: 1000 / 32768 * 0.5 is
    // about 0.01526. The refused calls neither replaced the buffer nor moved the position.
    EXPECT_EQ(pull(2), (std::vector<float>{1000 / 32768.0f * 0.5f, -1000 / 32768.0f * 0.5f, 2000 / 32768.0f * 0.5f,
                                           -2000 / 32768.0f * 0.5f}));
}

TEST_F(Playback, OpensSharedStereoFloatWithThePeriodOr512Frames)
{
    const int16_t pcm[2] = {0, 0};
    struct Case {
        int period;
        unsigned expected;
    };
    // A period of zero or less selects 512 frames; a positive one is passed on as it is.
    for (const Case& c : std::vector<Case>{{0, 512}, {-1, 512}, {1024, 1024}}) {
        ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, c.period), 0);
        const StreamConfig& config = backend.openRequests.back();
        EXPECT_EQ(config.type, StreamType::Playback);
        EXPECT_EQ(config.shareMode, ShareMode::Shared);
        EXPECT_EQ(config.sampleRate, 48000u);
        EXPECT_EQ(config.periodFrames, c.expected);
        EXPECT_EQ(config.playbackFormat, SampleFormat::F32);
        EXPECT_EQ(config.playbackChannels, 2u);
        ad_playback_stop();
    }
    // Selected while nothing plays, so the next start picks it up. Headphones is second in the
    // scripted list, and its id is 1.
    ad_set_output_device("Headphones");
    ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), 0);
    ASSERT_TRUE(backend.openRequests.back().playbackDevice);
    EXPECT_EQ(backend.openRequests.back().playbackDevice->value, 1);
}

TEST_F(Playback, ConvertsSamplesWithTheClampedGain)
{
    const int16_t pcm[2] = {32767, -32768};
    struct Case {
        float gain; // NAN: the default gain
        float left;
        float right;
    };
    // The NAN row has to stay first: it sets no gain, and a gain set by an earlier row would still
    // hold. Gains are clamped to 0..1, so 2.0 gives the same output as 1.0, and -0.5 gives
    // silence.
    const std::vector<Case> cases = {
        {NAN, 0.49998474f, -0.5f}, {0.5f, 0.49998474f, -0.5f}, {2.0f, 32767.0f / 32768.0f, -1.0f},
        {-0.5f, 0.0f, 0.0f},       {0.25f, 32767.0f / 32768.0f * 0.25f, -0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        if (!std::isnan(c.gain))
            ad_playback_set_volume(c.gain);
        ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), 0);
        // Three frames from a one-frame buffer, so each must repeat the same pair.
        const std::vector<float> out = pull(3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(out[2 * i], c.left);
            EXPECT_FLOAT_EQ(out[2 * i + 1], c.right);
        }
        ad_playback_stop();
    }
    ad_playback_set_volume(0.5f);
    ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), 0);
    // The exact value is 32767 / 32768 * 0.5, about 0.4999847, which lies 4.7e-6 from 0.49998 and
    // so just inside the tolerance.
    EXPECT_NEAR(pull(1)[0], 0.49998, 5e-6);
}

TEST_F(Playback, LoopsTheBufferWithoutAGapAcrossCallbacks)
{
    const int16_t pcm[6] = {100, -100, 200, -200, 300, -300};
    ad_playback_set_volume(1.0f);
    ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 3, 48000, 0), 0);
    std::vector<float> left;
    // Ten frames from a three-frame buffer. The first callback wraps inside itself (100, 200, 300,
    // 100), the second goes on with 200, and the third starts at 300 and wraps again.
    for (unsigned frames : {4u, 1u, 5u}) {
        const std::vector<float> out = pull(frames);
        for (unsigned i = 0; i < frames; ++i) {
            // At gain 1 the division by 32768 is exact in float, so multiplying back gives the
            // original integers and plain equality works.
            left.push_back(out[2 * i] * 32768.0f);
            EXPECT_EQ(out[2 * i + 1], -out[2 * i]);
        }
    }
    EXPECT_EQ(left, (std::vector<float>{100, 200, 300, 100, 200, 300, 100, 200, 300, 100}));
}

TEST_F(Playback, ASecondStartWhilePlayingKeepsTheFirstBuffer)
{
    const int16_t first[4] = {100, 100, 200, 200};
    const int16_t second[2] = {-5, -5};
    ad_playback_set_volume(1.0f);
    ASSERT_EQ(ad_playback_start_pcm16_stereo(first, 2, 48000, 0), 0);
    pull(1);
    // Returns 0 although buffer, rate and period all differ: while a playback runs, a valid start
    // changes nothing and opens no second stream.
    EXPECT_EQ(ad_playback_start_pcm16_stereo(second, 1, 44100, 256), 0);
    EXPECT_EQ(backend.openRequests.size(), 1u);
    EXPECT_EQ(pull(1)[0] * 32768.0f, 200.0f) << "position kept too";
}

TEST_F(Playback, FailedStartsForgetTheBufferAndReturnTheirCode)
{
    const int16_t pcm[2] = {1000, 1000};
    // Each start here also proves that the failure before it left nothing marked as playing;
    // otherwise it would return 0 as a second start does.
    backend.failEnumerate = true;
    EXPECT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), -3);
    EXPECT_TRUE(backend.openRequests.empty());
    backend.failEnumerate = false;
    backend.failOpen = true;
    EXPECT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), -3);
    backend.failOpen = false;
    backend.failStart = true;
    EXPECT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), -4);
    // The stream had opened before its start failed, so it has to be closed again.
    EXPECT_EQ(backend.liveStreamCount(), 0);
    backend.failStart = false;
    backend.failInit = true;
    // The earlier starts left the context initialised, and failInit only matters when it is
    // created anew.
    ad_uninit();
    EXPECT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), -1);
}

TEST_F(Playback, StopReleasesTheDeviceAndTheNextStartPlaysFromTheTop)
{
    EXPECT_EQ(ad_playback_stop(), 0) << "idle";
    const int16_t first[4] = {100, 100, 200, 200};
    const int16_t second[4] = {300, 300, 400, 400};
    ad_playback_set_volume(1.0f);
    ASSERT_EQ(ad_playback_start_pcm16_stereo(first, 2, 48000, 0), 0);
    pull(1);
    EXPECT_EQ(ad_playback_stop(), 0);
    EXPECT_EQ(backend.liveStreamCount(), 0);
    ASSERT_EQ(ad_playback_start_pcm16_stereo(second, 2, 48000, 0), 0);
    // One frame of the first buffer was played before the stop. A position carried over would give
    // 400 here, not 300.
    EXPECT_EQ(pull(1)[0] * 32768.0f, 300.0f);
}

// The periods a playback's output went without add up over its plays; the first play has missed none.
TEST_F(Playback, MissedPeriodsAddUpOverThePlays)
{
    const int16_t pcm[2] = {100, -100};
    EXPECT_EQ(ad_playback_missed_periods(), 0);
    ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), 0);
    ScriptedStream* stream = backend.liveStream(StreamType::Playback);
    ASSERT_NE(stream, nullptr);
    std::vector<float> out(2);
    stream->run(out.data(), nullptr, 1);
    EXPECT_EQ(ad_playback_missed_periods(), 0);
    // The last argument makes a run report a missed period, so these two raise the count to 2,
    // while the plain run before them added nothing.
    stream->run(out.data(), nullptr, 1, true);
    stream->run(out.data(), nullptr, 1, true);
    EXPECT_EQ(ad_playback_missed_periods(), 2);
    ASSERT_EQ(ad_playback_stop(), 0);
    EXPECT_EQ(ad_playback_missed_periods(), 2) << "a stopped playback keeps its count";
    ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), 0);
    // One more miss in the second play, on top of the two from the first.
    backend.liveStream(StreamType::Playback)->run(out.data(), nullptr, 1, true);
    EXPECT_EQ(ad_playback_missed_periods(), 3);
}

} // namespace
} // namespace quorvalen::gateway::testing

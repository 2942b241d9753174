/*
 * Starts a capture, a duplex and a playback together, ends all three with one uninit, and checks
 * that the gateway then comes back by itself on the next call that needs it.
 */
#include "gateway_fixture.h"

namespace quorvalen::gateway::testing {
namespace {

using Lifecycle = GatewayTest;

TEST_F(Lifecycle, UninitReleasesEveryStreamAndTheContextAndALaterCallInitialisesAgain)
{
    backend.playback = {device("Speakers", true)};
    backend.capture = {device("Mic", true)};
    const int16_t pcm[2] = {1, 1};
    ASSERT_EQ(ad_capture_start_exclusive(48000, 2), 0);
    ASSERT_EQ(ad_duplex_start(48000, 0), 0);
    ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), 0);
    ASSERT_EQ(backend.liveStreamCount(), 3);

    EXPECT_EQ(ad_uninit(), 0);
    EXPECT_EQ(backend.liveStreamCount(), 0);
    EXPECT_FALSE(backend.contextAlive);
    EXPECT_EQ(backend.uninitCalls, 1);
    int16_t samples[4];
    float floats[4];
    EXPECT_EQ(ad_capture_read_pcm16(samples, 2), 0);
    EXPECT_EQ(ad_duplex_read_reference(floats, 4), 0);
    // With nothing left to release, a second uninit still returns 0 but doesn't reach the backend,
    // so its count stays at 1.
    EXPECT_EQ(ad_uninit(), 0);
    EXPECT_EQ(backend.uninitCalls, 1);

    char buf[512];
    EXPECT_EQ(ad_get_output_devices(buf, sizeof buf), 0);
    // The first init came from the capture start, the second from this listing.
    EXPECT_EQ(backend.initCalls, 2);
    EXPECT_EQ(ad_capture_start_exclusive(48000, 2), 0);
    EXPECT_EQ(ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0), 0) << "the playback slot was cleared";
}

} // namespace
} // namespace quorvalen::gateway::testing

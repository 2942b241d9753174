/*
 * Tests AudioReferenceService, which loads a WAV asset through an injected loader and sends it out
 * as a looped stream of 4096-byte blocks. A block is 1024 stereo frames, or 21.333 ms at 48 kHz,
 * and the virtual scheduler lets the tests count blocks to the millisecond. The helpers build WAV
 * files whose samples equal their index, so a sample's value tells which position it was read
 * from. Blocks arrive through the dataBlock signal or directly from nextBlock().
 */
#include <gtest/gtest.h>

#include "services/audio_reference_service.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using quorvalen::testing::VirtualScheduler;

namespace {

void putLe(QByteArray& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// Writes a 44-byte header before the samples. A dataSize of 0 means the real length; another value
// makes the header claim a length that the data does not have. The explicit 16 is needed because
// the literal contains zero bytes.
QByteArray wav(const QByteArray& pcm, int rate = 48000, int channels = 2, int bits = 16, std::uint32_t dataSize = 0) {
    QByteArray out("RIFF\0\0\0\0WAVEfmt ", 16);
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, channels, 2);
    putLe(out, rate, 4);
    putLe(out, rate * channels * bits / 8, 4);
    putLe(out, channels * bits / 8, 2);
    putLe(out, bits, 2);
    out.append("data", 4);
    putLe(out, dataSize ? dataSize : pcm.size(), 4);
    return out + pcm;
}

// Samples 0, 1, 2, ... as little-endian 16-bit values.
QByteArray ramp(int bytes) {
    QByteArray pcm;
    for (int i = 0; i < bytes / 2; ++i) putLe(pcm, std::uint16_t(i), 2);
    // An odd length ends in a lone byte that forms no whole sample.
    if (bytes % 2) pcm.append('\x55');
    return pcm;
}

// Each byte is made unsigned before it is combined; a signed low byte of 0x80 or above would
// otherwise set all bits of the high byte.
std::int16_t sampleAt(const QByteArray& block, int index) {
    return std::int16_t(std::uint8_t(block[2 * index]) | (std::uint8_t(block[2 * index + 1]) << 8));
}

struct ReferenceFixture : ::testing::Test {
    VirtualScheduler scheduler;
    // 3000 samples are fewer than two blocks of 2048, so the second block must wrap. The loader
    // reads this member when it is called, so a test can replace it before start().
    QByteArray asset = wav(ramp(6000));
    int loads = 0;
    AudioReferenceService service{scheduler, [this](const QString& key) -> std::optional<QByteArray> {
                                      ++loads;
                                      EXPECT_EQ(key, "assets/audio/pink_noise.wav");
                                      return asset;
                                  }};
    std::vector<QByteArray> blocks;
    ReferenceFixture() {
        QObject::connect(&service, &AudioReferenceService::dataBlock, [this](const QByteArray& b) { blocks.push_back(b); });
    }
};

}  // namespace

TEST_F(ReferenceFixture, SecondBlockWrapsAfterTheLastWholeSample) {
    service.setVolume(1.0);
    service.start();
    // Two periods end at 42.667 ms, so 43 ms gives exactly two blocks.
    scheduler.advance(Millis(43));
    ASSERT_EQ(blocks.size(), 2u);
    const QByteArray& second = blocks[1];
    ASSERT_EQ(second.size(), 4096);
    EXPECT_EQ(sampleAt(second, 0), 2048);       // byte 4096
    EXPECT_EQ(sampleAt(second, 951), 2999);     // byte 5998
    EXPECT_EQ(sampleAt(second, 952), 0);        // wrapped to byte 0
    EXPECT_EQ(sampleAt(second, 953), 1);
    EXPECT_EQ(service.pcmData().size(), 6000);
}

TEST_F(ReferenceFixture, OddLengthNeverReadsTheLoneByte) {
    asset = wav(ramp(6001));
    service.setVolume(1.0);
    service.start();
    service.nextBlock();
    const auto b2 = service.nextBlock();
    ASSERT_TRUE(b2);
    EXPECT_EQ(sampleAt(*b2, 951), 2999);
    EXPECT_EQ(sampleAt(*b2, 952), 0);
}

// Halves round away from zero: 3 * 0.5 = 1.5 becomes 2, -1.5 becomes -2, and 16383.5 becomes
// 16384. A volume of 7.0 is clamped to 1.0, so the samples come back unchanged.
TEST_F(ReferenceFixture, VolumeScalesAndRoundsHalfAway) {
    QByteArray pcm;
    for (int v : {3, -3, 32767, -32768}) putLe(pcm, std::uint16_t(std::int16_t(v)), 2);
    asset = wav(pcm);
    const std::pair<double, std::vector<int>> cases[] = {
        {0.5, {2, -2, 16384, -16384}}, {0.0, {0, 0, 0, 0}}, {1.0, {3, -3, 32767, -32768}}, {7.0, {3, -3, 32767, -32768}}};
    service.start();
    for (const auto& [volume, expected] : cases) {
        service.stop();
        service.start();  // restarts from the beginning
        service.setVolume(volume);
        const auto block = service.nextBlock();
        ASSERT_TRUE(block);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(sampleAt(*block, i), expected[i]) << volume;
    }
    // The asset is kept across stop() and start(), so the loader ran once.
    EXPECT_EQ(loads, 1);
}

TEST_F(ReferenceFixture, PacesBlocksWithoutDrift) {
    service.start();
    scheduler.advance(Millis(21));
    EXPECT_EQ(blocks.size(), 0u);
    scheduler.advance(Millis(1));
    EXPECT_EQ(blocks.size(), 1u);
    scheduler.advance(Millis(42));  // 64 ms = 3 periods
    EXPECT_EQ(blocks.size(), 3u);
    // Rounding each wait up to 22 ms would give 2727 blocks in this minute instead of 2812.
    scheduler.advance(Millis(60000 - 64));
    EXPECT_EQ(blocks.size(), std::size_t(60000000 / 21333));  // one minute: 2812 blocks
}

TEST_F(ReferenceFixture, StartWhileRunningKeepsPositionAndStopEndsBlocks) {
    service.setVolume(1.0);
    service.start();
    scheduler.advance(Millis(22));
    // A start that reset the timer would put the second block at 43.333 ms, past the 43 ms reached
    // below.
    service.start();
    scheduler.advance(Millis(21));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(sampleAt(blocks[1], 0), 2048);
    service.stop();
    scheduler.advance(Millis(500));
    EXPECT_EQ(blocks.size(), 2u);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    service.start();
    scheduler.advance(Millis(22));
    EXPECT_EQ(sampleAt(blocks[2], 0), 0);
}

TEST_F(ReferenceFixture, AssetFailuresFailStartAndLeaveItStopped) {
    struct Case {
        QByteArray asset;
        const char* error;
    };
    // The last three cut the header short: 40 bytes end right after the "data" id, before its
    // size; 22 bytes leave 2 of the 16 that the fmt chunk announces; 4 bytes hold no chunk at all.
    const Case cases[] = {
        {wav(ramp(100), 44100), "Unsupported WAV format"},
        {wav(ramp(100), 48000, 1), "Unsupported WAV format"},
        {wav(ramp(100), 48000, 2, 24), "Unsupported WAV format"},
        {wav(ramp(100)).left(40), "WAV data chunk not found"},
        {QByteArray("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\1\0", 22), "WAV fmt chunk is truncated"},
        {QByteArray("RIFF"), "WAV fmt chunk not found"},
    };
    for (const auto& c : cases) {
        VirtualScheduler s;
        AudioReferenceService reference(s, [&](const QString&) { return std::optional<QByteArray>(c.asset); });
        try {
            reference.start();
            ADD_FAILURE() << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_FALSE(reference.isRunning());
        EXPECT_FALSE(reference.isLoaded());
    }
}

// The header claims 100000 bytes but 100 follow, so the data is cut to what exists and the start
// succeeds.
TEST_F(ReferenceFixture, DataChunkRunningPastTheEndIsCut) {
    asset = wav(ramp(100), 48000, 2, 16, 100000);
    service.start();
    EXPECT_EQ(service.pcmData().size(), 100);
}

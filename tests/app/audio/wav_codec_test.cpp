/*
 * These tests pin the byte layout that buildWavBytes produces, the life of a temporary file made
 * from it, and how readWavFormat and wavDataChunk walk a file's chunks. The writer is checked by
 * reading fields back at fixed offsets with u16 and u32. The reader gets files put together by
 * hand, so that sizes can disagree with the content.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "utils/wav_codec.h"

using namespace quorvalen;

namespace {
// Little-endian read, low byte first. The top byte is widened to unsigned before the shift by 24,
// because a promoted int could not hold a value of 0x80 or more there. The caller keeps at + 3
// inside the array.
std::uint32_t u32(const QByteArray& b, int at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t u16(const QByteArray& b, int at) { return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8; }

// The declared size is independent of the body, so a test can announce more bytes than it
// supplies. No pad byte is added after an odd body; the caller appends it.
QByteArray chunk(const char* id, const QByteArray& body, std::uint32_t declared) {
    QByteArray out(id, 4);
    for (int i = 0; i < 4; ++i) out.append(char((declared >> (8 * i)) & 0xFF));
    return out + body;
}
}  // namespace

TEST(WavCodec, MonoHeaderAndSample) {
    const std::vector<float> samples{1.0f};
    const auto bytes = buildWavBytes(48000, samples);
    ASSERT_TRUE(bytes);
    // 44 header bytes plus one 16-bit sample. The RIFF size leaves out its own first 8 bytes, so
    // 46 - 8 = 38, and the byte rate is 48000 * 2 = 96000.
    ASSERT_EQ(bytes->size(), 46);
    EXPECT_EQ(bytes->left(4), "RIFF");
    EXPECT_EQ(bytes->mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes->mid(36, 4), "data");
    EXPECT_EQ(u32(*bytes, 4), 38u);
    EXPECT_EQ(u32(*bytes, 16), 16u);
    EXPECT_EQ(u16(*bytes, 20), 1);
    EXPECT_EQ(u16(*bytes, 22), 1);
    EXPECT_EQ(u32(*bytes, 24), 48000u);
    EXPECT_EQ(u32(*bytes, 28), 96000u);
    EXPECT_EQ(u16(*bytes, 32), 2);
    EXPECT_EQ(u16(*bytes, 34), 16);
    EXPECT_EQ(u32(*bytes, 40), 2u);
    EXPECT_EQ(bytes->mid(44), QByteArray("\xFF\x7F", 2));
}

TEST(WavCodec, SampleConversionRoundsHalfAwayAndClamps) {
    // The scale is 32767: 0.5 gives 16383.5, which rounds away from zero to 16384, and -1.2 gives
    // about -39320, which clamps to -32768.
    const std::pair<float, std::int16_t> cases[] = {{-1.0f, -32767}, {-1.2f, -32768}, {0.5f, 16384},
                                                    {-0.5f, -16384}, {2.0f, 32767},   {0.0f, 0}};
    for (const auto& [in, out] : cases) {
        const float one[] = {in};
        const auto bytes = buildWavBytes(8000, one);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::int16_t(u16(*bytes, 44)), out) << in;
    }
}

TEST(WavCodec, DualMonoAndEmptyAndNonFinite) {
    const std::vector<float> three{0.1f, 0.2f, 0.3f};
    // With the third argument set, each sample is written to two channels: 3 samples * 2 channels
    // * 2 bytes = 12 data bytes, and 36 + 12 = 48 for the RIFF size.
    const auto dual = buildWavBytes(44100, three, true);
    ASSERT_TRUE(dual);
    EXPECT_EQ(u16(*dual, 22), 2);
    EXPECT_EQ(u16(*dual, 32), 4);
    EXPECT_EQ(u32(*dual, 40), 12u);
    EXPECT_EQ(u32(*dual, 4), 48u);
    EXPECT_EQ(dual->mid(44, 2), dual->mid(46, 2));
    const auto empty = buildWavBytes(48000, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 44);
    // One NaN refuses the whole buffer, even after a valid sample, while an empty buffer above
    // still gives a bare header.
    const std::vector<float> bad{0.1f, std::nanf("")};
    EXPECT_FALSE(buildWavBytes(48000, bad));
}

TEST(WavCodec, WritesAndDeletesTemporaryFile) {
    QTemporaryDir dir;
    const QByteArray bytes = *buildWavBytes(48000, std::vector<float>{0.25f});
    const auto path = writeTempWav(bytes, "demo_sweep.wav", dir.path());
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, QDir(dir.path()).filePath("demo_sweep.wav"));
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // Closed before the deletion, since Windows normally refuses to delete a file that is still
    // open.
    file.close();
    deleteTempFile(*path);
    EXPECT_FALSE(QFile::exists(*path));
    deleteTempFile(*path);  // missing: nothing happens
    QString error;
    // A plain file stands where the folder should be, so the write has to fail and fill in the
    // error text.
    QFile blocker(dir.filePath("not_a_folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(writeTempWav(bytes, "x.wav", dir.filePath("not_a_folder"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(WavChunks, SkipsOddChunkWithPadAndCutsDataAtFileEnd) {
    QByteArray fmt;
    for (int v : {1, 2}) fmt.append(char(v)), fmt.append('\0');
    for (int i = 0; i < 4; ++i) fmt.append(char((48000 >> (8 * i)) & 0xFF));
    // Bytes 8 to 15 start as zero, then byte 14, the low byte of the bit depth, becomes 16. The
    // chunk is 2 + 2 + 4 + 8 = 16 bytes long.
    fmt.append(QByteArray(8, '\0'));
    fmt[14] = 16;
    // The explicit length 12 keeps the zero bytes inside the literal. LIST has 3 bytes and needs
    // one pad byte before the next chunk; data announces 1000 bytes but holds 8, and those 8 are
    // what is returned.
    const QByteArray file = QByteArray("RIFF\0\0\0\0WAVE", 12) + chunk("LIST", "abc", 3) + QByteArray(1, '\0') +
                            chunk("fmt ", fmt, 16) + chunk("data", "12345678", 1000);
    const auto format = readWavFormat(file);
    ASSERT_TRUE(format.format) << format.error.toStdString();
    EXPECT_EQ(format.format->audioFormat, 1);
    EXPECT_EQ(format.format->channels, 2);
    EXPECT_EQ(format.format->sampleRate, 48000);
    EXPECT_EQ(format.format->bitsPerSample, 16);
    EXPECT_EQ(wavDataChunk(file), QByteArray("12345678"));
}

TEST(WavChunks, MalformedFormatChunksAreRefusedWithinBounds) {
    const QByteArray header("RIFF\0\0\0\0WAVE", 12);
    struct Case {
        QByteArray file;
        const char* error;
    };
    // The sizes near 2^32 would wrap if added to an offset in 32 bits: 0xFFFFFFFF plus its pad
    // byte becomes 0, for example. A fmt chunk with 6 of its 16 bytes is reported as truncated,
    // not as missing.
    const Case cases[] = {
        {QByteArray("RIFF"), "WAV fmt chunk not found"},
        {header + chunk("data", "", 0), "WAV fmt chunk not found"},
        {header + chunk("fmt ", QByteArray(6, '\1'), 16), "WAV fmt chunk is truncated"},
        {header + chunk("fmt ", QByteArray(), 0xFFFFFFF0u), "WAV fmt chunk is truncated"},
        {header + chunk("JUNK", "", 0xFFFFFFFFu), "WAV fmt chunk not found"},
    };
    for (const auto& c : cases) {
        const auto read = readWavFormat(c.file);
        EXPECT_FALSE(read.format);
        EXPECT_EQ(read.error.toStdString(), c.error);
    }
}

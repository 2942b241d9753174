/*
 * Checks the WAV reader and cutter for mono 16-bit PCM on files assembled in memory. Small
 * builders nest: samples become a chunk, chunks are wrapped in a RIFF header, and selected fields
 * can be set wrong to provoke one particular refusal. The remaining tests read valid files and
 * check the chunk walk, the duration, the peak columns and the bytes of a cut.
 */
#include <gtest/gtest.h>

#include <QtEndian>
#include <limits>

#include "screens/kivo_dj/jingles/jingle_errors.h"
#include "screens/kivo_dj/jingles/jingle_wav.h"

namespace quorvalen {
namespace {

QByteArray u16(int v) {
    QByteArray out(2, 0);
    qToLittleEndian(quint16(v), out.data());
    return out;
}

// Takes a 64-bit value so that sizes up to 0xFFFFFFFF can be passed without turning negative.
QByteArray u32(qint64 v) {
    QByteArray out(4, 0);
    qToLittleEndian(quint32(v), out.data());
    return out;
}

// A negative size means the true body length; other values are written as given, even if wrong. An
// odd body gets a pad byte that the size doesn't count: "abc" is written with size 3 and takes 4
// bytes.
QByteArray chunk(const char* id, const QByteArray& body, qint64 size = -1) {
    QByteArray out = QByteArray(id, 4) + u32(size < 0 ? body.size() : size) + body;
    if (body.size() % 2) out.append('\0');
    return out;
}

// The defaults agree with each other: 48000 frames of 2 bytes make 96000 bytes per second.
struct Format {
    int code = 1, channels = 1, rate = 48000, byteRate = 96000, align = 2, bits = 16;
    QByteArray body() const { return u16(code) + u16(channels) + u32(rate) + u32(byteRate) + u16(align) + u16(bits); }
};

// Negative values wrap to their two's complement form, so -4 is stored as a signed 16-bit sample.
QByteArray samples(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) out += u16(v);
    return out;
}

// A RIFF file around the chunks; riffDelta moves the RIFF size away from the true one.
QByteArray riff(const QByteArray& chunks, qint64 riffDelta = 0) {
    // The RIFF size leaves out the first 8 bytes, so it counts the 4 bytes of "WAVE" plus the
    // chunks.
    return "RIFF" + u32(4 + chunks.size() + riffDelta) + "WAVE" + chunks;
}

QByteArray wav(const QByteArray& pcm, Format format = {}) {
    return riff(chunk("fmt ", format.body()) + chunk("data", pcm));
}

// Only format errors are turned into text; another exception type would escape and fail the test.
QString errorOf(const QByteArray& bytes) {
    try {
        JingleWav::fromBytes(bytes);
    } catch (const JingleFormatError& error) {
        return error.message();
    }
    return QStringLiteral("<read>");
}

TEST(JingleWavTest, RefusedFilesNameTheirFault) {
    // Align and byte rate match two channels, so the channel count is the only reason to refuse
    // this one.
    Format stereo;
    stereo.channels = 2;
    stereo.align = 4;
    stereo.byteRate = 192000;
    Format eightBit;
    eightBit.bits = 8;
    eightBit.align = 1;
    Format floating;
    floating.code = 3;
    Format fourTimes;
    fourTimes.byteRate = 4 * 48000;
    // A byte rate of 0 agrees with a rate of 0, so this shows that a zero rate is refused in
    // itself.
    Format noRate;
    noRate.rate = 0;
    noRate.byteRate = 0;
    const struct {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"RIFF\0\0\0\0WAV", "Truncated WAV"},
        {"RIFX" + u32(4) + "WAVE", "Expected RIFF WAVE"},
        {"RIFF" + u32(4) + "AVI ", "Expected RIFF WAVE"},
        {riff(chunk("fmt ", Format{}.body()) + chunk("data", samples({1})), 2), "Invalid RIFF size"},
        {"RIFF" + u32(3) + "WAVE", "Invalid RIFF size"},
        {riff(chunk("fmt ", Format{}.body()) + chunk("data", samples({1}), 4)), "Truncated WAV chunk"},
        {wav({}, stereo), "Expected mono PCM16"},
        {wav({}, eightBit), "Expected mono PCM16"},
        {wav({}, floating), "Expected mono PCM16"},
        {riff(chunk("fmt ", Format{}.body().left(14)) + chunk("data", {})), "Expected mono PCM16"},
        {wav({}, fourTimes), "Invalid PCM rate"},
        {wav({}, noRate), "Invalid PCM rate"},
        {riff(chunk("fmt ", Format{}.body()) + chunk("data", "\1\2\3")), "Incomplete PCM frame"},
        {riff(chunk("fmt ", Format{}.body())), "Missing WAV format or data"},
        {riff(chunk("data", samples({1}))), "Missing WAV format or data"},
        // The size field reads as 4 GiB; its sum with the offset must not wrap.
        {riff(chunk("fmt ", Format{}.body()) + "data" + u32(0xFFFFFFFF)), "Truncated WAV chunk"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.bytes), QLatin1String(c.message)) << c.bytes.toHex().toStdString();
}

TEST(JingleWavTest, WalksChunksInAnyOrderSkippingPadsAndTrailingBytes) {
    Format slow;
    slow.rate = 8000;
    slow.byteRate = 16000;
    // The odd-sized LIST body comes before the first format chunk, so a reader that missed its pad
    // byte would lose step there. The trailing text lies beyond the RIFF size and must be ignored.
    const QByteArray bytes = riff(chunk("data", samples({3, -4})) + chunk("LIST", "abc") + chunk("fmt ", Format{}.body()) +
                                  chunk("data", samples({9})) + chunk("fmt ", slow.body())) +
                             "trailing";
    const JingleWav take = JingleWav::fromBytes(bytes);
    EXPECT_EQ(take.sampleRate(), 8000) << "a later format chunk replaces the rate";
    EXPECT_EQ(take.pcm(), samples({3, -4})) << "only the first data chunk counts";
    EXPECT_DOUBLE_EQ(take.durationSeconds(), 2.0 / 8000);
}

TEST(JingleWavTest, EmptyTakeHasNoPeaksAndItsCutIsTheBareHeader) {
    const QByteArray empty = wav({});
    // 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 for the data chunk's header.
    ASSERT_EQ(empty.size(), 44);
    const JingleWav take = JingleWav::fromBytes(empty);
    EXPECT_EQ(take.durationSeconds(), 0.0);
    EXPECT_TRUE(take.peaks().isEmpty());
    const QByteArray cut = take.cutBytes(0, 0);
    EXPECT_EQ(cut, empty);
    EXPECT_EQ(qFromLittleEndian<quint32>(cut.constData() + 4), 36u);
    EXPECT_EQ(qFromLittleEndian<quint32>(cut.constData() + 40), 0u);
}

TEST(JingleWavTest, PeaksTakeTheLargestMagnitudePerColumn) {
    QByteArray hundred;
    // Sample 7 has the largest possible magnitude, 32768, which divided by 32768 gives exactly
    // 1.0.
    for (int i = 0; i < 100; ++i) hundred += u16(i == 7 ? -32768 : i * 10);
    const auto few = JingleWav::fromBytes(wav(hundred)).peaks();
    ASSERT_EQ(few.size(), 100) << "one column per sample";
    EXPECT_EQ(few[7], 1.0);
    EXPECT_DOUBLE_EQ(few[50], 500 / 32768.0);

    QByteArray thousand;
    // One sample in eight is loud and negative, with a magnitude one above its index, so a peak
    // shows which sample it came from: sample 11 gives 12.
    for (int i = 0; i < 1000; ++i) thousand += u16(i % 8 == 3 ? -(i + 1) : 1);
    const auto columns = JingleWav::fromBytes(wav(thousand)).peaks();
    ASSERT_EQ(columns.size(), 128);
    // Column 0 holds samples 0..6, column 1 samples 7..14 (floor(1000·i/128)).
    EXPECT_DOUBLE_EQ(columns[0], 4 / 32768.0);
    EXPECT_DOUBLE_EQ(columns[1], 12 / 32768.0);
    // The last column holds samples 992 to 999, and the loud one is 995.
    EXPECT_DOUBLE_EQ(columns[127], 996 / 32768.0);
}

TEST(JingleWavTest, CutsTheStretchInsideTheTake) {
    Format ten;
    ten.rate = 10;
    ten.byteRate = 20;
    const JingleWav take = JingleWav::fromBytes(wav(samples({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), ten));
    // At 10 frames per second 0.25 s is 2.5, rounded to 3, and 0.64 s is 6.4, rounded to 6. The
    // end frame is excluded, so three frames or 6 bytes remain.
    const QByteArray middle = take.cutBytes(0.25, 0.64);  // frames 3 (half away from zero) to 6
    EXPECT_EQ(middle.mid(44), samples({3, 4, 5}));
    EXPECT_EQ(qFromLittleEndian<quint32>(middle.constData() + 4), 36u + 6);
    EXPECT_EQ(JingleWav::fromBytes(middle).sampleRate(), 10);
    EXPECT_EQ(take.cutBytes(0.5, 1.0).mid(44), samples({5, 6, 7, 8, 9})) << "a cut ending at the duration reaches the end";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bounds are judged in seconds, not in rounded frames: 1.0000001 would round to the last
    // frame but is still refused. NaN makes ordinary comparisons false, so it is tried on both
    // sides.
    const std::pair<double, double> outside[] = {{-0.1, 0.5}, {0.6, 0.5}, {0.0, 1.0000001}, {nan, 0.5}, {0.0, nan}};
    for (const auto& [start, end] : outside) EXPECT_THROW(take.cutBytes(start, end), std::out_of_range) << start << end;
}

}  // namespace
}  // namespace quorvalen

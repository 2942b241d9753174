/*
 * Reads a mono 16-bit WAV take into a sample rate and raw sample bytes, and derives from them the
 * columns of a waveform and WAV files of shorter stretches. Parsing checks the outer container
 * first and then walks its chunks, so the other methods can rely on a non-zero rate and whole
 * two-byte samples. The samples stay little-endian bytes and are put together by hand, whatever
 * the byte order of the machine.
 */
#include "screens/kivo_dj/jingles/jingle_wav.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "screens/kivo_dj/jingles/jingle_errors.h"
#include "utils/wav_codec.h"

namespace quorvalen {

namespace {

constexpr int kPeakColumns = 128;

std::uint32_t u32At(const QByteArray& bytes, qint64 at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[qsizetype(at + i)]);
    return v;
}

std::uint16_t u16At(const QByteArray& bytes, qint64 at) {
    return std::uint16_t(std::uint8_t(bytes[qsizetype(at)]) | (std::uint8_t(bytes[qsizetype(at + 1)]) << 8));
}

void putU32At(QByteArray& bytes, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

bool tagAt(const QByteArray& bytes, qint64 at, const char* tag) {
    return std::memcmp(bytes.constData() + at, tag, 4) == 0;
}

[[noreturn]] void fail(const char* message) { throw JingleFormatError(QString::fromLatin1(message)); }

std::int64_t roundedFrame(double seconds, int rate) { return std::int64_t(std::round(seconds * rate)); }

}  // namespace

JingleWav JingleWav::fromBytes(const QByteArray& bytes) {
    const qint64 length = bytes.size();
    if (length < 12) fail("Truncated WAV");
    if (!tagAt(bytes, 0, "RIFF") || !tagAt(bytes, 8, "WAVE")) fail("Expected RIFF WAVE");
    // The stored size leaves out the first eight bytes, so a size of 36 ends at byte 44. Bytes
    // after that end are ignored, and the 64-bit sum cannot wrap for a size near the 32-bit limit.
    const qint64 riffSize = u32At(bytes, 4);
    const qint64 riffEnd = riffSize + 8;
    if (riffEnd > length || riffSize < 4) fail("Invalid RIFF size");
    std::optional<int> rate;
    std::optional<QByteArray> pcm;
    qint64 offset = 12;
    while (offset + 8 <= riffEnd) {
        const qint64 size = u32At(bytes, offset + 4);
        const qint64 body = offset + 8;
        if (body + size > riffEnd) fail("Truncated WAV chunk");
        if (tagAt(bytes, offset, "fmt ")) {
            if (size < 16 || u16At(bytes, body) != 1 || u16At(bytes, body + 2) != 1 || u16At(bytes, body + 12) != 2 ||
                u16At(bytes, body + 14) != 16)
                fail("Expected mono PCM16");
            const std::uint32_t sampleRate = u32At(bytes, body + 4);
            // Two bytes per sample: a rate of 44100 needs a byte rate of 88200.
            if (sampleRate == 0 || u32At(bytes, body + 8) != 2ull * sampleRate)
                fail("Invalid PCM rate");
            rate = int(sampleRate);
        } else if (tagAt(bytes, offset, "data") && !pcm) {
            if (size % 2 != 0) fail("Incomplete PCM frame");
            pcm = bytes.mid(qsizetype(body), qsizetype(size));
        }
        // An odd-sized chunk is followed by a pad byte that its size leaves out: a body at 20 with
        // size 5 puts the next chunk at 26. Unknown chunks and data chunks after the first are
        // passed over here too.
        offset = body + size + (size % 2);
    }
    if (!rate || !pcm) fail("Missing WAV format or data");
    return JingleWav(*rate, *pcm);
}

QCoro::Task<JingleWav> JingleWav::read(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    co_return fromBytes(bytes);
}

QList<double> JingleWav::peaks() const {
    const qint64 n = sampleCount();
    const qint64 columns = std::min<qint64>(n, kPeakColumns);
    QList<double> result;
    result.reserve(qsizetype(columns));
    const auto* samples = reinterpret_cast<const unsigned char*>(pcm_.constData());
    for (qint64 i = 0; i < columns; ++i) {
        int largest = 0;
        // With 300 samples, column 0 takes samples 0 and 1 and column 1 takes 2 and 3. There are
        // never more columns than samples, so no column is empty.
        for (qint64 s = n * i / columns; s < n * (i + 1) / columns; ++s) {
            const auto value = std::int16_t(std::uint16_t(samples[2 * s] | (samples[2 * s + 1] << 8)));
            largest = std::max(largest, std::abs(int(value)));
        }
        result.append(largest / 32768.0);
    }
    return result;
}

QByteArray JingleWav::cutBytes(double startSeconds, double endSeconds) const {
    if (!std::isfinite(startSeconds) || !std::isfinite(endSeconds) || startSeconds < 0 || startSeconds > endSeconds ||
        endSeconds > durationSeconds())
        throw std::out_of_range("Cut outside the take");
    const std::int64_t n = sampleCount();
    const std::int64_t first = std::clamp<std::int64_t>(roundedFrame(startSeconds, sampleRate_), 0, n);
    const std::int64_t end = std::clamp<std::int64_t>(roundedFrame(endSeconds, sampleRate_), first, n);
    // An empty WAV supplies the header. The offsets 4 and 40 and the constant 36 rely on that
    // header being 44 bytes long, with the data size in its last four.
    QByteArray out = *buildWavBytes(sampleRate_, {});
    const auto dataBytes = std::uint32_t(2 * (end - first));
    putU32At(out, 4, 36 + dataBytes);
    putU32At(out, 40, dataBytes);
    out.append(pcm_.constData() + 2 * first, qsizetype(dataBytes));
    return out;
}

}  // namespace quorvalen

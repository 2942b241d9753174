/*
 * Builds 16-bit PCM WAV images in memory, writes them out as files, and reads the format and
 * sample bytes back from such images. Both readers find their chunk through findWavChunk, which
 * steps from header to header, so unrelated chunks in between do no harm. Numbers pass through
 * little-endian helpers that work byte by byte and do not depend on the host's byte order.
 */
#include "utils/wav_codec.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/storage/atomic_file.h"

namespace quorvalen {

namespace {

void putU16(QByteArray& out, std::uint16_t v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putU32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

std::uint32_t readU32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t v = 0;
    // Goes from the highest byte down. The cast to unsigned keeps a byte of 0x80 or more from
    // sign-extending over the bits already gathered.
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[at + i]);
    return v;
}

std::uint16_t readU16(const QByteArray& bytes, qsizetype at) {
    return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
}

}  // namespace

std::optional<QByteArray> buildWavBytes(int sampleRate, std::span<const float> samples, bool stereoDualMono) {
    const std::uint16_t channels = stereoDualMono ? 2 : 1;
    const std::uint16_t blockSize = channels * 2;
    const std::uint32_t dataSize = std::uint32_t(samples.size()) * blockSize;
    QByteArray out;
    out.reserve(44 + qsizetype(dataSize));
    out.append("RIFF", 4);
    // The RIFF size leaves out its own eight-byte header: 44 header bytes less 8 is 36, plus the
    // samples.
    putU32(out, dataSize + 36);
    out.append("WAVEfmt ", 8);
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, channels);
    putU32(out, std::uint32_t(sampleRate));
    // Bytes per second: 48000 Hz gives 96000 for mono and 192000 for two channels.
    putU32(out, std::uint32_t(sampleRate) * blockSize);
    putU16(out, blockSize);
    putU16(out, 16);
    out.append("data", 4);
    putU32(out, dataSize);
    for (const float sample : samples) {
        if (!std::isfinite(sample)) return std::nullopt;
        // 1.0 becomes 32767 and -1.0 becomes -32767; only input below -1.0 can reach -32768.
        const double scaled = std::clamp(std::round(double(sample) * 32767.0), -32768.0, 32767.0);
        const auto value = std::uint16_t(std::int16_t(scaled));
        for (int c = 0; c < channels; ++c) putU16(out, value);
    }
    return out;
}

std::optional<QString> writeTempWav(const QByteArray& bytes, const QString& fileName, const QString& temporaryDir,
                                    QString* error) {
    const QString path = QDir(temporaryDir).filePath(fileName);
    if (!writeFileAtomically(path, bytes, error)) return std::nullopt;
    return path;
}

void deleteTempFile(const QString& path) {
    if (QFile::exists(path)) QFile::remove(path);
}

std::optional<qsizetype> findWavChunk(const QByteArray& bytes, const char* id) {
    const qsizetype length = bytes.size();
    if (length < 12) return std::nullopt;
    qsizetype offset = 12;
    while (offset + 8 <= length) {
        if (std::memcmp(bytes.constData() + offset, id, 4) == 0) return offset;
        const qsizetype size = readU32(bytes, offset + 4);
        // Chunks start at even offsets, so an odd size has a padding byte after it: size 5 moves
        // on by 8 + 5 + 1 = 14.
        offset += 8 + size + (size % 2);
    }
    return std::nullopt;
}

WavFormatRead readWavFormat(const QByteArray& bytes) {
    const auto offset = findWavChunk(bytes, "fmt ");
    if (!offset) return {std::nullopt, QStringLiteral("WAV fmt chunk not found")};
    // The fields end at +24; a chunk cut short by the end of the file has no format.
    if (*offset + 24 > bytes.size()) return {std::nullopt, QStringLiteral("WAV fmt chunk is truncated")};
    WavFormat format;
    format.audioFormat = readU16(bytes, *offset + 8);
    format.channels = readU16(bytes, *offset + 10);
    format.sampleRate = int(readU32(bytes, *offset + 12));
    format.bitsPerSample = readU16(bytes, *offset + 22);
    return {format, {}};
}

std::optional<QByteArray> wavDataChunk(const QByteArray& bytes) {
    const auto offset = findWavChunk(bytes, "data");
    if (!offset) return std::nullopt;
    const qsizetype begin = *offset + 8;
    // A declared size may run past the buffer, so the end is capped. findWavChunk returns only
    // offsets whose eight header bytes fit, so begin never lies beyond the end and the length is
    // not negative.
    const qsizetype end = std::min<qsizetype>(bytes.size(), begin + qsizetype(readU32(bytes, *offset + 4)));
    return bytes.mid(begin, end - begin);
}

}  // namespace quorvalen

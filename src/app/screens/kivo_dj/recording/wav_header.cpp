/*
 * Reads the chunk headers of a float32 WAV part and corrects the three size fields when they
 * disagree with the bytes in the file. inspect walks the chunks up to "data" and records the
 * stored sizes, their offsets and the real byte count. repairHeader starts from that result and
 * writes only if a field is off. The audio bytes are neither changed nor cut.
 */
#include "screens/kivo_dj/recording/wav_header.h"

#include <QFile>
#include <QtEndian>

namespace quorvalen {

namespace {
constexpr int kMaxChunks = 128;
constexpr std::int64_t kRiffLimit = 4'294'967'295LL;

std::uint32_t u32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}
std::uint16_t u16(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

// The narrowing to 32 bits loses nothing for values from repairHeader, because inspect refuses
// files beyond the RIFF limit. The flush hands each field to the system before the next one is
// written.
void writeField(QFile& file, std::int64_t offset, std::int64_t value) {
    uchar bytes[4];
    qToLittleEndian<quint32>(static_cast<quint32>(value), bytes);
    if (!file.seek(offset) || file.write(reinterpret_cast<const char*>(bytes), 4) != 4 || !file.flush())
        throw std::runtime_error(("Could not write " + file.fileName() + ": " + file.errorString()).toStdString());
}
}  // namespace

SetFileFormatError::SetFileFormatError(const QString& message, const QString& source)
    : std::runtime_error((source.isEmpty() ? message : message + QStringLiteral(" (") + source + QStringLiteral(")"))
                             .toStdString()),
      message_(message),
      source_(source) {}

QByteArray readAt(QFile& file, std::int64_t offset, std::int64_t length) {
    QByteArray bytes;
    // A failed seek leaves the array empty, so it ends in the same error as a short read.
    if (file.seek(offset)) bytes = file.read(length);
    if (bytes.size() != length) throw SetFileFormatError(QStringLiteral("Truncated WAV header"), QString());
    return bytes;
}

QString tag(const QByteArray& bytes, int offset) { return QString::fromLatin1(bytes.mid(offset, 4)); }

WavHeader inspect(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Could not open " + path + ": " + file.errorString()).toStdString());
    const std::int64_t length = file.size();
    const auto fail = [&path](const char* message) { return SetFileFormatError(QString::fromLatin1(message), path); };

    const QByteArray riff = readAt(file, 0, 12);
    if (tag(riff, 0) != QLatin1String("RIFF") || tag(riff, 8) != QLatin1String("WAVE")) throw fail("Not a RIFF WAV");

    WavHeader header;
    header.riffSize = u32(riff, 4);
    bool seenFormat = false;
    bool seenFact = false;
    std::int64_t offset = 12;
    // The limit ends the walk through a damaged file that holds a long run of tiny or empty
    // chunks.
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        if (offset + 8 > length) throw fail("Missing WAV data");
        const QByteArray chunkHeader = readAt(file, offset, 8);
        const QString id = tag(chunkHeader, 0);
        // Widened to 64 bits so that adding a large stored size to the offset cannot wrap.
        const std::int64_t size = u32(chunkHeader, 4);
        const std::int64_t body = offset + 8;
        if (id == QLatin1String("fmt ")) {
            if (size < 16) throw fail("Short WAV format");
            const QByteArray format = readAt(file, body, 16);
            const int formatTag = u16(format, 0);
            const int channels = u16(format, 2);
            const std::int64_t rate = u32(format, 4);
            const int blockAlign = u16(format, 12);
            const int bits = u16(format, 14);
            // Format tag 3 is IEEE float. Refusing zero channels and a zero rate also keeps
            // blockAlign and sampleRate from being zero divisors in WavHeader.
            if (formatTag != 3 || bits != 32 || channels == 0 || blockAlign != 4 * channels || rate == 0)
                throw fail("Expected float32 WAV");
            header.sampleRate = rate;
            header.blockAlign = blockAlign;
            seenFormat = true;
        } else if (id == QLatin1String("fact")) {
            if (size < 4) throw fail("Short WAV fact");
            header.factFrames = u32(readAt(file, body, 4), 0);
            header.factOffset = body;
            seenFact = true;
        } else if (id == QLatin1String("data")) {
            // Both must come before "data": the repair divides by blockAlign and writes at
            // factOffset.
            if (!seenFormat || !seenFact) throw fail("Missing WAV format or fact");
            if (length - 8 > kRiffLimit) throw fail("WAV exceeds RIFF limit");
            header.dataOffset = body;
            header.dataSize = size;
            // Counted to the end of the file, not from the stored size, which may be out of date.
            header.availableBytes = length - body;
            return header;
        }
        // RIFF pads odd chunks to an even length: a body of 5 bytes takes up 6.
        offset = body + size + (size % 2);
    }
    throw fail("Missing WAV data");
}

std::chrono::microseconds repairHeader(const QString& path, std::optional<int> stopAfterFieldWrites) {
    const WavHeader header = inspect(path);
    if (!header.needsRepair()) return header.completeDuration();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error(("Could not open " + path + ": " + file.errorString()).toStdString());
    // With 8 byte frames, data at 56 and a file of 1061 bytes, 1005 bytes are available: 125 whole
    // frames, 1000 data bytes and a RIFF size of 1048. The last 5 bytes stay in the file
    // uncounted.
    const std::pair<std::int64_t, std::int64_t> fields[] = {
        {4, header.completeRiffSize()},
        {header.factOffset, header.completeFrames()},
        {header.dataOffset - 4, header.completeBytes()},
    };
    int writes = 0;
    for (const auto& [offset, value] : fields) {
        writeField(file, offset, value);
        ++writes;
        // Stopping between fields loses nothing: the targets come from the file length, which
        // these writes leave alone, so another run computes the same values and finishes the job.
        if (stopAfterFieldWrites && writes == *stopAfterFieldWrites) throw std::logic_error("Interrupted WAV repair");
    }
    return header.completeDuration();
}

}  // namespace quorvalen

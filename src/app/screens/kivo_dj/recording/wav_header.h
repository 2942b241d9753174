#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

class QFile;

namespace quorvalen {

// A recorded part whose header cannot be read; source is the file's path (empty for a short read).
class SetFileFormatError : public std::runtime_error {
public:
    SetFileFormatError(const QString& message, const QString& source);
    const QString& message() const { return message_; }
    const QString& source() const { return source_; }

private:
    QString message_;
    QString source_;
};

// The header of one float32 WAV part as the engine writes it, and what the file really holds.
struct WavHeader {
    std::int64_t dataOffset = 0;
    std::int64_t factOffset = 0;
    std::int64_t sampleRate = 0;
    std::int64_t blockAlign = 0;
    std::int64_t dataSize = 0;
    std::int64_t factFrames = 0;
    std::int64_t riffSize = 0;
    std::int64_t availableBytes = 0;

    std::int64_t completeFrames() const { return availableBytes / blockAlign; }
    std::int64_t completeBytes() const { return completeFrames() * blockAlign; }
    std::int64_t completeRiffSize() const { return dataOffset + completeBytes() - 8; }
    std::chrono::microseconds duration(std::int64_t frames) const {
        return std::chrono::microseconds(frames * 1'000'000 / sampleRate);
    }
    std::chrono::microseconds completeDuration() const { return duration(completeFrames()); }
    bool needsRepair() const {
        return !(dataSize == completeBytes() && factFrames == completeFrames() &&
                 completeBytes() + dataOffset == riffSize + 8);
    }
};

// Exactly length bytes at offset; fewer fail with "Truncated WAV header".
QByteArray readAt(QFile& file, std::int64_t offset, std::int64_t length);
// The four Latin-1 characters at offset.
QString tag(const QByteArray& bytes, int offset);
WavHeader inspect(const QString& path);
// Rewrites the RIFF size, fact frames and data size (in that order, each flushed) when they do not
// match the whole frames present; never truncates. stopAfterFieldWrites ends it early with
// "Interrupted WAV repair". Gives the duration of the whole frames.
std::chrono::microseconds repairHeader(const QString& path, std::optional<int> stopAfterFieldWrites = std::nullopt);

}  // namespace quorvalen

#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace quorvalen {

// A 16-bit PCM WAV image of the samples (each × 32767, rounded half away from zero, clamped),
// mono or with every sample written to both channels. None when a sample is not finite.
std::optional<QByteArray> buildWavBytes(int sampleRate, std::span<const float> samples, bool stereoDualMono = false);

// Writes the bytes as the whole file `fileName` in the folder (made when missing), replacing an
// existing one, and returns its path; none on failure (the reason in *error).
std::optional<QString> writeTempWav(const QByteArray& bytes, const QString& fileName, const QString& temporaryDir,
                                    QString* error = nullptr);

// Removes the file when it exists; every failure is ignored.
void deleteTempFile(const QString& path);

// The four values of a WAV "fmt " chunk.
struct WavFormat {
    int audioFormat = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
};

// Offset of the chunk with the four-character id, walking the chunks after the RIFF header.
std::optional<qsizetype> findWavChunk(const QByteArray& bytes, const char* id);

struct WavFormatRead {
    std::optional<WavFormat> format;
    QString error;  // "WAV fmt chunk not found", or the chunk is too short
};
WavFormatRead readWavFormat(const QByteArray& bytes);

// The bytes of the "data" chunk, cut at the end of the file; none without such a chunk.
std::optional<QByteArray> wavDataChunk(const QByteArray& bytes);

}  // namespace quorvalen

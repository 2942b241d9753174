#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdint>

namespace quorvalen::testing {

// A float32 WAV part as the engine writes it, with the sizes the test declares.
struct SetWavFixture {
    int channels = 2;
    int sampleRate = 48000;
    int formatTag = 3;
    int bits = 32;
    int formatSize = 16;
    std::int64_t declaredData = 0;
    std::int64_t declaredFrames = 0;
    std::int64_t declaredRiff = 0;
    QByteArray extraChunk;  // placed before "fact"; id and body of an odd size get their pad byte
    std::int64_t dataBytes = 0;

    static void put32(QByteArray& out, std::int64_t v) {
        uchar b[4];
        qToLittleEndian<quint32>(static_cast<quint32>(v), b);
        out.append(reinterpret_cast<const char*>(b), 4);
    }
    static void put16(QByteArray& out, int v) {
        uchar b[2];
        qToLittleEndian<quint16>(static_cast<quint16>(v), b);
        out.append(reinterpret_cast<const char*>(b), 2);
    }

    QByteArray header() const {
        QByteArray out("RIFF");
        put32(out, declaredRiff);
        out.append("WAVE");
        out.append("fmt ");
        put32(out, formatSize);
        put16(out, formatTag);
        put16(out, channels);
        put32(out, sampleRate);
        put32(out, sampleRate * channels * bits / 8);
        put16(out, channels * bits / 8);
        put16(out, bits);
        out.append(QByteArray(formatSize - 16, '\0'));
        if (!extraChunk.isEmpty()) {
            out.append("LIST");
            put32(out, extraChunk.size());
            out.append(extraChunk);
            if (extraChunk.size() % 2) out.append('\0');
        }
        out.append("fact");
        put32(out, 4);
        put32(out, declaredFrames);
        out.append("data");
        put32(out, declaredData);
        return out;
    }

    // Writes the header and dataBytes of samples (a pattern, so kept bytes can be checked).
    bool write(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(header());
        QByteArray body(dataBytes, '\0');
        for (std::int64_t i = 0; i < dataBytes; ++i) body.data()[i] = static_cast<char>(i % 251);
        file.write(body);
        return true;
    }
};

}  // namespace quorvalen::testing

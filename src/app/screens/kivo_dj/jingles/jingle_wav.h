#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace quorvalen {

// A microphone take in the one format the jingle recorder works with: RIFF/WAVE, mono, 16-bit linear
// PCM. fromBytes throws a JingleFormatError naming the first fault; cutBytes a std::out_of_range.
class JingleWav {
public:
    static JingleWav fromBytes(const QByteArray& bytes);
    // Reads the whole file; file errors pass through.
    static QCoro::Task<JingleWav> read(QString path);

    int sampleRate() const { return sampleRate_; }
    const QByteArray& pcm() const { return pcm_; }
    qint64 sampleCount() const { return pcm_.size() / 2; }
    double durationSeconds() const { return double(sampleCount()) / sampleRate_; }

    // Up to 128 columns of the largest absolute sample ÷ 32768.
    QList<double> peaks() const;
    // A new WAV file of the stretch from start to end seconds ("Cut outside the take").
    QByteArray cutBytes(double startSeconds, double endSeconds) const;

private:
    JingleWav(int sampleRate, QByteArray pcm) : sampleRate_(sampleRate), pcm_(std::move(pcm)) {}

    int sampleRate_;
    QByteArray pcm_;
};

}  // namespace quorvalen

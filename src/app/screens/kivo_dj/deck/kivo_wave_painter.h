#pragma once

#include <QRectF>
#include <QSizeF>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

class QPainter;

namespace quorvalen {

class KivoWavePictures;
struct RecordedWave;

// Columns as centred bars in the low, mid and high wave colours, one bar per painter unit across
// box, the first at fromSecond, each unit secondsPerUnit long.
void paintWaveColumns(QPainter& painter, const WaveformData& wave, const QRectF& box, double fromSecond,
                      double secondsPerUnit);
// Seconds of track the wave covers; 0 for a wave without columns.
double waveSeconds(const WaveformData& wave);

// Draws one deck's lane: the window of 2 x span seconds around the play position, the position a
// light line in the middle. The wave is recorded once per wave, scale and height into the pictures
// store; a frame copies its window from the recording.
class KivoWavePainter {
public:
    struct Inputs {
        DeckId deck = DeckId::a;
        KivoDeckWave wave;
        ListenableValue<KivoWavePositions>* positions = nullptr;
        double span = 11;
        KivoWavePictures* pictures = nullptr;
    };

    static QColor background() { return QColor::fromRgba(0xFF0A0A0C); }
    static QColor flatLine() { return QColor::fromRgba(0xFF3D3D3D); }
    static constexpr qreal kRadius = 10;
    // A recording larger than this (a track of hours at a close scale) is not made; frames then draw
    // their window from the columns.
    static constexpr qint64 kMostRecordedBytes = qint64(64) << 20;

    explicit KivoWavePainter(Inputs inputs) : inputs_(std::move(inputs)) {}

    const Inputs& inputs() const { return inputs_; }
    void paint(QPainter& painter, const QSizeF& size, qreal pixelRatio = 1) const;
    bool shouldRepaint(const KivoWavePainter& old) const;
    static void paintStraightLine(QPainter& painter, const QSizeF& size);
    // The deck's recording for this scale and height, made when the store holds none that fits.
    static const RecordedWave& recordingFor(KivoWavePictures& pictures, DeckId deck, const WaveformData& wave,
                                            double pixelsPerSecond, int height, qreal pixelRatio);

private:
    Inputs inputs_;
};

}  // namespace quorvalen

#pragma once

#include <QImage>
#include <map>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/services/music_analyzer.h"

namespace quorvalen {

// One deck's whole wave drawn once at a scale and height; frames copy their window from it.
struct RecordedWave {
    WaveformData waveform;
    double pixelsPerSecond = 0;  // logical pixels
    int height = 0;              // logical pixels
    qreal pixelRatio = 1;
    QImage image;  // device pixels; x = 0 is the track's start

    bool matches(const WaveformData& wave, double pps, int h, qreal ratio) const {
        return pixelsPerSecond == pps && height == h && pixelRatio == ratio && waveform == wave;
    }
};

// The recorded wave drawings, at most one per deck. UI thread only.
class KivoWavePictures {
public:
    const RecordedWave* find(DeckId deck) const;
    void keep(DeckId deck, RecordedWave recorded);
    int size() const { return int(waves_.size()); }
    // Releases every recorded drawing.
    void dispose() { waves_.clear(); }

private:
    std::map<DeckId, RecordedWave> waves_;
};

}  // namespace quorvalen

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "screens/kivo_dj/deck/kivo_wave_painter.h"
#include "screens/kivo_dj/deck/kivo_wave_pictures.h"
#include "screens/kivo_dj/deck/kivo_wave_strip.h"

using namespace quorvalen;

namespace {

// Ten minutes at 50 columns a second.
KivoDeckWave tenMinutes() {
    WaveformData wave{50, {}};
    wave.peaks.reserve(30000);
    for (int c = 0; c < 30000; ++c) wave.peaks << float(0.4 + 0.3 * std::sin(c * 0.07) + 0.2 * ((c * 7919) % 13) / 13.0);
    return {wave, 30000};
}

// One frame of a two-lane strip at 1280 x 180, span 11, both decks moving by one snapshot's 100 ms.
void BM_WaveStripFrame(benchmark::State& state) {
    const KivoDeckWave wave = tenMinutes();
    ListenableValue<KivoWavePositions> positions{{120, 300}};
    KivoWaveStrip strip({{}, std::nullopt, {wave, wave}, &positions, 11, 8});
    strip.resize(1280, 180);
    strip.setAttribute(Qt::WA_DontShowOnScreen);
    strip.show();
    QImage image(1280, 180, QImage::Format_ARGB32_Premultiplied);
    strip.render(&image);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        positions.setValue({120 + 0.1 * frame, 300 + 0.1 * frame});
        strip.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_WaveStripFrame)->Unit(benchmark::kMicrosecond);

// The first recording of one deck's ten-minute wave for an 86-high lane of 1244 pixels.
void BM_WaveFirstRecording(benchmark::State& state) {
    const KivoDeckWave wave = tenMinutes();
    for (auto _ : state) {
        KivoWavePictures pictures;
        const RecordedWave& recorded =
            KivoWavePainter::recordingFor(pictures, DeckId::a, *wave.waveform, 1244 / 22.0, 86, 1);
        benchmark::DoNotOptimize(recorded.image.constBits());
    }
}
BENCHMARK(BM_WaveFirstRecording)->Unit(benchmark::kMillisecond);

}  // namespace
